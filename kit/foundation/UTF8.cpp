/*
 * Checks, decodes and encodes UTF-8. The validity check and the decoder share one strict parser,
 * so they agree on what is well-formed; the repair routine copies good text as it is and otherwise
 * passes each decoded code point to the encoder. Positions are byte offsets, and the decoder needs
 * one that lies inside the text.
 */
#include "kit/foundation/UTF8.h"

namespace kit {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed sequence at `pos` (0 when ill-formed) and its code point.
size_t sequenceAt(std::string_view s, size_t pos, char32_t& out) {
  // Unchecked read: pos must be below s.size(), and later bytes may be read only after the left <
  // n test.
  const auto b = [&](size_t i) { return uint8_t(s[pos + i]); };
  const size_t left = s.size() - pos;
  const uint8_t c = b(0);
  if (c < 0x80) {
    out = c;
    return 1;
  }
  size_t n;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;        // no overlong forms
    if (c == 0xED) hi = 0x9F;        // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;        // no overlong forms
    if (c == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (left < n) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  // For E2 82 AC the lead byte gives 2, this step 0x82, and the loop 0x20AC.
  cp = (cp << 6) | (b(1) & 0x3F);
  for (size_t i = 2; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  out = cp;
  return n;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (uint8_t(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t cp;
    const size_t n = sequenceAt(text, pos, cp);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

char32_t nextUTF8(std::string_view text, size_t& pos) {
  char32_t cp = kReplacement;
  const size_t n = sequenceAt(text, pos, cp);
  // A failure still advances, so loops end; a text ending in E2 82 gives two replacements.
  pos += n ? n : 1;
  return n ? cp : kReplacement;
}

std::string sanitizedUTF8(std::string_view text) {
  if (isValidUTF8(text)) return std::string(text);
  std::string out;
  // Only a starting size: each bad byte grows to three.
  out.reserve(text.size() + 8);
  for (size_t pos = 0; pos < text.size();) appendUTF8(out, nextUTF8(text, pos));
  return out;
}

void appendUTF8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

}  // namespace kit
