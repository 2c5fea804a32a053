/*
 * Pins the contents of five template tables that share one static interface, looked up by template
 * number. Function templates run the same checks on each family: numbers outside the rows read a
 * single default entry, and names, colours and images come from fixed sets. The other tests
 * compare chosen values with literals. Row counts are passed in by hand, so a family that gains a
 * row needs its count changed in both lists of calls.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Quillmark/app/FourTemplateSpecifications.h"
#include "Quillmark/app/OneTemplateSpecifications.h"
#include "Quillmark/app/ThreeTemplateSpecifications.h"
#include "Quillmark/app/TwoTemplateSpecifications.h"
#include "Quillmark/app/ZeroTemplateSpecifications.h"

namespace quillmark {
namespace {

using kit::Point;
using kit::Size;

// The default subtitle of the Zero and One families; the other three have an empty one.
const char* kShortSubtitle = "Add a short description or edit position\nand colors along with animations";

// F is a family class and rows its number of entries, valid from 0 to rows - 1. With 12 rows, 11
// is the last entry of its own and 12 already reads the default.
template <class F>
void expectOutOfRangeIsDefault(int64_t rows) {
  const auto& fallback = F::specificationForTemplate(-1);
  // The two extremes would go wrong if the number were narrowed or shifted before its range is
  // checked.
  for (int64_t n : {int64_t(-1), int64_t(-1000), rows, rows + 1, INT64_MAX, INT64_MIN})
    EXPECT_EQ(F::specificationForTemplate(n), fallback) << n;
  // Every numbered row is its own entry, not the default by accident of the look-up.
  EXPECT_EQ(&F::specificationForTemplate(rows), &fallback);
  // Addresses are compared, not values, because a numbered row could hold the same values as the
  // default. This relies on the look-up returning references to stored entries.
  EXPECT_NE(&F::specificationForTemplate(rows - 1), &fallback);
}

TEST(TemplateSpecificationsTest, NumbersOutsideTheRowsReadTheDefaultRow) {
  expectOutOfRangeIsDefault<ZeroTemplateSpecifications>(12);
  expectOutOfRangeIsDefault<OneTemplateSpecifications>(8);
  expectOutOfRangeIsDefault<TwoTemplateSpecifications>(7);
  expectOutOfRangeIsDefault<ThreeTemplateSpecifications>(4);
  expectOutOfRangeIsDefault<FourTemplateSpecifications>(4);

  EXPECT_EQ(ZeroTemplateSpecifications::titleTextForTemplate(-1), "A SHORT TITLE");
  EXPECT_EQ(ZeroTemplateSpecifications::titleTextForTemplate(12), "A SHORT TITLE");
  // Row 4 exists and its title is empty, so an empty text is returned as it is and not replaced by
  // the default title.
  EXPECT_EQ(ZeroTemplateSpecifications::titleTextForTemplate(4), "");
  EXPECT_EQ(ZeroTemplateSpecifications::subtitleTextForTemplate(99), kShortSubtitle);
  EXPECT_EQ(OneTemplateSpecifications::subtitleTextForTemplate(99), kShortSubtitle);
  EXPECT_EQ(TwoTemplateSpecifications::subtitleTextForTemplate(99), "");
  EXPECT_EQ(ThreeTemplateSpecifications::subtitleTextForTemplate(99), "");
  EXPECT_EQ(FourTemplateSpecifications::subtitleTextForTemplate(99), "");
  EXPECT_EQ(TwoTemplateSpecifications::titleTextForTemplate(7), "A SHORT TITLE");
  EXPECT_EQ(FourTemplateSpecifications::titleTextForTemplate(-3), "A SHORT TITLE");
}

TEST(TemplateSpecificationsTest, PhotoCropOfTheOneFamily) {
  for (int64_t n = -3; n <= 20; ++n) {
    // Rows 1, 3, 4, 6 and 7 turn the crop off. Rows 0, 2 and 5 keep it on, as does the default
    // read by the numbers from -3 to -1 and from 8 to 20.
    const bool crop = !(n == 1 || n == 3 || n == 4 || n == 6 || n == 7);
    EXPECT_EQ(OneTemplateSpecifications::importCropForTemplate(n), crop) << n;
  }
  // Rows 6 and 7 differ from the default only in the crop.
  auto row6 = OneTemplateSpecifications::specificationForTemplate(6);
  row6.importCrop = true;
  EXPECT_EQ(row6, OneTemplateSpecifications::specificationForTemplate(100));
}

TEST(TemplateSpecificationsTest, RowsThatDifferFromTheDefaultInOnePlace) {
  using Z = ZeroTemplateSpecifications;
  EXPECT_EQ(Z::templateSizeForTemplate(10), (Size{972, 833}));
  // Puts the differing field back to the default's value on a copy; if the whole then equals the
  // default (number 12 is past the last row), no other compared field differs.
  auto row10 = Z::specificationForTemplate(10);
  row10.templateSize = {1080, 1920};
  EXPECT_EQ(row10, Z::specificationForTemplate(12));
  // Here two fields have to be put back, the size and the centre, before the row equals the
  // default.
  auto row11 = Z::specificationForTemplate(11);
  EXPECT_EQ(row11.templateCenter, (Point{540, 1650}));
  EXPECT_EQ(row11.templateSize, (Size{1080, 469}));
  row11.templateSize = {1080, 1920};
  row11.templateCenter = {540, 960};
  EXPECT_EQ(row11, Z::specificationForTemplate(12));
}

TEST(TemplateSpecificationsTest, SpotValues) {
  using Z = ZeroTemplateSpecifications;
  EXPECT_EQ(Z::subtitleTextForTemplate(0), "It's crazy how fast times flies\nand how things progress.");
  EXPECT_EQ(Z::titleFontForTemplate(0), "Morrison-Black");
  EXPECT_EQ(Z::titleColorForTemplate(0), "FFFFFF");
  EXPECT_EQ(Z::secondTemplateNameForTemplate(0), "template14");
  EXPECT_EQ(Z::secondTemplateSizeForTemplate(0), (Size{227, 567}));
  EXPECT_DOUBLE_EQ(Z::titleScaleForTemplate(0), 1.4);
  EXPECT_DOUBLE_EQ(Z::subtitleScaleForTemplate(1), 0.83);
  EXPECT_EQ(Z::titleAnimationForTemplate(1), "Left to Right Draw Disappear");
  EXPECT_DOUBLE_EQ(Z::titleAnimationDelayForTemplate(1), 2);
  EXPECT_EQ(Z::importCenterForTemplate(8), (Point{540, 1152}));
  EXPECT_EQ(Z::importSizeForTemplate(3), (Size{771, 1280}));

  using O = OneTemplateSpecifications;
  EXPECT_EQ(O::subtitleTextForTemplate(1), "Don't forget about small details.\nThey make big statments");
  EXPECT_EQ(O::titleCenterForTemplate(2), (Point{120, 1430}));
  EXPECT_DOUBLE_EQ(O::titleScaleForTemplate(4), 2.6);
  EXPECT_EQ(O::templateAnimationForTemplate(0), "Fade In");
  // An animation can have a name and still last 0, so the name alone does not say that anything
  // moves.
  EXPECT_DOUBLE_EQ(O::templateAnimationDurationForTemplate(0), 0);

  using T = TwoTemplateSpecifications;
  EXPECT_EQ(T::templateNameForTemplate(0), "template31");
  EXPECT_EQ(T::subtitleFontForTemplate(6), "AcariSans-SemiBold");
  EXPECT_EQ(T::secondTemplateCenterForTemplate(0), (Point{540, 1720}));
  EXPECT_DOUBLE_EQ(T::subtitleAnimationDelayForTemplate(3), 3);
  // Number 99 is past the last row, so this reads the default entry.
  EXPECT_DOUBLE_EQ(T::secondTemplateAnimationDurationForTemplate(99), 2);

  using H = ThreeTemplateSpecifications;
  EXPECT_EQ(H::importAnimationForTemplate(0), "Pulse");
  EXPECT_DOUBLE_EQ(H::importAnimationDurationForTemplate(0), 4);
  EXPECT_EQ(H::templateCenterForTemplate(1), (Point{540, 1617}));

  using F = FourTemplateSpecifications;
  EXPECT_EQ(F::templateNameForTemplate(1), "template6");
  EXPECT_EQ(F::secondTemplateNameForTemplate(1), "template6");
  // Row 1 uses one image twice, as strips 123 wide. Centred at 61 and 1018 they cover about -0.5
  // to 122.5 and 956.5 to 1079.5, the two edges of a 1080 wide canvas. At 2304 high around 960
  // they run 192 past the top and bottom of a 1920 canvas.
  EXPECT_EQ(F::templateCenterForTemplate(1), (Point{61, 960}));
  EXPECT_EQ(F::secondTemplateCenterForTemplate(1), (Point{1018, 960}));
  EXPECT_EQ(F::templateSizeForTemplate(1), (Size{123, 2304}));
  EXPECT_EQ(F::secondTemplateSizeForTemplate(1), (Size{123, 2304}));
  EXPECT_EQ(F::titleColorForTemplate(3), "212121");
  EXPECT_EQ(F::subtitleColorForTemplate(2), "FFFFFF");
  EXPECT_EQ(F::titleAnimationForTemplate(3), "Pop In");
  EXPECT_DOUBLE_EQ(F::templateAnimationDurationForTemplate(0), 3);
}

TEST(TemplateSpecificationsTest, EveryThreeFamilyTextIsEmpty) {
  // Covers the four rows and, on both sides of them, numbers that read the default.
  for (int64_t n = -2; n < 8; ++n) {
    EXPECT_EQ(ThreeTemplateSpecifications::titleTextForTemplate(n), "") << n;
    EXPECT_EQ(ThreeTemplateSpecifications::subtitleTextForTemplate(n), "") << n;
  }
}

// Names, colours and images stay within their closed vocabularies in every row.
template <class F>
void expectWellFormed(int64_t rows) {
  // A static in a function template exists once per family, so the set is built once for each F.
  static const std::set<std::string> animations = {
      "None", "Fade In", "Pulse", "Pop In", "Slide Up", "Slide Down", "Slide Left", "Slide Right",
      "Slow Move Up", "Slow Move Down", "Slow Move Left", "Slow Move Right", "Slide Rotate Up Left",
      "Slide Rotate Up Right", "Slide Rotate Down Left", "Slide Rotate Down Right",
      "Left to Right Draw Disappear", "Right to Left Draw Disappear", "Down to Up Draw Disappear",
      "Rotate Left", "Shake LR", "Flip Vertical"};
  // Accepts an empty name, meaning no image, or "template" followed by a number from 1 to 25 or 29
  // to 31.
  auto isImage = [](const std::string& s) {
    if (s.empty()) return true;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (s.rfind("template", 0) != 0) return false;
    // The prefix is 8 characters long, so "template14" leaves "14". std::stoi throws when no
    // digits follow, which ends the test as a failure.
    int k = std::stoi(s.substr(8));
    return (k >= 1 && k <= 25) || (k >= 29 && k <= 31);
  };
  // Six upper-case hexadecimal digits without a leading sign: "212121" passes, "ffffff" does not.
  auto isColour = [](const std::string& s) {
    return s.size() == 6 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
  };
  // Starts at -1 and includes rows itself, so the default entry is checked along with the numbered
  // ones.
  for (int64_t n = -1; n <= rows; ++n) {
    const auto& r = F::specificationForTemplate(n);
    // Collects pointers so that the five animations share one check without being copied.
    for (const auto* a : {&r.titleAnimation, &r.subtitleAnimation, &r.importAnimation, &r.templateAnimation,
                          &r.secondTemplateAnimation})
      EXPECT_TRUE(animations.count(a->name)) << n << " " << a->name;
    EXPECT_TRUE(isImage(r.templateName)) << n;
    EXPECT_TRUE(isImage(r.secondTemplateName)) << n;
    EXPECT_TRUE(isColour(r.titleColor)) << n;
    EXPECT_TRUE(isColour(r.subtitleColor)) << n;
    // Fonts have no fixed set here; the title font just has to be named.
    EXPECT_FALSE(r.titleFont.empty());
  }
}

// The counts must match those in NumbersOutsideTheRowsReadTheDefaultRow; one that is too small
// would leave the last rows unchecked without failing.
TEST(TemplateSpecificationsTest, ValuesStayInTheirVocabularies) {
  expectWellFormed<ZeroTemplateSpecifications>(12);
  expectWellFormed<OneTemplateSpecifications>(8);
  expectWellFormed<TwoTemplateSpecifications>(7);
  expectWellFormed<ThreeTemplateSpecifications>(4);
  expectWellFormed<FourTemplateSpecifications>(4);
}

}  // namespace
}  // namespace quillmark
