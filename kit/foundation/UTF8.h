#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF. An embedded NUL is well-formed; callers that need names check for it themselves.
bool isValidUTF8(std::string_view text);

// The text with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string sanitizedUTF8(std::string_view text);

// Appends one code point (U+FFFD for surrogates and values above U+10FFFF).
void appendUTF8(std::string& out, char32_t c);

// Decodes the next well-formed sequence at `pos` and advances past it; an ill-formed byte
// gives U+FFFD and advances by one.
char32_t nextUTF8(std::string_view text, size_t& pos);

}  // namespace kit
