// The brush settings in the user defaults: defaults, round trip across a restart, clamping.
#include <gtest/gtest.h>

#include <filesystem>

#include "Quillmark/canvas/QKToolSettings.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"

using namespace quillmark;

namespace {

class QKToolSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name make the directory unique, so tests running in parallel
    // processes do not share a settings file.
    home_ = std::filesystem::temp_directory_path() /
            ("qm-toolsettings-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    // The home is set before the standard store is reset, so the store used by the test belongs to
    // the new directory and starts out empty.
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
  }
  void TearDown() override {
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }
  // Loads into a new object, so what a test sees comes from the store or from the loading defaults
  // and not from values set on an earlier object.
  static QKToolSettings loaded() {
    QKToolSettings s;
    s.loadFromUserDefaults();
    return s;
  }
  std::filesystem::path home_;
};

}  // namespace

TEST_F(QKToolSettingsTest, EmptyDefaultsGiveTheStartingSettings) {
  auto s = loaded();
  EXPECT_EQ(s.primaryColor(), kit::Color::whiteColor());
  EXPECT_EQ(s.secondaryColor(), kit::Color::red());
  EXPECT_EQ(s.lineWidth(), 80u);
  EXPECT_EQ(s.transparency(), 0u);
  EXPECT_EQ(s.drawingTool(), "Pen");
}

TEST_F(QKToolSettingsTest, SavedSettingsSurviveARestartOfTheStore) {
  QKToolSettings s;
  s.setPrimaryColor(kit::Color::rgba(0.25, 0.5, 0.75, 0.9));
  s.setSecondaryColor(kit::Color::rgba(0.1, 0.2, 0.3, 0.4));
  s.setLineWidth(40);
  s.setTransparency(25);
  s.setDrawingTool("Brush");
  s.saveToUserDefaults();

  kit::UserDefaults::resetStandard();  // read back from the file
  auto r = loaded();
  // 0.25, 0.5 and 0.75 are exact in binary and come back unchanged. 0.9 is not, so the expected
  // alpha goes through float to match the precision of the stored component.
  EXPECT_EQ(r.primaryColor(), kit::Color::rgba(0.25, 0.5, 0.75, float(0.9)));
  const auto c2 = r.secondaryColor();
  EXPECT_EQ(c2, kit::Color::rgba(float(0.1), float(0.2), float(0.3), float(0.4)));  // as float components
  EXPECT_EQ(r.lineWidth(), 40u);
  EXPECT_EQ(r.transparency(), 25u);
  EXPECT_EQ(r.drawingTool(), "Brush");

  // an empty tool name removes the key, which then loads as "Pen"
  r.setDrawingTool("");
  r.saveToUserDefaults();
  kit::UserDefaults::resetStandard();
  EXPECT_FALSE(kit::UserDefaults::standard().hasKey("DRAWING_TOOL"));
  EXPECT_EQ(loaded().drawingTool(), "Pen");
}

// The alpha key decides whether a stored colour counts at all. Colour 1 has red and green but no
// alpha, so it loads as the white default; colour 2 has only alpha, so it loads as opaque black.
TEST_F(QKToolSettingsTest, ColoursNeedTheirAlphaKey) {
  auto& d = kit::UserDefaults::standard();
  d.setFloat("DRAWING_COLOR1_RED", 0.5);
  d.setFloat("DRAWING_COLOR1_GREEN", 0.5);
  d.setFloat("DRAWING_COLOR2_ALPHA", 1);  // the other components of colour 2 read 0
  auto s = loaded();
  EXPECT_EQ(s.primaryColor(), kit::Color::whiteColor());
  EXPECT_EQ(s.secondaryColor(), kit::Color::rgba(0, 0, 0, 1));
}

// A name containing "Brush #" is reduced to "Brush", whatever stands before or after it. The match
// is case sensitive and needs the space, so "brush #3" and "Brush#3" stay as they are.
TEST_F(QKToolSettingsTest, ToolNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Brush #3", "Brush"},
      {"My Brush #12 copy", "Brush"},
      {"brush #3", "brush #3"},
      {"Brush", "Brush"},
      {"Brush#3", "Brush#3"},
      {"Pen", "Pen"},
  };
  for (auto [stored, expected] : cases) {
    kit::UserDefaults::standard().setString("DRAWING_TOOL", stored);
    EXPECT_EQ(loaded().drawingTool(), expected) << stored;
  }
}

// A damaged or hand-edited store must not turn into a giant brush or a negative opacity.
TEST_F(QKToolSettingsTest, StoredSizesAreClamped) {
  // The inputs are signed, as the store keeps them, while the loaded settings are unsigned.
  // Clamping has to come before the conversion: -5 turned into an unsigned 64-bit number would be
  // 18446744073709551611 and end at the maximum width instead of the minimum.
  struct Case {
    int64_t width, transparency;
    uint64_t expectedWidth, expectedTransparency;
  };
  const Case cases[] = {
      {-5, -20, QKToolSettings::kMinLineWidth, 0},
      {0, 0, QKToolSettings::kMinLineWidth, 0},
      {40, 25, 40, 25},
      {INT64_MAX, 1000, QKToolSettings::kMaxLineWidth, 100},
      {INT64_MIN, INT64_MIN, QKToolSettings::kMinLineWidth, 0},
  };
  for (const auto& c : cases) {
    auto& d = kit::UserDefaults::standard();
    d.setInteger("DRAWING_LINE_WIDTH", c.width);
    d.setInteger("DRAWING_TRANSPARENCY", c.transparency);
    auto s = loaded();
    EXPECT_EQ(s.lineWidth(), c.expectedWidth) << c.width;
    EXPECT_EQ(s.transparency(), c.expectedTransparency) << c.transparency;
    // Covers the upper end as well: a stored 1000 is clamped to a transparency of 100, which must
    // still not give an alpha below zero.
    EXPECT_GE(s.strokeAlpha(), 0.0);
  }
}
