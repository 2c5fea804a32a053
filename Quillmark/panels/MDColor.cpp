/*
 * Turns fixed 24-bit RGB codes into opaque colours: 19 colour families plus black and white. Each
 * family method hands one literal to the local helper rgb(), which splits it into channels, while
 * black and white build their colour directly. Nothing is stored between calls, so the methods can
 * be called in any order and each call computes its colour anew. The palette lists in
 * MDPalette.cpp are assembled from these methods, so changing a code here changes every list that
 * includes that tone.
 */
#include "Quillmark/panels/MDColor.h"

namespace quillmark {

namespace {

// Reads the number as 0xRRGGBB, with red in the high byte. Bits above the low 24 are masked away,
// so an alpha byte put in front of the code would have no effect: the result is opaque for every
// input.
kit::Color rgb(uint32_t hex) {
  // Each shift brings one byte to the bottom and the mask drops what lies above it. For 0xF44336
  // the bytes are 244, 67 and 54, giving about 0.957, 0.263 and 0.212. The divisor must stay a
  // floating-point 255.0: with an integer 255 every channel below 255 would become 0.
  return kit::Color::rgba(((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, 1.0);
}

}  // namespace

// The numbered tones run from the palest, 50, to the darkest, 900. They are a table and not a
// formula: the red channel dips to 0xE5 at 300, climbs to 0xF4 at 500 and falls to 0xB7 at 900, so
// a tone can't be found by blending its neighbours.
kit::Color MDColor::red50Color() { return rgb(0xFFEBEE); }
kit::Color MDColor::red100Color() { return rgb(0xFFCDD2); }
kit::Color MDColor::red200Color() { return rgb(0xEF9A9A); }
kit::Color MDColor::red300Color() { return rgb(0xE57373); }
kit::Color MDColor::red400Color() { return rgb(0xEF5350); }
kit::Color MDColor::red500Color() { return rgb(0xF44336); }
kit::Color MDColor::red600Color() { return rgb(0xE53935); }
kit::Color MDColor::red700Color() { return rgb(0xD32F2F); }
kit::Color MDColor::red800Color() { return rgb(0xC62828); }
kit::Color MDColor::red900Color() { return rgb(0xB71C1C); }
// The A tones are a second, more vivid series that starts light again after 900. Its steps are
// 100, 200, 400 and 700 only, so code that walks the numbered tones can't reuse its step list
// here.
kit::Color MDColor::redA100Color() { return rgb(0xFF8A80); }
kit::Color MDColor::redA200Color() { return rgb(0xFF5252); }
kit::Color MDColor::redA400Color() { return rgb(0xFF1744); }
kit::Color MDColor::redA700Color() { return rgb(0xD50000); }

// Over the ten numbered tones the green channel falls at each step, from 0xE4 to 0x0E, and does
// most to deepen the pink. The middle tone 0xE91E63 comes out as about 0.914, 0.118 and 0.388.
kit::Color MDColor::pink50Color() { return rgb(0xFCE4EC); }
kit::Color MDColor::pink100Color() { return rgb(0xF8BBD0); }
kit::Color MDColor::pink200Color() { return rgb(0xF48FB1); }
kit::Color MDColor::pink300Color() { return rgb(0xF06292); }
kit::Color MDColor::pink400Color() { return rgb(0xEC407A); }
kit::Color MDColor::pink500Color() { return rgb(0xE91E63); }
kit::Color MDColor::pink600Color() { return rgb(0xD81B60); }
kit::Color MDColor::pink700Color() { return rgb(0xC2185B); }
kit::Color MDColor::pink800Color() { return rgb(0xAD1457); }
kit::Color MDColor::pink900Color() { return rgb(0x880E4F); }
kit::Color MDColor::pinkA100Color() { return rgb(0xFF80AB); }
kit::Color MDColor::pinkA200Color() { return rgb(0xFF4081); }
kit::Color MDColor::pinkA400Color() { return rgb(0xF50057); }
kit::Color MDColor::pinkA700Color() { return rgb(0xC51162); }

// In all fourteen tones blue is the largest channel, red comes next and green is the smallest.
// Swapping two byte pairs in a literal would still compile and give a valid colour, so this order
// is a quick check after an edit.
kit::Color MDColor::purple50Color() { return rgb(0xF3E5F5); }
kit::Color MDColor::purple100Color() { return rgb(0xE1BEE7); }
kit::Color MDColor::purple200Color() { return rgb(0xCE93D8); }
kit::Color MDColor::purple300Color() { return rgb(0xBA68C8); }
kit::Color MDColor::purple400Color() { return rgb(0xAB47BC); }
kit::Color MDColor::purple500Color() { return rgb(0x9C27B0); }
kit::Color MDColor::purple600Color() { return rgb(0x8E24AA); }
kit::Color MDColor::purple700Color() { return rgb(0x7B1FA2); }
kit::Color MDColor::purple800Color() { return rgb(0x6A1B9A); }
kit::Color MDColor::purple900Color() { return rgb(0x4A148C); }
kit::Color MDColor::purpleA100Color() { return rgb(0xEA80FC); }
kit::Color MDColor::purpleA200Color() { return rgb(0xE040FB); }
kit::Color MDColor::purpleA400Color() { return rgb(0xD500F9); }
kit::Color MDColor::purpleA700Color() { return rgb(0xAA00FF); }

// The channels rank as in purple, but red sits much further below blue: at 500 the gap is 80 (0x67
// against 0xB7), where purple has 20 (0x9C against 0xB0). That gap is what keeps the two families
// apart.
kit::Color MDColor::deepPurple50Color() { return rgb(0xEDE7F6); }
kit::Color MDColor::deepPurple100Color() { return rgb(0xD1C4E9); }
kit::Color MDColor::deepPurple200Color() { return rgb(0xB39DDB); }
kit::Color MDColor::deepPurple300Color() { return rgb(0x9575CD); }
kit::Color MDColor::deepPurple400Color() { return rgb(0x7E57C2); }
kit::Color MDColor::deepPurple500Color() { return rgb(0x673AB7); }
kit::Color MDColor::deepPurple600Color() { return rgb(0x5E35B1); }
kit::Color MDColor::deepPurple700Color() { return rgb(0x512DA8); }
kit::Color MDColor::deepPurple800Color() { return rgb(0x4527A0); }
kit::Color MDColor::deepPurple900Color() { return rgb(0x311B92); }
kit::Color MDColor::deepPurpleA100Color() { return rgb(0xB388FF); }
kit::Color MDColor::deepPurpleA200Color() { return rgb(0x7C4DFF); }
kit::Color MDColor::deepPurpleA400Color() { return rgb(0x651FFF); }
kit::Color MDColor::deepPurpleA700Color() { return rgb(0x6200EA); }

// Here green is above red in every tone, the reverse of deep purple, while blue stays the largest.
// At 500 the bytes are 63, 81 and 181.
kit::Color MDColor::indigo50Color() { return rgb(0xE8EAF6); }
kit::Color MDColor::indigo100Color() { return rgb(0xC5CAE9); }
kit::Color MDColor::indigo200Color() { return rgb(0x9FA8DA); }
kit::Color MDColor::indigo300Color() { return rgb(0x7986CB); }
kit::Color MDColor::indigo400Color() { return rgb(0x5C6BC0); }
kit::Color MDColor::indigo500Color() { return rgb(0x3F51B5); }
kit::Color MDColor::indigo600Color() { return rgb(0x3949AB); }
kit::Color MDColor::indigo700Color() { return rgb(0x303F9F); }
kit::Color MDColor::indigo800Color() { return rgb(0x283593); }
kit::Color MDColor::indigo900Color() { return rgb(0x1A237E); }
kit::Color MDColor::indigoA100Color() { return rgb(0x8C9EFF); }
kit::Color MDColor::indigoA200Color() { return rgb(0x536DFE); }
kit::Color MDColor::indigoA400Color() { return rgb(0x3D5AFE); }
kit::Color MDColor::indigoA700Color() { return rgb(0x304FFE); }

// Blue stays at 0xF3 or higher from 50 to 500, so those tones differ mainly by how much red and
// green is mixed in. From 600 on blue itself drops, reaching 0xA1 at 900.
kit::Color MDColor::blue50Color() { return rgb(0xE3F2FD); }
kit::Color MDColor::blue100Color() { return rgb(0xBBDEFB); }
kit::Color MDColor::blue200Color() { return rgb(0x90CAF9); }
kit::Color MDColor::blue300Color() { return rgb(0x64B5F6); }
kit::Color MDColor::blue400Color() { return rgb(0x42A5F5); }
kit::Color MDColor::blue500Color() { return rgb(0x2196F3); }
kit::Color MDColor::blue600Color() { return rgb(0x1E88E5); }
kit::Color MDColor::blue700Color() { return rgb(0x1976D2); }
kit::Color MDColor::blue800Color() { return rgb(0x1565C0); }
kit::Color MDColor::blue900Color() { return rgb(0x0D47A1); }
kit::Color MDColor::blueA100Color() { return rgb(0x82B1FF); }
kit::Color MDColor::blueA200Color() { return rgb(0x448AFF); }
// This tone and the next differ in the green byte alone, 0x79 against 0x62 (121 against 98), so
// they are easily taken for duplicates.
kit::Color MDColor::blueA400Color() { return rgb(0x2979FF); }
kit::Color MDColor::blueA700Color() { return rgb(0x2962FF); }

// Red is almost gone from 500 on: 0x03 there is about 0.012, and it ends at 0x01. The leading zero
// of such a code only keeps the six-digit form, since 0x3A9F4 is the same number. A digit lost at
// the end would instead shift all three channels.
kit::Color MDColor::lightBlue50Color() { return rgb(0xE1F5FE); }
kit::Color MDColor::lightBlue100Color() { return rgb(0xB3E5FC); }
kit::Color MDColor::lightBlue200Color() { return rgb(0x81D4FA); }
kit::Color MDColor::lightBlue300Color() { return rgb(0x4FC3F7); }
kit::Color MDColor::lightBlue400Color() { return rgb(0x29B6F6); }
kit::Color MDColor::lightBlue500Color() { return rgb(0x03A9F4); }
kit::Color MDColor::lightBlue600Color() { return rgb(0x039BE5); }
kit::Color MDColor::lightBlue700Color() { return rgb(0x0288D1); }
kit::Color MDColor::lightBlue800Color() { return rgb(0x0277BD); }
kit::Color MDColor::lightBlue900Color() { return rgb(0x01579B); }
kit::Color MDColor::lightBlueA100Color() { return rgb(0x80D8FF); }
kit::Color MDColor::lightBlueA200Color() { return rgb(0x40C4FF); }
kit::Color MDColor::lightBlueA400Color() { return rgb(0x00B0FF); }
kit::Color MDColor::lightBlueA700Color() { return rgb(0x0091EA); }

// Red reaches 0 at 500 and stays there to 900, so the darker tones change through green and blue
// alone. The last one, 0x006064, gives 0, about 0.376 and about 0.392.
kit::Color MDColor::cyan50Color() { return rgb(0xE0F7FA); }
kit::Color MDColor::cyan100Color() { return rgb(0xB2EBF2); }
kit::Color MDColor::cyan200Color() { return rgb(0x80DEEA); }
kit::Color MDColor::cyan300Color() { return rgb(0x4DD0E1); }
kit::Color MDColor::cyan400Color() { return rgb(0x26C6DA); }
kit::Color MDColor::cyan500Color() { return rgb(0x00BCD4); }
kit::Color MDColor::cyan600Color() { return rgb(0x00ACC1); }
kit::Color MDColor::cyan700Color() { return rgb(0x0097A7); }
kit::Color MDColor::cyan800Color() { return rgb(0x00838F); }
kit::Color MDColor::cyan900Color() { return rgb(0x006064); }
// Green and blue are both full in A100 and A200, which leaves red, 0x84 against 0x18, as the only
// difference between the two.
kit::Color MDColor::cyanA100Color() { return rgb(0x84FFFF); }
kit::Color MDColor::cyanA200Color() { return rgb(0x18FFFF); }
kit::Color MDColor::cyanA400Color() { return rgb(0x00E5FF); }
kit::Color MDColor::cyanA700Color() { return rgb(0x00B8D4); }

// The red bytes of the ten numbered tones are the same as cyan's: 0xE0, 0xB2, 0x80, 0x4D, 0x26,
// then 0. What separates the families is the rest: teal has more green than blue in every tone,
// and cyan never does.
kit::Color MDColor::teal50Color() { return rgb(0xE0F2F1); }
kit::Color MDColor::teal100Color() { return rgb(0xB2DFDB); }
kit::Color MDColor::teal200Color() { return rgb(0x80CBC4); }
kit::Color MDColor::teal300Color() { return rgb(0x4DB6AC); }
kit::Color MDColor::teal400Color() { return rgb(0x26A69A); }
kit::Color MDColor::teal500Color() { return rgb(0x009688); }
kit::Color MDColor::teal600Color() { return rgb(0x00897B); }
kit::Color MDColor::teal700Color() { return rgb(0x00796B); }
kit::Color MDColor::teal800Color() { return rgb(0x00695C); }
kit::Color MDColor::teal900Color() { return rgb(0x004D40); }
kit::Color MDColor::tealA100Color() { return rgb(0xA7FFEB); }
kit::Color MDColor::tealA200Color() { return rgb(0x64FFDA); }
kit::Color MDColor::tealA400Color() { return rgb(0x1DE9B6); }
kit::Color MDColor::tealA700Color() { return rgb(0x00BFA5); }

// Green leads, and in the numbered tones red and blue stay within 5 of each other, which keeps the
// hue neutral between yellow and blue. At 500 they are 0x4C and 0x50.
kit::Color MDColor::green50Color() { return rgb(0xE8F5E9); }
kit::Color MDColor::green100Color() { return rgb(0xC8E6C9); }
kit::Color MDColor::green200Color() { return rgb(0xA5D6A7); }
kit::Color MDColor::green300Color() { return rgb(0x81C784); }
kit::Color MDColor::green400Color() { return rgb(0x66BB6A); }
kit::Color MDColor::green500Color() { return rgb(0x4CAF50); }
kit::Color MDColor::green600Color() { return rgb(0x43A047); }
kit::Color MDColor::green700Color() { return rgb(0x388E3C); }
kit::Color MDColor::green800Color() { return rgb(0x2E7D32); }
kit::Color MDColor::green900Color() { return rgb(0x1B5E20); }
// The accents give up that balance: blue is well above red in all four, by 17 in A100 and by 118
// in A400, so they look cooler than the numbered tones.
kit::Color MDColor::greenA100Color() { return rgb(0xB9F6CA); }
kit::Color MDColor::greenA200Color() { return rgb(0x69F0AE); }
kit::Color MDColor::greenA400Color() { return rgb(0x00E676); }
kit::Color MDColor::greenA700Color() { return rgb(0x00C853); }

// Red is above blue in every tone, accents included, which pulls this family towards yellow. At
// 500 red is 139 and blue 74, where plain green has 76 and 80.
kit::Color MDColor::lightGreen50Color() { return rgb(0xF1F8E9); }
kit::Color MDColor::lightGreen100Color() { return rgb(0xDCEDC8); }
kit::Color MDColor::lightGreen200Color() { return rgb(0xC5E1A5); }
kit::Color MDColor::lightGreen300Color() { return rgb(0xAED581); }
kit::Color MDColor::lightGreen400Color() { return rgb(0x9CCC65); }
kit::Color MDColor::lightGreen500Color() { return rgb(0x8BC34A); }
kit::Color MDColor::lightGreen600Color() { return rgb(0x7CB342); }
kit::Color MDColor::lightGreen700Color() { return rgb(0x689F38); }
kit::Color MDColor::lightGreen800Color() { return rgb(0x558B2F); }
kit::Color MDColor::lightGreen900Color() { return rgb(0x33691E); }
kit::Color MDColor::lightGreenA100Color() { return rgb(0xCCFF90); }
kit::Color MDColor::lightGreenA200Color() { return rgb(0xB2FF59); }
kit::Color MDColor::lightGreenA400Color() { return rgb(0x76FF03); }
kit::Color MDColor::lightGreenA700Color() { return rgb(0x64DD17); }

// Red and green are both high and close together, with blue far lower once past the pale tones.
// Green leads red down to 700. At 800 they cross, 0x9E against 0x9D, and 900 leans towards brown.
kit::Color MDColor::lime50Color() { return rgb(0xF9FBE7); }
kit::Color MDColor::lime100Color() { return rgb(0xF0F4C3); }
kit::Color MDColor::lime200Color() { return rgb(0xE6EE9C); }
kit::Color MDColor::lime300Color() { return rgb(0xDCE775); }
kit::Color MDColor::lime400Color() { return rgb(0xD4E157); }
kit::Color MDColor::lime500Color() { return rgb(0xCDDC39); }
kit::Color MDColor::lime600Color() { return rgb(0xC0CA33); }
kit::Color MDColor::lime700Color() { return rgb(0xAFB42B); }
kit::Color MDColor::lime800Color() { return rgb(0x9E9D24); }
kit::Color MDColor::lime900Color() { return rgb(0x827717); }
kit::Color MDColor::limeA100Color() { return rgb(0xF4FF81); }
kit::Color MDColor::limeA200Color() { return rgb(0xEEFF41); }
kit::Color MDColor::limeA400Color() { return rgb(0xC6FF00); }
kit::Color MDColor::limeA700Color() { return rgb(0xAEEA00); }

// Red is full from 50 to 500 and still 0xF5 at 900, so the family darkens by losing green, from
// 0xFD to 0x7F. The deep end therefore looks orange and not like a dark yellow.
kit::Color MDColor::yellow50Color() { return rgb(0xFFFDE7); }
kit::Color MDColor::yellow100Color() { return rgb(0xFFF9C4); }
kit::Color MDColor::yellow200Color() { return rgb(0xFFF59D); }
kit::Color MDColor::yellow300Color() { return rgb(0xFFF176); }
kit::Color MDColor::yellow400Color() { return rgb(0xFFEE58); }
kit::Color MDColor::yellow500Color() { return rgb(0xFFEB3B); }
kit::Color MDColor::yellow600Color() { return rgb(0xFDD835); }
kit::Color MDColor::yellow700Color() { return rgb(0xFBC02D); }
kit::Color MDColor::yellow800Color() { return rgb(0xF9A825); }
kit::Color MDColor::yellow900Color() { return rgb(0xF57F17); }
kit::Color MDColor::yellowA100Color() { return rgb(0xFFFF8D); }
kit::Color MDColor::yellowA200Color() { return rgb(0xFFFF00); }
kit::Color MDColor::yellowA400Color() { return rgb(0xFFEA00); }
kit::Color MDColor::yellowA700Color() { return rgb(0xFFD600); }

// Red is 0xFF in all fourteen tones, so only green and blue tell them apart. Blue runs out at 600,
// and from there to 900 green alone changes, from 0xB3 to 0x6F.
kit::Color MDColor::amber50Color() { return rgb(0xFFF8E1); }
kit::Color MDColor::amber100Color() { return rgb(0xFFECB3); }
kit::Color MDColor::amber200Color() { return rgb(0xFFE082); }
kit::Color MDColor::amber300Color() { return rgb(0xFFD54F); }
kit::Color MDColor::amber400Color() { return rgb(0xFFCA28); }
kit::Color MDColor::amber500Color() { return rgb(0xFFC107); }
kit::Color MDColor::amber600Color() { return rgb(0xFFB300); }
kit::Color MDColor::amber700Color() { return rgb(0xFFA000); }
kit::Color MDColor::amber800Color() { return rgb(0xFF8F00); }
kit::Color MDColor::amber900Color() { return rgb(0xFF6F00); }
kit::Color MDColor::amberA100Color() { return rgb(0xFFE57F); }
kit::Color MDColor::amberA200Color() { return rgb(0xFFD740); }
kit::Color MDColor::amberA400Color() { return rgb(0xFFC400); }
kit::Color MDColor::amberA700Color() { return rgb(0xFFAB00); }

// Blue is already 0 at 500, one step earlier than in amber. From 600 on red drops as well, down to
// 0xE6 at 900, which amber's red never does.
kit::Color MDColor::orange50Color() { return rgb(0xFFF3E0); }
kit::Color MDColor::orange100Color() { return rgb(0xFFE0B2); }
kit::Color MDColor::orange200Color() { return rgb(0xFFCC80); }
kit::Color MDColor::orange300Color() { return rgb(0xFFB74D); }
kit::Color MDColor::orange400Color() { return rgb(0xFFA726); }
kit::Color MDColor::orange500Color() { return rgb(0xFF9800); }
kit::Color MDColor::orange600Color() { return rgb(0xFB8C00); }
kit::Color MDColor::orange700Color() { return rgb(0xF57C00); }
kit::Color MDColor::orange800Color() { return rgb(0xEF6C00); }
kit::Color MDColor::orange900Color() { return rgb(0xE65100); }
kit::Color MDColor::orangeA100Color() { return rgb(0xFFD180); }
kit::Color MDColor::orangeA200Color() { return rgb(0xFFAB40); }
kit::Color MDColor::orangeA400Color() { return rgb(0xFF9100); }
kit::Color MDColor::orangeA700Color() { return rgb(0xFF6D00); }

// Red is 0xFB in the palest tone and rises to 0xFF from 100 to 500 before it falls, so the first
// tone is not the one with the most red.
kit::Color MDColor::deepOrange50Color() { return rgb(0xFBE9E7); }
kit::Color MDColor::deepOrange100Color() { return rgb(0xFFCCBC); }
kit::Color MDColor::deepOrange200Color() { return rgb(0xFFAB91); }
kit::Color MDColor::deepOrange300Color() { return rgb(0xFF8A65); }
kit::Color MDColor::deepOrange400Color() { return rgb(0xFF7043); }
kit::Color MDColor::deepOrange500Color() { return rgb(0xFF5722); }
kit::Color MDColor::deepOrange600Color() { return rgb(0xF4511E); }
kit::Color MDColor::deepOrange700Color() { return rgb(0xE64A19); }
kit::Color MDColor::deepOrange800Color() { return rgb(0xD84315); }
kit::Color MDColor::deepOrange900Color() { return rgb(0xBF360C); }
kit::Color MDColor::deepOrangeA100Color() { return rgb(0xFF9E80); }
kit::Color MDColor::deepOrangeA200Color() { return rgb(0xFF6E40); }
kit::Color MDColor::deepOrangeA400Color() { return rgb(0xFF3D00); }
kit::Color MDColor::deepOrangeA700Color() { return rgb(0xDD2C00); }

// This family and the two greys below it have ten tones and no A series, so code that expects
// fourteen tones per family must treat them separately. Red is the largest channel and blue the
// smallest throughout.
kit::Color MDColor::brown50Color() { return rgb(0xEFEBE9); }
kit::Color MDColor::brown100Color() { return rgb(0xD7CCC8); }
kit::Color MDColor::brown200Color() { return rgb(0xBCAAA4); }
kit::Color MDColor::brown300Color() { return rgb(0xA1887F); }
kit::Color MDColor::brown400Color() { return rgb(0x8D6E63); }
kit::Color MDColor::brown500Color() { return rgb(0x795548); }
kit::Color MDColor::brown600Color() { return rgb(0x6D4C41); }
kit::Color MDColor::brown700Color() { return rgb(0x5D4037); }
kit::Color MDColor::brown800Color() { return rgb(0x4E342E); }
kit::Color MDColor::brown900Color() { return rgb(0x3E2723); }

// The three bytes of each code are equal, which is what keeps these tones free of any tint. An
// edit must change all three together. The range stops short of both ends: 0xFA is about 0.980 and
// 0x21 about 0.129, so pure white and black need their own methods.
kit::Color MDColor::grey50Color() { return rgb(0xFAFAFA); }
kit::Color MDColor::grey100Color() { return rgb(0xF5F5F5); }
kit::Color MDColor::grey200Color() { return rgb(0xEEEEEE); }
kit::Color MDColor::grey300Color() { return rgb(0xE0E0E0); }
kit::Color MDColor::grey400Color() { return rgb(0xBDBDBD); }
kit::Color MDColor::grey500Color() { return rgb(0x9E9E9E); }
kit::Color MDColor::grey600Color() { return rgb(0x757575); }
kit::Color MDColor::grey700Color() { return rgb(0x616161); }
kit::Color MDColor::grey800Color() { return rgb(0x424242); }
kit::Color MDColor::grey900Color() { return rgb(0x212121); }

// A grey with a cool tint: in every tone red is below green and green below blue. At 500 the bytes
// are 96, 125 and 139.
kit::Color MDColor::blueGrey50Color() { return rgb(0xECEFF1); }
kit::Color MDColor::blueGrey100Color() { return rgb(0xCFD8DC); }
kit::Color MDColor::blueGrey200Color() { return rgb(0xB0BEC5); }
kit::Color MDColor::blueGrey300Color() { return rgb(0x90A4AE); }
kit::Color MDColor::blueGrey400Color() { return rgb(0x78909C); }
kit::Color MDColor::blueGrey500Color() { return rgb(0x607D8B); }
kit::Color MDColor::blueGrey600Color() { return rgb(0x546E7A); }
kit::Color MDColor::blueGrey700Color() { return rgb(0x455A64); }
kit::Color MDColor::blueGrey800Color() { return rgb(0x37474F); }
kit::Color MDColor::blueGrey900Color() { return rgb(0x263238); }

// These two pass channel values straight in the 0...1 range, not as bytes. The result has the same
// channel values as rgb(0x000000) and rgb(0xFFFFFF) would pass, since 255 / 255.0 is exactly 1.
kit::Color MDColor::blackColor() { return kit::Color::rgba(0, 0, 0, 1); }
kit::Color MDColor::whiteColor() { return kit::Color::rgba(1, 1, 1, 1); }

}  // namespace quillmark
