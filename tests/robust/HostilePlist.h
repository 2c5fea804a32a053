#pragma once
// Hand-made binary property lists for the robustness tests: lets a test write structures
// that no well-behaved writer makes (shared subtrees, cycles, bad offsets).
#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

using Bytes = std::vector<uint8_t>;

inline void putBE(Bytes& out, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// Objects are given as their encoded bytes; references inside them use 2 bytes.
inline Bytes build(const std::vector<Bytes>& objects, uint64_t top = 0) {
  Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), o.begin(), o.end());
  }
  uint64_t table = out.size();
  for (uint64_t off : offsets) putBE(out, off, 4);
  for (int i = 0; i < 6; ++i) out.push_back(0);
  out.push_back(4);  // offset size
  out.push_back(2);  // reference size
  putBE(out, objects.size(), 8);
  putBE(out, top, 8);
  putBE(out, table, 8);
  return out;
}

// An array of 2-byte references (up to 14 entries).
inline Bytes array(const std::vector<uint16_t>& refs) {
  Bytes o{uint8_t(0xA0 | refs.size())};
  for (uint16_t r : refs) putBE(o, r, 2);
  return o;
}
inline Bytes dict(const std::vector<uint16_t>& keys, const std::vector<uint16_t>& values) {
  Bytes o{uint8_t(0xD0 | keys.size())};
  for (uint16_t r : keys) putBE(o, r, 2);
  for (uint16_t r : values) putBE(o, r, 2);
  return o;
}
// A marker with its count: in the low nibble, or (15 and up) in a one- or two-byte integer after it.
inline Bytes marker(uint8_t type, size_t count) {
  if (count < 15) return {uint8_t(type | count)};
  Bytes o{uint8_t(type | 0xF)};
  if (count < 256) {
    o.push_back(0x10);
    o.push_back(uint8_t(count));
  } else {
    o.push_back(0x11);
    putBE(o, count, 2);
  }
  return o;
}
inline Bytes ascii(const char* s) {
  Bytes o = marker(0x50, std::char_traits<char>::length(s));
  for (const char* p = s; *p; ++p) o.push_back(uint8_t(*p));
  return o;
}
inline Bytes integer(uint8_t v) { return {0x10, v}; }
// An ASCII-typed string of exactly these bytes, whatever they are.
inline Bytes asciiBytes(const std::string& s) {
  Bytes o = marker(0x50, s.size());
  o.insert(o.end(), s.begin(), s.end());
  return o;
}
// A UTF-16 string of these code units.
inline Bytes utf16(const std::u16string& s) {
  Bytes o = marker(0x60, s.size());
  for (char16_t c : s) putBE(o, c, 2);
  return o;
}

}  // namespace hostile
