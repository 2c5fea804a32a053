#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmark {

// Reads a colour written as hexadecimal text ("E9433B", "#212121") as a number whose bits
// 16-23 are red, 8-15 green and 0-7 blue; callers build the colour from those bits.
//
// The text is read like the platform's text scanner reading one unsigned hexadecimal int
// with only "#" as the skipped characters:
// - Any number of leading "#" is skipped. Nothing else is: a leading blank (space, tab,
//   newline) stops the scan and the result is 0.
// - An optional "0x" or "0X" prefix is accepted when a hex digit follows it ("0x1F" -> 0x1F);
//   "0x" alone reads as the digit 0.
// - Digits are read in either letter case up to the first non-hex character; the rest of the
//   text is ignored ("FFxyz" -> 0xFF, "12 34" -> 0x12).
// - More than 8 significant hex digits overflow 32 bits: the result is then 0xFFFFFFFF (all
//   digits are still consumed; no undefined behaviour). Leading zeros do not count.
// - 7 or 8 digits give a number above 24 bits; callers only use the low 24.
// - An absent or empty text, or one without hex digits after the "#"s, gives 0 (black).
uint32_t hexColorValue(std::optional<std::string_view> text);

}  // namespace quillmark
