/*
 * Ties the font names the application asks for to the faces that are drawn in their place. The
 * table is built once, on first use, and registration walks it row by row into the shared font
 * map. A new font therefore needs just a new row here.
 */
#include "Quillmark/resources/FontMapData.h"

namespace quillmark {

namespace {
using kit::FaceSpec;
using kit::FontSlant;
using kit::FontStretch;

// The defaults describe an upright face of normal width without small caps, which fits most rows.
// A row that needs a later argument must spell out those before it: "Copperplate-Bold" passes a
// normal slant and stretch only to reach the small caps flag.
FaceSpec face(const char* family, int weight, const char* postScriptName,
              FontSlant slant = FontSlant::Normal, FontStretch stretch = FontStretch::Normal,
              bool smallCaps = false) {
  // FaceSpec takes the PostScript name last, while this helper takes it third so that the optional
  // arguments can follow. Keep the two orders apart when adding a field.
  return FaceSpec{family, weight, slant, stretch, smallCaps, postScriptName};
}
}  // namespace

// The reference stays valid for the rest of the program, since the vector is a function-local
// static, and C++ makes its first construction safe across threads.
const std::vector<ApplicationFont>& applicationFonts() {
  // Each row has the requested name, its family and the face. The weight and slant belong to the
  // face that is drawn, not to the requested name: "Thonburi-Light" gets weight 400 and
  // "SnellRoundhand-Black" gets 700. Rows may share a family, as the two "Menlo" ones do, but each
  // requested name stands here once.
  static const std::vector<ApplicationFont> fonts = {
      // Text stickers, the font strip's default and the editor's default font.
      {"Noteworthy-Bold", "Noteworthy", face("Comic Neue", 700, "ComicNeue-Bold")},
      {"Baskerville-BoldItalic", "Baskerville",
       face("Linux Libertine O", 700, "LinLibertineOBI", FontSlant::Italic)},
      {"Menlo-Bold", "Menlo", face("DejaVu Sans Mono", 700, "DejaVuSansMono-Bold")},
      {"Menlo-Regular", "Menlo", face("DejaVu Sans Mono", 400, "DejaVuSansMono")},
      {"Helvetica", "Helvetica", face("Nimbus Sans", 400, "NimbusSans-Regular")},
      {"Helvetica-Bold", "Helvetica", face("Nimbus Sans", 700, "NimbusSans-Bold")},
      // Template titles and subtitles.
      {"Avenir-Black", "Avenir", face("Lato", 900, "Lato-Black")},
      {"AvenirNextCondensed-Bold", "Avenir Next Condensed",
       face("Open Sans Condensed", 700, "OpenSans-CondensedBold", FontSlant::Normal,
            FontStretch::Condensed)},
      {"MarkerFelt-Wide", "Marker Felt", face("Leckerli One", 400, "LeckerliOne-Regular")},
      {"SnellRoundhand-Black", "Snell Roundhand",
       face("Dancing Script", 700, "DancingScript-Bold")},
      {"Copperplate-Bold", "Copperplate",
       face("Linux Libertine O", 700, "LinLibertineOB", FontSlant::Normal, FontStretch::Normal,
            true)},
      {"KaushanScript-Regular", "Kaushan Script",
       face("Kaushan Script", 400, "KaushanScript-Regular")},
      {"ArchitectsDaughter", "Architects Daughter", face("Humor Sans", 400, "HumorSans")},
      {"DINAlternate-Bold", "DIN Alternate",
       face("Roboto Condensed", 700, "RobotoCondensed-Bold")},
      {"BradleyHandITCTT-Bold", "Bradley Hand",
       face("DkgHandwriting", 700, "DkgHandwriting-Bold")},
      {"Thonburi-Light", "Thonburi", face("Noto Sans Thai", 400, "NotoSansThai-Regular")},
      {"AlNile", "Al Nile", face("Noto Naskh Arabic", 400, "NotoNaskhArabic-Regular")},
      {"KohinoorDevanagari-Semibold", "Kohinoor Devanagari",
       face("Noto Sans Devanagari", 700, "NotoSansDevanagari-Bold")},
      {"AcariSans-Bold", "Acari Sans", face("Inter", 700, "Inter-Bold")},
      {"AcariSans-SemiBold", "Acari Sans", face("Inter", 600, "Inter-SemiBold")},
      {"Belgika-8th", "Belgika", face("Beteckna", 400, "Beteckna")},
      {"boon-700", "boon", face("League Spartan", 700, "LeagueSpartan-Bold")},
      {"Dizhitl-Bold", "Dizhitl", face("BetecknaGS", 700, "BetecknaGS-Bold")},
      {"ElaineSans-ExtraBold", "Elaine Sans", face("Open Sans", 800, "OpenSans-Extrabold")},
      {"Jellee-Roman", "Jellee",
       face("Lobster Two", 700, "LobsterTwo-BoldItalic", FontSlant::Italic)},
      {"Morrison-Black", "Morrison", face("League Spartan", 900, "LeagueSpartan-Black")},
      {"Secuela", "Secuela", face("Cantarell", 400, "Cantarell-Regular")},
      {"Secuela-ExtraBold", "Secuela", face("Cantarell", 800, "Cantarell-ExtraBold")},
      {"Slapa", "Slapa", face("Kristi", 400, "Kristi", FontSlant::Italic)},
      {"Subotype-Steady", "Subotype", face("TypoScript", 400, "TypoScript")},
  };
  return fonts;
}

void registerApplicationFonts() {
  auto& map = kit::FontMap::shared();
  // The requested name goes in first and the family second; swapped, they would still compile, as
  // both are plain strings. A repeated call passes the same rows again.
  for (const auto& f : applicationFonts()) map.registerFont(f.fontName, f.familyName, f.face);
}

}  // namespace quillmark
