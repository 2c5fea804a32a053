/*
 * Checks that a font name resolves to exactly the installed face it is bound to, and to nothing
 * when that face is missing. The fixture registers the application's bindings before each test.
 * Lookups then go either through the font class or straight to the shared map, and several tests
 * compare the two paths. The map is shared and nothing here removes bindings, so names added by
 * one test remain for later tests in the same process. The results depend on which fonts are
 * installed on the machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/FontMap.h"
#include "kit/graphics/TextLayout.h"
// The application's map depends on kit alone; it is compiled in here so that the kit tests
// check every binding against the installed faces.
#include "Quillmark/resources/FontMapData.cpp"

namespace {

using kit::Font;
using kit::FontMap;

class FontTest : public ::testing::Test {
 protected:
  // Runs before each test, so within one process the same names are registered repeatedly. The
  // exact counts expected for Menlo below hold only if registering a name again replaces its
  // binding instead of adding a second one.
  void SetUp() override { quillmark::registerApplicationFonts(); }
};

TEST_F(FontTest, UnknownNamesGiveNoFont) {
  // Family names, wrong case and near misses are not PostScript names: no silent fallback.
  for (const char* name : {"NoSuchFont-Bold", "Lato", "lato-black", "Avenir", "Noteworthy",
                           "Helvetica Neue", "", " Avenir-Black"}) {
    SCOPED_TRACE(name);
    // Lookup must neither fold case nor trim spaces: "Lato-Black" and "Avenir-Black" load in other
    // tests, yet "lato-black" and " Avenir-Black" must give null.
    EXPECT_EQ(Font::named(name, 20), nullptr);
  }
}

TEST_F(FontTest, EveryApplicationNameLoadsItsIntendedFace) {
  for (const auto& f : quillmark::applicationFonts()) {
    SCOPED_TRACE(f.fontName);
    auto loaded = FontMap::loadedFace(f.face);
    // ASSERT returns from the whole test, so the optional is never dereferenced when empty, and
    // fonts later in the list go unchecked after a failure.
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->first, f.face.postScriptName) << "fontconfig fell back to another face";
    EXPECT_TRUE(std::filesystem::exists(loaded->second)) << loaded->second;
    auto font = Font::named(f.fontName, 20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontName(), f.fontName);
    EXPECT_EQ(font->familyName(), f.familyName);
    auto resolved = FontMap::shared().resolve(f.fontName);
    ASSERT_TRUE(resolved.has_value());
    // One path starts from the face description, the other from the application's name; both must
    // end at the same file.
    EXPECT_EQ(resolved->file, loaded->second);
  }
}

TEST_F(FontTest, BindingToAMissingFaceIsCaughtNotFallenBack) {
  // Humor Sans has no bold: fontconfig would quietly hand out the regular face.
  FontMap::shared().registerFont("TestOnly-MissingBold", "TestOnly",
                                 {"Humor Sans", 700, kit::FontSlant::Normal,
                                  kit::FontStretch::Normal, false, "HumorSans-Bold"});
  FontMap::shared().registerFont("TestOnly-MissingFamily", "TestOnly",
                                 {"No Such Family", 400, kit::FontSlant::Normal,
                                  kit::FontStretch::Normal, false, "NoSuchFamily-Regular"});
  // The last field of a binding is the PostScript name expected of the loaded face. The regular
  // face is "HumorSans", not "HumorSans-Bold", and that mismatch exposes the substitution.
  EXPECT_EQ(Font::named("TestOnly-MissingBold", 12), nullptr);
  EXPECT_EQ(Font::named("TestOnly-MissingFamily", 12), nullptr);
  // Re-binding the name to a face that exists makes it resolve.
  FontMap::shared().registerFont("TestOnly-MissingBold", "TestOnly",
                                 {"Humor Sans", 400, kit::FontSlant::Normal,
                                  kit::FontStretch::Normal, false, "HumorSans"});
  // This name already failed once above, so a remembered failure must not outlive the new binding.
  EXPECT_NE(Font::named("TestOnly-MissingBold", 12), nullptr);
}

TEST_F(FontTest, InstalledFacesResolveByTheirOwnPostScriptName) {
  struct Case {
    const char* ps;
    const char* fileStem;
  } cases[] = {
      {"Lato-Black", "Lato-Black"},
      {"Lato-Regular", "Lato-Regular"},
      {"RobotoCondensed-Bold", "RobotoCondensed-Bold"},
      {"DejaVuSans-BoldOblique", "DejaVuSans-BoldOblique"},
      {"EBGaramond12-Italic", "EBGaramond12-Italic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ps);
    auto resolved = FontMap::shared().resolve(c.ps);
    ASSERT_TRUE(resolved.has_value());
    // Only the stem is searched for, so the directory and file extension may differ between
    // systems.
    EXPECT_NE(resolved->file.find(c.fileStem), std::string::npos) << resolved->file;
    EXPECT_NE(Font::named(c.ps, 10), nullptr);
  }
}

TEST_F(FontTest, MetricsFollowThePlatformsConventions) {
  auto font = Font::named("Avenir-Black", 40);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->pointSize(), 40);
  EXPECT_GT(font->ascender(), 0);
  EXPECT_LT(font->descender(), 0);
  EXPECT_GE(font->leading(), 0);
  // The descender is negative, so subtracting it adds height: 30, -10 and 2 would give 42.
  EXPECT_DOUBLE_EQ(font->lineHeight(), font->ascender() - font->descender() + font->leading());
  // A loose lower bound of 16 points for a 40-point font.
  EXPECT_GT(font->capHeight(), 0.5 * 40 * 0.8);
  EXPECT_LT(font->capHeight(), font->ascender());

  auto doubled = font->withSize(80);
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(doubled->fontName(), "Avenir-Black");
  // The tight tolerance requires metrics that scale linearly; rounding them to whole points or
  // pixels could break this.
  EXPECT_NEAR(doubled->ascender(), 2 * font->ascender(), 1e-6);
  EXPECT_NEAR(doubled->descender(), 2 * font->descender(), 1e-6);
  // Compares two separately looked-up fonts by value; the next check shows that size counts too.
  EXPECT_TRUE(font->isEqual(*Font::named("Avenir-Black", 40)));
  EXPECT_FALSE(font->isEqual(*doubled));
}

TEST_F(FontTest, SystemFontsExistAndAreNotListed) {
  auto regular = Font::systemFont(14);
  auto bold = Font::boldSystemFont(14);
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(regular->fontName(), bold->fontName());
  // The name of the system font looks up the system font again.
  EXPECT_NE(Font::named(regular->fontName(), 18), nullptr);
  for (const auto& family : Font::familyNames()) EXPECT_NE(family.front(), '.') << family;
}

TEST_F(FontTest, FamiliesListTheirNamesInRegistrationOrder) {
  auto families = Font::familyNames();
  for (const char* f : {"Noteworthy", "Menlo", "Avenir", "Helvetica", "Baskerville"})
    EXPECT_NE(std::find(families.begin(), families.end(), f), families.end()) << f;
  // Menlo has two registered names, but its family must be listed once.
  EXPECT_EQ(std::count(families.begin(), families.end(), "Menlo"), 1);
  auto menlo = Font::fontNamesForFamilyName("Menlo");
  ASSERT_EQ(menlo.size(), 2u);
  EXPECT_EQ(menlo[0], "Menlo-Bold");
  EXPECT_EQ(menlo[1], "Menlo-Regular");
  EXPECT_TRUE(Font::fontNamesForFamilyName("No Such Family").empty());
}

TEST_F(FontTest, DifferentNamesReallyDrawDifferentFaces) {
  // Same text, same size: a fallback to one common face would measure the same everywhere.
  std::vector<double> widths;
  for (const char* name : {"Avenir-Black", "Noteworthy-Bold", "Menlo-Bold", "Helvetica",
                           "MarkerFelt-Wide", "AvenirNextCondensed-Bold"}) {
    kit::TextAttributes a;
    a.font = Font::named(name, 40);
    ASSERT_NE(a.font, nullptr) << name;
    // The bounds are far larger than the text, so wrapping cannot alter the measured width.
    auto r = kit::TextLayout::boundingRect(kit::AttributedString("Quillmark sticker", a),
                                           {1e9, 1e9}, 1);
    widths.push_back(r.width());
  }
  std::sort(widths.begin(), widths.end());
  // After sorting, the closest widths are neighbours, so five gaps cover all fifteen pairs. Two
  // names sharing one face would give a gap of 0.
  for (size_t i = 1; i < widths.size(); ++i) EXPECT_GT(widths[i] - widths[i - 1], 0.5);
}

}  // namespace
