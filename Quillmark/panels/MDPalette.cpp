/*
 * Groups the single colours of MDColor into ordered lists: one list per family, a list of all
 * those lists, one flat run of every colour, and a short hand-picked set of swatches. Control runs
 * downwards: allColors() flattens allPalettes(), which calls the family methods, which call
 * MDColor. Each call builds new vectors, so a caller may change its result without affecting later
 * calls. Positions carry the meaning, as no names travel with the colours, so reordering a list
 * changes what a stored index refers to.
 */
#include "Quillmark/panels/MDPalette.h"

#include "Quillmark/panels/MDColor.h"

namespace quillmark {

// Sets the layout that the families with accents share: 50 is at index 0, the tones 100 to 900 are
// at their number divided by 100, and A100, A200, A400 and A700 are at 10 to 13. So index 5 is
// red500 and index 13 is redA700.
std::vector<kit::Color> MDPalette::red() {
  return {MDColor::red50Color(),
          MDColor::red100Color(),
          MDColor::red200Color(),
          MDColor::red300Color(),
          MDColor::red400Color(),
          MDColor::red500Color(),
          MDColor::red600Color(),
          MDColor::red700Color(),
          MDColor::red800Color(),
          MDColor::red900Color(),
          MDColor::redA100Color(),
          MDColor::redA200Color(),
          MDColor::redA400Color(),
          MDColor::redA700Color()};
}

// Same fourteen places as red(), so one index picks the matching tone in either list: index 2 is
// red200 there and pink200 here.
std::vector<kit::Color> MDPalette::pink() {
  return {MDColor::pink50Color(),
          MDColor::pink100Color(),
          MDColor::pink200Color(),
          MDColor::pink300Color(),
          MDColor::pink400Color(),
          MDColor::pink500Color(),
          MDColor::pink600Color(),
          MDColor::pink700Color(),
          MDColor::pink800Color(),
          MDColor::pink900Color(),
          MDColor::pinkA100Color(),
          MDColor::pinkA200Color(),
          MDColor::pinkA400Color(),
          MDColor::pinkA700Color()};
}

// The accents come after 900, so brightness does not fall steadily through the list: index 9 is
// the darkest numbered tone and index 10 is light again.
std::vector<kit::Color> MDPalette::purple() {
  return {MDColor::purple50Color(),
          MDColor::purple100Color(),
          MDColor::purple200Color(),
          MDColor::purple300Color(),
          MDColor::purple400Color(),
          MDColor::purple500Color(),
          MDColor::purple600Color(),
          MDColor::purple700Color(),
          MDColor::purple800Color(),
          MDColor::purple900Color(),
          MDColor::purpleA100Color(),
          MDColor::purpleA200Color(),
          MDColor::purpleA400Color(),
          MDColor::purpleA700Color()};
}

// A family of its own and not a darker part of purple(): it has a full set of fourteen, and
// allPalettes() places it directly after purple.
std::vector<kit::Color> MDPalette::deepPurple() {
  return {MDColor::deepPurple50Color(),
          MDColor::deepPurple100Color(),
          MDColor::deepPurple200Color(),
          MDColor::deepPurple300Color(),
          MDColor::deepPurple400Color(),
          MDColor::deepPurple500Color(),
          MDColor::deepPurple600Color(),
          MDColor::deepPurple700Color(),
          MDColor::deepPurple800Color(),
          MDColor::deepPurple900Color(),
          MDColor::deepPurpleA100Color(),
          MDColor::deepPurpleA200Color(),
          MDColor::deepPurpleA400Color(),
          MDColor::deepPurpleA700Color()};
}

// To show only the numbered tones, take the first ten entries. This holds for each family list,
// with or without accents, but not for blackAndWhite().
std::vector<kit::Color> MDPalette::indigo() {
  return {MDColor::indigo50Color(),
          MDColor::indigo100Color(),
          MDColor::indigo200Color(),
          MDColor::indigo300Color(),
          MDColor::indigo400Color(),
          MDColor::indigo500Color(),
          MDColor::indigo600Color(),
          MDColor::indigo700Color(),
          MDColor::indigo800Color(),
          MDColor::indigo900Color(),
          MDColor::indigoA100Color(),
          MDColor::indigoA200Color(),
          MDColor::indigoA400Color(),
          MDColor::indigoA700Color()};
}

// Starts at position 92 of allColors(): 22 neutral colours come first, then five families of
// fourteen, from red to indigo.
std::vector<kit::Color> MDPalette::blue() {
  return {MDColor::blue50Color(),
          MDColor::blue100Color(),
          MDColor::blue200Color(),
          MDColor::blue300Color(),
          MDColor::blue400Color(),
          MDColor::blue500Color(),
          MDColor::blue600Color(),
          MDColor::blue700Color(),
          MDColor::blue800Color(),
          MDColor::blue900Color(),
          MDColor::blueA100Color(),
          MDColor::blueA200Color(),
          MDColor::blueA400Color(),
          MDColor::blueA700Color()};
}

// Listed separately from blue(), with its own fourteen entries, so joining the two gives 28
// colours.
std::vector<kit::Color> MDPalette::lightBlue() {
  return {MDColor::lightBlue50Color(),
          MDColor::lightBlue100Color(),
          MDColor::lightBlue200Color(),
          MDColor::lightBlue300Color(),
          MDColor::lightBlue400Color(),
          MDColor::lightBlue500Color(),
          MDColor::lightBlue600Color(),
          MDColor::lightBlue700Color(),
          MDColor::lightBlue800Color(),
          MDColor::lightBlue900Color(),
          MDColor::lightBlueA100Color(),
          MDColor::lightBlueA200Color(),
          MDColor::lightBlueA400Color(),
          MDColor::lightBlueA700Color()};
}

// Index 10 and 11 are the two accents with full green and blue, while index 5 to 9 are the tones
// without any red.
std::vector<kit::Color> MDPalette::cyan() {
  return {MDColor::cyan50Color(),
          MDColor::cyan100Color(),
          MDColor::cyan200Color(),
          MDColor::cyan300Color(),
          MDColor::cyan400Color(),
          MDColor::cyan500Color(),
          MDColor::cyan600Color(),
          MDColor::cyan700Color(),
          MDColor::cyan800Color(),
          MDColor::cyan900Color(),
          MDColor::cyanA100Color(),
          MDColor::cyanA200Color(),
          MDColor::cyanA400Color(),
          MDColor::cyanA700Color()};
}

// Index 0 to 9 pair up with cyan() tone by tone, with equal red in each pair.
std::vector<kit::Color> MDPalette::teal() {
  return {MDColor::teal50Color(),
          MDColor::teal100Color(),
          MDColor::teal200Color(),
          MDColor::teal300Color(),
          MDColor::teal400Color(),
          MDColor::teal500Color(),
          MDColor::teal600Color(),
          MDColor::teal700Color(),
          MDColor::teal800Color(),
          MDColor::teal900Color(),
          MDColor::tealA100Color(),
          MDColor::tealA200Color(),
          MDColor::tealA400Color(),
          MDColor::tealA700Color()};
}

// Begins at position 148 of allColors(), so green500 is found at 153.
std::vector<kit::Color> MDPalette::green() {
  return {MDColor::green50Color(),
          MDColor::green100Color(),
          MDColor::green200Color(),
          MDColor::green300Color(),
          MDColor::green400Color(),
          MDColor::green500Color(),
          MDColor::green600Color(),
          MDColor::green700Color(),
          MDColor::green800Color(),
          MDColor::green900Color(),
          MDColor::greenA100Color(),
          MDColor::greenA200Color(),
          MDColor::greenA400Color(),
          MDColor::greenA700Color()};
}

// Comes after green() in allPalettes(), which keeps the run from teal towards yellow in hue order.
std::vector<kit::Color> MDPalette::lightGreen() {
  return {MDColor::lightGreen50Color(),
          MDColor::lightGreen100Color(),
          MDColor::lightGreen200Color(),
          MDColor::lightGreen300Color(),
          MDColor::lightGreen400Color(),
          MDColor::lightGreen500Color(),
          MDColor::lightGreen600Color(),
          MDColor::lightGreen700Color(),
          MDColor::lightGreen800Color(),
          MDColor::lightGreen900Color(),
          MDColor::lightGreenA100Color(),
          MDColor::lightGreenA200Color(),
          MDColor::lightGreenA400Color(),
          MDColor::lightGreenA700Color()};
}

// The entry at index 8 is lime800, where red first overtakes green, so the end of the numbered
// tones looks olive.
std::vector<kit::Color> MDPalette::lime() {
  return {MDColor::lime50Color(),
          MDColor::lime100Color(),
          MDColor::lime200Color(),
          MDColor::lime300Color(),
          MDColor::lime400Color(),
          MDColor::lime500Color(),
          MDColor::lime600Color(),
          MDColor::lime700Color(),
          MDColor::lime800Color(),
          MDColor::lime900Color(),
          MDColor::limeA100Color(),
          MDColor::limeA200Color(),
          MDColor::limeA400Color(),
          MDColor::limeA700Color()};
}

// Even index 9 is a strong orange, so the last numbered entry can't be relied on as a dark text
// colour the way it can in blue().
std::vector<kit::Color> MDPalette::yellow() {
  return {MDColor::yellow50Color(),
          MDColor::yellow100Color(),
          MDColor::yellow200Color(),
          MDColor::yellow300Color(),
          MDColor::yellow400Color(),
          MDColor::yellow500Color(),
          MDColor::yellow600Color(),
          MDColor::yellow700Color(),
          MDColor::yellow800Color(),
          MDColor::yellow900Color(),
          MDColor::yellowA100Color(),
          MDColor::yellowA200Color(),
          MDColor::yellowA400Color(),
          MDColor::yellowA700Color()};
}

// Index 6 to 9 and 12 to 13 have no blue at all. Those entries differ from each other in green
// only.
std::vector<kit::Color> MDPalette::amber() {
  return {MDColor::amber50Color(),
          MDColor::amber100Color(),
          MDColor::amber200Color(),
          MDColor::amber300Color(),
          MDColor::amber400Color(),
          MDColor::amber500Color(),
          MDColor::amber600Color(),
          MDColor::amber700Color(),
          MDColor::amber800Color(),
          MDColor::amber900Color(),
          MDColor::amberA100Color(),
          MDColor::amberA200Color(),
          MDColor::amberA400Color(),
          MDColor::amberA700Color()};
}

// Begins at position 218 of allColors(), and orangeA700, its last entry, is at 231.
std::vector<kit::Color> MDPalette::orange() {
  return {MDColor::orange50Color(),
          MDColor::orange100Color(),
          MDColor::orange200Color(),
          MDColor::orange300Color(),
          MDColor::orange400Color(),
          MDColor::orange500Color(),
          MDColor::orange600Color(),
          MDColor::orange700Color(),
          MDColor::orange800Color(),
          MDColor::orange900Color(),
          MDColor::orangeA100Color(),
          MDColor::orangeA200Color(),
          MDColor::orangeA400Color(),
          MDColor::orangeA700Color()};
}

// The last of the sixteen families with accents. Its entries end at position 245 of allColors(),
// just before brown.
std::vector<kit::Color> MDPalette::deepOrange() {
  return {MDColor::deepOrange50Color(),
          MDColor::deepOrange100Color(),
          MDColor::deepOrange200Color(),
          MDColor::deepOrange300Color(),
          MDColor::deepOrange400Color(),
          MDColor::deepOrange500Color(),
          MDColor::deepOrange600Color(),
          MDColor::deepOrange700Color(),
          MDColor::deepOrange800Color(),
          MDColor::deepOrange900Color(),
          MDColor::deepOrangeA100Color(),
          MDColor::deepOrangeA200Color(),
          MDColor::deepOrangeA400Color(),
          MDColor::deepOrangeA700Color()};
}

// Ten entries only, as MDColor defines no brown accents. An index of 10 or more, valid for red(),
// is past the end here.
std::vector<kit::Color> MDPalette::brown() {
  return {MDColor::brown50Color(),
          MDColor::brown100Color(),
          MDColor::brown200Color(),
          MDColor::brown300Color(),
          MDColor::brown400Color(),
          MDColor::brown500Color(),
          MDColor::brown600Color(),
          MDColor::brown700Color(),
          MDColor::brown800Color(),
          MDColor::brown900Color()};
}

// Ten entries from light to dark. Black and white are not among them and come from
// blackAndWhite().
std::vector<kit::Color> MDPalette::grey() {
  return {MDColor::grey50Color(),
          MDColor::grey100Color(),
          MDColor::grey200Color(),
          MDColor::grey300Color(),
          MDColor::grey400Color(),
          MDColor::grey500Color(),
          MDColor::grey600Color(),
          MDColor::grey700Color(),
          MDColor::grey800Color(),
          MDColor::grey900Color()};
}

// Lines up with grey() index by index, so a neutral scheme can switch between plain and tinted
// grey without changing its indexes.
std::vector<kit::Color> MDPalette::blueGrey() {
  return {MDColor::blueGrey50Color(),
          MDColor::blueGrey100Color(),
          MDColor::blueGrey200Color(),
          MDColor::blueGrey300Color(),
          MDColor::blueGrey400Color(),
          MDColor::blueGrey500Color(),
          MDColor::blueGrey600Color(),
          MDColor::blueGrey700Color(),
          MDColor::blueGrey800Color(),
          MDColor::blueGrey900Color()};
}

// Two entries, black first. It has no tone steps, so code that reads index 5 as the middle tone of
// a palette must leave this list out.
std::vector<kit::Color> MDPalette::blackAndWhite() { return {MDColor::blackColor(), MDColor::whiteColor()}; }

// Gives twenty lists of unequal length: sixteen of fourteen colours, three of ten and one of two.
// Use each list's own size when looping over them.
std::vector<std::vector<kit::Color>> MDPalette::allPalettes() {
  // The neutrals lead, then the hues follow from red round to deep orange, with brown last. This
  // order also fixes the order of allColors(), so a family inserted in the middle moves every
  // colour after it.
  return {grey(), blueGrey(), blackAndWhite(), red(), pink(), purple(), deepPurple(), indigo(), blue(), lightBlue(), cyan(), teal(), green(), lightGreen(), lime(), yellow(), amber(), orange(), deepOrange(), brown()};
}

// Joins the palettes end to end, which gives 3 * 10 + 2 + 16 * 14 = 256 colours. Grey takes
// positions 0 to 9, blue grey 10 to 19, black 20, white 21, and red starts at 22, so red500 is at
// 27.
std::vector<kit::Color> MDPalette::allColors() {
  std::vector<kit::Color> all;
  // The outer vector is a temporary that the loop keeps alive until it ends, so the references to
  // its palettes stay valid. Appending at the end keeps both the palette order and the tone order.
  for (auto& palette : allPalettes()) all.insert(all.end(), palette.begin(), palette.end());
  return all;
}

// A fixed choice of 19 colours, written out by hand and not derived from the lists above, so a
// family added to allPalettes() does not appear here by itself.
std::vector<kit::Color> MDPalette::SwatchPickerColors() {
  // Most entries are the A700 accent of their family. Pink, purple and blue also or instead give
  // their palest tone, 50, and the two greys, which have no accents, give a numbered tone: 500 for
  // grey and 300 for blue grey.
  return {MDColor::redA700Color(),        MDColor::pinkA700Color(),       MDColor::pink50Color(),
          MDColor::purple50Color(),       MDColor::deepPurpleA700Color(), MDColor::indigoA700Color(),
          MDColor::blue50Color(),         MDColor::lightBlueA700Color(),  MDColor::cyanA700Color(),
          MDColor::tealA700Color(),       MDColor::greenA700Color(),      MDColor::lightGreenA700Color(),
          MDColor::limeA700Color(),       MDColor::yellowA700Color(),     MDColor::yellowA700Color(),
          MDColor::amberA700Color(),      MDColor::orangeA700Color(),     MDColor::grey500Color(),
          MDColor::blueGrey300Color()};
}

}  // namespace quillmark
