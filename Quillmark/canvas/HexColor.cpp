/*
 * Turns hexadecimal colour text into a number in one pass: skip the marks, skip a prefix, then
 * gather digits until something else appears.
 */
#include "Quillmark/canvas/HexColor.h"

namespace quillmark {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

uint32_t hexColorValue(std::optional<std::string_view> text) {
  std::string_view s = text.value_or(std::string_view{});
  size_t i = 0;
  while (i < s.size() && s[i] == '#') ++i;
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hexDigit(s[i + 2]) >= 0)
    i += 2;
  uint64_t value = 0;
  bool overflow = false;
  for (; i < s.size(); ++i) {
    int d = hexDigit(s[i]);
    if (d < 0) break;
    value = value * 16 + uint64_t(d);
    // Clamping keeps value * 16 within 64 bits however long the text is; "100000000" is the
    // smallest value that sets the flag.
    if (value > 0xFFFFFFFFull) overflow = true, value = 0xFFFFFFFFull;
  }
  return overflow ? 0xFFFFFFFFu : uint32_t(value);
}

}  // namespace quillmark
