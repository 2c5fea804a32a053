/*
 * Checks where Icon gets its images, by name through a loader or from images handed to it, and how
 * Icon and Subtitle compare. The loader is set through a static call and shared by all icons, so
 * the fixture clears it after each test.
 */
#include "Quillmark/app/Icon.h"

#include <gtest/gtest.h>

#include "Quillmark/app/Subtitle.h"
#include "kit/graphics/Image.h"

namespace quillmark {
namespace {

// Each call makes a new object without pixels; the tests tell images apart by pointer.
kit::Ref<kit::Image> blank() { return std::make_shared<kit::Image>(kit::PixelBuffer{}, 1.0); }

class IconTest : public ::testing::Test {
 protected:
  // The loaders capture locals of the test body by reference and must not stay bound after it.
  void TearDown() override { Icon::setImageLoader(nullptr); }
};

TEST_F(IconTest, NamedIconLooksImagesUpByName) {
  Icon icon("gear");
  EXPECT_EQ(icon.highlightedImageName(), "gear-highlighted");
  EXPECT_EQ(icon.image(), nullptr);  // no loader bound: nothing is found
  EXPECT_EQ(icon.highlightedImage(), nullptr);

  auto gear = blank(), gearHighlighted = blank();
  std::vector<std::string> asked;
  Icon::setImageLoader([&](const std::string& name) -> kit::Ref<kit::Image> {
    asked.push_back(name);
    if (name == "gear") return gear;
    if (name == "gear-highlighted") return gearHighlighted;
    return nullptr;
  });
  EXPECT_EQ(icon.image(), gear);
  EXPECT_EQ(icon.highlightedImage(), gearHighlighted);
  EXPECT_EQ(Icon("missing").image(), nullptr);
  // The exact list shows one lookup per call, in call order, and no second try for a missing name.
  EXPECT_EQ(asked, (std::vector<std::string>{"gear", "gear-highlighted", "missing"}));
}

TEST_F(IconTest, StoredImagesWinAndAreNotLookedUp) {
  auto a = blank(), b = blank();
  bool asked = false;
  // Bound so that a lookup would be noticed; it returns null, so the images can only be the stored
  // ones.
  Icon::setImageLoader([&](const std::string&) -> kit::Ref<kit::Image> {
    asked = true;
    return nullptr;
  });
  Icon icon(a, b);
  EXPECT_EQ(icon.image(), a);
  EXPECT_EQ(icon.highlightedImage(), b);
  // Without a name the result is empty, not a bare "-highlighted".
  EXPECT_EQ(icon.highlightedImageName(), "");
  Icon single(a);
  // A missing highlighted image stays null and does not fall back to the normal one.
  EXPECT_EQ(single.highlightedImage(), nullptr);
  EXPECT_FALSE(asked);
}

TEST_F(IconTest, Equality) {
  auto a = blank(), b = blank();
  EXPECT_EQ(Icon("x"), Icon("x"));
  EXPECT_NE(Icon("x"), Icon("y"));
  EXPECT_EQ(Icon(a, b), Icon(a, b));
  EXPECT_NE(Icon(a, b), Icon(a));
  EXPECT_NE(Icon(a), Icon(b));
  // A named icon against one with only stored images: compared by stored images.
  EXPECT_NE(Icon("x"), Icon(a));
  // Equal because the named icon stores no images and the other holds a null one.
  EXPECT_EQ(Icon("x"), Icon(kit::Ref<kit::Image>{}));
}

TEST(SubtitleTest, TextStyleAndEquality) {
  EXPECT_EQ(Subtitle::belowTitle("a").text(), "a");
  // Absent, not an empty string.
  EXPECT_EQ(Subtitle::none().text(), std::nullopt);
  EXPECT_EQ(Subtitle::belowTitle("a").style(), TableCellStyle::Subtitle);
  EXPECT_EQ(Subtitle::rightAligned("a").style(), TableCellStyle::Value1);
  EXPECT_EQ(Subtitle::leftAligned("a").style(), TableCellStyle::Value2);
  EXPECT_EQ(Subtitle::none().style(), TableCellStyle::Default);
  // Pins the number, so reordering the enumerators fails here.
  EXPECT_EQ(int(TableCellStyle::Subtitle), 3);
  EXPECT_EQ(Subtitle::none(), Subtitle::none());
  EXPECT_EQ(Subtitle::leftAligned("a"), Subtitle::leftAligned("a"));
  // Same text with another placement differs, as does the same placement with another text.
  EXPECT_NE(Subtitle::leftAligned("a"), Subtitle::rightAligned("a"));
  EXPECT_NE(Subtitle::leftAligned("a"), Subtitle::leftAligned("b"));
}

}  // namespace
}  // namespace quillmark
