#include "Quillmark/app/HexColor.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

TEST(HexColorTest, ReadsHexTexts) {
  struct Case {
    std::optional<std::string> text;
    uint32_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 0},
      {"", 0},
      {"#", 0},
      {"zzz", 0},
      {"#xyz", 0},
      {"424242", 0x424242},
      {"#424242", 0x424242},
      {"E9433B", 0xE9433B},
      {"e9433b", 0xE9433B},
      {"#e9433B", 0xE9433B},
      {"##FFFFFF", 0xFFFFFF},  // every leading "#" is skipped
      {"000000", 0},
      {"FFxyz", 0xFF},         // stops at the first non-hex character
      {"12 34", 0x12},
      {" 424242", 0},          // blanks are not skipped
      {"\t424242", 0},
      {"0x1F", 0x1F},
      {"#0X1f", 0x1F},
      {"0x", 0},               // prefix without digits reads as "0"
      {"0xg", 0},
      {"FF112233", 0xFF112233},
      {"00000000FF", 0xFF},    // leading zeros do not overflow
      {"123456789", 0xFFFFFFFF},  // nine significant digits overflow
      {std::string(200, 'F'), 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("(absent)"));
    std::optional<std::string_view> arg;
    if (c.text) arg = *c.text;
    EXPECT_EQ(hexColorValue(arg), c.expected);
  }
}

TEST(HexColorTest, AcceptsPlainStringArguments) {
  std::string s = "#212121";
  EXPECT_EQ(hexColorValue(s), 0x212121u);
  EXPECT_EQ(hexColorValue("E9433B"), 0xE9433Bu);
  EXPECT_EQ(hexColorValue(std::nullopt), 0u);
}

}  // namespace
}  // namespace quillmark
