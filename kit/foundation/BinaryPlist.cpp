/*
 * Decodes binary property list bytes in place and encodes a PlistValue tree into the same format.
 * On the reading side the constructor takes the layout from the trailer and runs object() over the
 * whole offset table; later accessors call object() again for their reference, so nothing decoded
 * is cached, and they give a neutral result (0, false, empty) when the type does not match. On the
 * writing side PlistWriter first numbers the tree into a flat object list, sharing equal leaves,
 * and only then emits bytes, because the width of a reference depends on the final number of
 * objects. All multi-byte numbers go through readBE and putBE, most significant byte first.
 */
#include "kit/foundation/BinaryPlist.h"

#include <cstring>
#include <unordered_map>

#include "kit/foundation/UTF8.h"

namespace kit::detail {
namespace {

constexpr size_t kHeader = 8, kTrailer = 32;

// The caller must have checked that n bytes are there. With n at most 8 nothing is shifted out:
// bytes 01 2C give (1 << 8) | 0x2C = 300.
uint64_t readBE(const uint8_t* p, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Keeps only the low n bytes of v, so the width has to come from bytesFor of v or of a larger
// value.
void putBE(std::vector<uint8_t>& out, uint64_t v, unsigned n) {
  for (unsigned i = n; i-- > 0;) out.push_back(uint8_t(v >> (8 * i)));
}

// 1, 2, 4 or 8: the fewest bytes that hold v.
unsigned bytesFor(uint64_t v) {
  if (v < (1ull << 8)) return 1;
  if (v < (1ull << 16)) return 2;
  if (v < (1ull << 32)) return 4;
  return 8;
}

// Expects a result of bytesFor. The format stores integer widths as a power of two, so 4 bytes
// become 2.
unsigned log2Of(unsigned n) { return n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3; }

}  // namespace

// ---- reading -------------------------------------------------------------------------------

bool PlistReader::fail(const char* why) {
  // Clearing ok_ also shuts the accessors off, since object() answers Invalid for everything from
  // then on.
  ok_ = false;
  error_ = why;
  return false;
}

PlistReader::PlistReader(const uint8_t* data, size_t size) : data_(data), size_(size) {
  // The smallest acceptable input is 8 + 1 + 32 = 41 bytes. The trailer pointer below depends on
  // this, as size - kTrailer would wrap around for anything shorter.
  if (!data || size < kHeader + 1 + kTrailer) {
    fail("too short for a binary property list");
    return;
  }
  if (std::memcmp(data, "bplist00", kHeader) != 0) {
    fail("not a binary property list");
    return;
  }
  const uint8_t* trailer = data + size - kTrailer;
  offsetSize_ = trailer[6];
  refSize_ = trailer[7];
  count_ = readBE(trailer + 8, 8);
  top_ = readBE(trailer + 16, 8);
  table_ = readBE(trailer + 24, 8);
  // Both widths are later passed to readBE, which fills a 64-bit value, and both are used as
  // divisors, so 0 and anything above 8 must be turned away here.
  if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
    fail("bad trailer sizes");
    return;
  }
  const uint64_t tableEnd = size - kTrailer;
  if (count_ == 0 || top_ >= count_) {
    fail("bad object count");
    return;
  }
  // Must come before the next check, whose subtraction would wrap if the table began after
  // tableEnd.
  if (table_ < kHeader || table_ >= tableEnd) {
    fail("bad offset table position");
    return;
  }
  // Dividing the room instead of multiplying the count keeps a huge count_ from overflowing. With
  // 10 bytes of room and 2-byte offsets, up to 5 objects pass.
  if (count_ > (tableEnd - table_) / offsetSize_) {
    fail("offset table runs past the end");
    return;
  }
  // Every object once: its extent, and every reference it holds.
  ok_ = true;
  // ok_ has to be true before this loop because object() refuses to decode otherwise; fail() takes
  // it back at the first bad object. Once the loop is through, accessors can follow stored
  // references without checking them again.
  for (uint64_t i = 0; i < count_; ++i) {
    const Object o = object(i);
    if (o.type == Type::Invalid) {
      fail("bad object");
      return;
    }
    if (o.type == Type::Array || o.type == Type::Set || o.type == Type::Dict) {
      // A dictionary's count is its number of entries, and each entry holds two references, one
      // for the key and one for the value.
      const uint64_t refs = o.type == Type::Dict ? 2 * o.count : o.count;
      for (uint64_t k = 0; k < refs; ++k) {
        if (refAt(o.payload + k * refSize_) >= count_) {
          fail("reference out of range");
          return;
        }
      }
    }
  }
}

// Decodes the marker at the object's offset and checks that its payload ends before the offset
// table. An unknown reference, a bad offset, an unsupported marker or an overlong payload all
// leave the type Invalid. References inside containers are not looked at here; the constructor
// does that.
PlistReader::Object PlistReader::object(Ref ref) const {
  Object o;
  if (!ok_ || ref >= count_) return o;
  const uint64_t off = readBE(data_ + table_ + ref * offsetSize_, offsetSize_);
  // Objects lie between the header and the offset table.
  const uint64_t bound = table_;
  if (off < kHeader || off >= bound) return o;
  const uint8_t marker = data_[off];
  const unsigned kind = marker >> 4, low = marker & 0xF;
  uint64_t pos = off + 1;
  // Cannot wrap: off is below bound, so pos is at most bound and avail may be 0 for an object of a
  // single byte.
  uint64_t avail = bound - pos;
  o.low = uint8_t(low);
  // The length of strings, data and containers: in the low nibble, or in an integer after it.
  auto readCount = [&](uint64_t& count) -> bool {
    // A nibble of 0 to 14 is the count itself; 0xF says that an integer object with the count
    // follows. Bytes 5F 10 14 describe a string of 20 bytes, and pos and avail then move past the
    // two extra bytes so that payload starts at the text.
    if (low != 0xF) {
      count = low;
      return true;
    }
    if (avail < 1) return false;
    const uint8_t m = data_[pos];
    // Only integer markers of 1, 2, 4 or 8 bytes are taken as a count, which keeps it within 64
    // bits.
    if ((m >> 4) != 0x1 || (m & 0xF) > 3) return false;
    const unsigned n = 1u << (m & 0xF);
    if (avail - 1 < n) return false;
    count = readBE(data_ + pos + 1, n);
    pos += 1 + n;
    avail -= 1 + n;
    return true;
  };
  uint64_t count = 0;
  Type type = Type::Invalid;
  switch (kind) {
    case 0x0:
      if (low == 0x0 || low == 0xF) type = Type::Null;
      else if (low == 0x8 || low == 0x9) type = Type::Bool;
      break;
    case 0x1:
      // The low nibble is the exponent of the width: 0 is 1 byte and 4 is 16 bytes.
      if (low <= 4 && avail >= (1u << low)) type = Type::Integer;
      break;
    case 0x2:
      if ((low == 2 || low == 3) && avail >= (1u << low)) type = Type::Real;
      break;
    case 0x3:
      if (low == 3 && avail >= 8) type = Type::Date;
      break;
    case 0x4:
    case 0x5:
      if (readCount(count) && count <= avail) type = kind == 0x4 ? Type::Data : Type::String;
      break;
    case 0x6:
      // The count is in 2-byte units, so the room is halved rather than the count doubled, which
      // could overflow.
      if (readCount(count) && count <= avail / 2) type = Type::String;
      o.utf16 = true;
      break;
    case 0x8:
      // The nibble holds the width less one, unlike the exponent used for integers: 0 means 1 byte
      // and 7 means 8.
      if (low <= 7 && avail >= low + 1u) type = Type::UID;
      break;
    case 0xA:
    case 0xC:
      if (readCount(count) && count <= avail / refSize_) type = kind == 0xA ? Type::Array : Type::Set;
      break;
    case 0xD:
      // Room is needed for count keys and count values, hence the second division.
      if (readCount(count) && count <= avail / refSize_ / 2) type = Type::Dict;
      break;
    default:
      break;
  }
  o.type = type;
  o.payload = pos;
  o.count = count;
  return o;
}

// Does no bounds check: the position must lie inside a container payload that object() has
// accepted.
PlistReader::Ref PlistReader::refAt(uint64_t position) const { return readBE(data_ + position, refSize_); }

PlistReader::Type PlistReader::type(Ref ref) const { return object(ref).type; }

bool PlistReader::boolValue(Ref ref) const {
  const Object o = object(ref);
  return o.type == Type::Bool && o.low == 0x9;
}

int64_t PlistReader::integerValue(Ref ref) const {
  const Object o = object(ref);
  if (o.type != Type::Integer) return 0;
  const unsigned n = 1u << o.low;
  if (n == 16) return int64_t(readBE(data_ + o.payload + 8, 8));
  return int64_t(readBE(data_ + o.payload, n));  // 8 bytes: the two's complement bit pattern
}

double PlistReader::realValue(Ref ref) const {
  const Object o = object(ref);
  if (o.type != Type::Real && o.type != Type::Date) return 0;
  // Only a 4-byte real gets here with 2, as object() accepts dates with a low nibble of 3 alone.
  if (o.low == 2) {
    const uint32_t bits = uint32_t(readBE(data_ + o.payload, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  const uint64_t bits = readBE(data_ + o.payload, 8);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

std::string PlistReader::stringValue(Ref ref) const {
  const Object o = object(ref);
  if (o.type != Type::String) return {};
  const uint8_t* p = data_ + o.payload;
  if (!o.utf16) return std::string(reinterpret_cast<const char*>(p), size_t(o.count));
  std::string out;
  out.reserve(size_t(o.count));
  for (uint64_t i = 0; i < o.count; ++i) {
    char32_t u = char32_t(readBE(p + 2 * i, 2));
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < o.count) {
      const char32_t v = char32_t(readBE(p + 2 * (i + 1), 2));
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // Each surrogate carries 10 bits of the code point above 0x10000. D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600, and the extra step of i skips the second unit.
        u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
        ++i;
      }
    }
    appendUTF8(out, u);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

bool PlistReader::stringEquals(Ref ref, std::string_view text) const {
  const Object o = object(ref);
  if (o.type != Type::String) return false;
  if (!o.utf16) {
    return o.count == text.size() && std::memcmp(data_ + o.payload, text.data(), text.size()) == 0;
  }
  // Never more UTF-16 units than UTF-8 bytes for the same text: longer keys cannot match, so
  // only short ones are decoded.
  if (o.count > text.size()) return false;
  return stringValue(ref) == text;
}

std::pair<const uint8_t*, size_t> PlistReader::dataValue(Ref ref) const {
  const Object o = object(ref);
  if (o.type != Type::Data) return {nullptr, 0};
  return {data_ + o.payload, size_t(o.count)};
}

uint64_t PlistReader::uidValue(Ref ref) const {
  const Object o = object(ref);
  return o.type == Type::UID ? readBE(data_ + o.payload, o.low + 1u) : 0;
}

uint64_t PlistReader::count(Ref ref) const {
  const Object o = object(ref);
  return o.type == Type::Array || o.type == Type::Set || o.type == Type::Dict ? o.count : 0;
}

PlistReader::Ref PlistReader::element(Ref ref, uint64_t index) const {
  const Object o = object(ref);
  // count_ is one past the last valid reference, so the result for a wrong type or index can be
  // handed to any other accessor, which then treats it as Invalid.
  if ((o.type != Type::Array && o.type != Type::Set) || index >= o.count) return count_;
  return refAt(o.payload + index * refSize_);
}

PlistReader::Ref PlistReader::keyAt(Ref ref, uint64_t index) const {
  const Object o = object(ref);
  if (o.type != Type::Dict || index >= o.count) return count_;
  return refAt(o.payload + index * refSize_);
}

PlistReader::Ref PlistReader::valueAt(Ref ref, uint64_t index) const {
  const Object o = object(ref);
  if (o.type != Type::Dict || index >= o.count) return count_;
  // All keys are stored before all values. In a dictionary of 3 entries the value for index 1 is
  // in slot 3 + 1 = 4.
  return refAt(o.payload + (o.count + index) * refSize_);
}

std::optional<PlistReader::Ref> PlistReader::lookup(Ref ref, std::string_view key, uint64_t* keysCompared) const {
  const Object o = object(ref);
  if (o.type != Type::Dict) return std::nullopt;
  for (uint64_t i = 0; i < o.count; ++i) {
    if (stringEquals(refAt(o.payload + i * refSize_), key)) {
      // Added rather than assigned, so one counter can run over several look-ups. A match at index
      // 2 adds 3, a miss adds the whole count.
      if (keysCompared) *keysCompared += i + 1;
      return refAt(o.payload + (o.count + i) * refSize_);
    }
  }
  if (keysCompared) *keysCompared += o.count;
  return std::nullopt;
}

bool validateBinaryPlist(const uint8_t* data, size_t size, std::string* why) {
  PlistReader reader(data, size);
  if (!reader.ok() && why) *why = reader.error();
  return reader.ok();
}

// ---- writing -------------------------------------------------------------------------------

PlistValue PlistValue::boolean(bool v) {
  PlistValue p;
  p.type_ = Type::Bool;
  p.bool_ = v;
  return p;
}
PlistValue PlistValue::integer(int64_t v) {
  PlistValue p;
  p.type_ = Type::Integer;
  p.integer_ = v;
  return p;
}
PlistValue PlistValue::real(double v) {
  PlistValue p;
  p.type_ = Type::Real;
  p.real_ = v;
  return p;
}
PlistValue PlistValue::string(std::string v) {
  PlistValue p;
  p.type_ = Type::String;
  p.bytes_ = std::move(v);
  return p;
}
PlistValue PlistValue::data(std::vector<uint8_t> v) {
  PlistValue p;
  p.type_ = Type::Data;
  // Data shares bytes_ with strings; type_ alone tells the writer which marker to use.
  p.bytes_.assign(v.begin(), v.end());
  return p;
}
PlistValue PlistValue::uid(uint64_t v) {
  PlistValue p;
  p.type_ = Type::UID;
  p.uid_ = v;
  return p;
}
PlistValue PlistValue::array() {
  PlistValue p;
  p.type_ = Type::Array;
  return p;
}
PlistValue PlistValue::dict() {
  PlistValue p;
  p.type_ = Type::Dict;
  return p;
}

void PlistValue::set(const std::string& key, PlistValue v) {
  // A linear search, which keeps entries in insertion order and keys unique. The cost of building
  // a dictionary therefore grows with the square of its size.
  for (auto& e : entries_) {
    if (e.first == key) {
      e.second = std::move(v);
      return;
    }
  }
  entries_.emplace_back(key, std::move(v));
}

// Good for one write() per instance: objects_ and leaves_ are not emptied, and the root gets
// number 0 only when the list starts out empty.
class PlistWriter {
 public:
  std::vector<uint8_t> write(const PlistValue& root) {
    add(root);
    // Sized for the highest index, not the count: 256 objects still fit 1-byte references, and 257
    // need 2.
    const unsigned refSize = bytesFor(objects_.size() - 1);
    std::vector<uint8_t> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    offsets.reserve(objects_.size());
    for (const Entry& e : objects_) {
      offsets.push_back(out.size());
      // The marker test is what tells an empty container from a leaf, since both have no
      // references and a container's leaf pointer is null.
      if (e.refs.empty() && e.containerMarker == 0) {
        out.insert(out.end(), e.leaf->begin(), e.leaf->end());
        continue;
      }
      const uint64_t n = e.containerMarker == 0xD0 ? e.refs.size() / 2 : e.refs.size();
      putCount(out, e.containerMarker, n);
      for (uint64_t r : e.refs) putBE(out, r, refSize);
    }
    const uint64_t table = out.size();
    // Offsets only grow as objects are appended, so the last one is the largest and decides the
    // width for all.
    const unsigned offsetSize = bytesFor(offsets.empty() ? 0 : offsets.back());
    for (uint64_t off : offsets) putBE(out, off, offsetSize);
    // The trailer must come to exactly 32 bytes: 6 zeros, the two widths at positions 6 and 7,
    // where the reader expects them, and three 8-byte numbers.
    for (int i = 0; i < 6; ++i) out.push_back(0);
    out.push_back(uint8_t(offsetSize));
    out.push_back(uint8_t(refSize));
    putBE(out, objects_.size(), 8);
    putBE(out, 0, 8);  // the root is written first
    putBE(out, table, 8);
    return out;
  }

 private:
  struct Entry {
    const std::string* leaf = nullptr;  // encoded bytes of a leaf, owned by leaves_
    uint8_t containerMarker = 0;        // 0xA0 array, 0xD0 dictionary
    std::vector<uint64_t> refs;         // dictionaries: keys, then values
  };

  static void putCount(std::vector<uint8_t>& out, uint8_t marker, uint64_t n) {
    // 15 itself cannot go in the nibble because 0xF marks a separate count. For an array, 14 gives
    // AE, while 20 gives AF 10 14.
    if (n < 15) {
      out.push_back(uint8_t(marker | n));
      return;
    }
    out.push_back(uint8_t(marker | 0xF));
    const unsigned size = bytesFor(n);
    out.push_back(uint8_t(0x10 | log2Of(size)));
    putBE(out, n, size);
  }

  static std::string encodeString(const std::string& text) {
    std::vector<uint8_t> out;
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) {
      putCount(out, 0x50, text.size());
      out.insert(out.end(), text.begin(), text.end());
    } else {
      // Repair comes before counting, so the unit count written matches the text that is really
      // stored.
      const std::string clean = sanitizedUTF8(text);
      std::vector<uint16_t> units;
      units.reserve(clean.size());
      // There is no step in the loop header because nextUTF8 moves pos past the character it
      // returns.
      for (size_t pos = 0; pos < clean.size();) {
        const char32_t c = nextUTF8(clean, pos);
        if (c >= 0x10000) {
          // The reverse of stringValue's pairing: 0x1F600 less 0x10000 is 0xF600, whose upper bits
          // give D83D and lower ten bits DE00.
          units.push_back(uint16_t(0xD800 + ((c - 0x10000) >> 10)));
          units.push_back(uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
          units.push_back(uint16_t(c));
        }
      }
      putCount(out, 0x60, units.size());
      for (uint16_t u : units) putBE(out, u, 2);
    }
    return std::string(out.begin(), out.end());
  }

  static std::string encodeLeaf(const PlistValue& v) {
    std::vector<uint8_t> out;
    switch (v.type_) {
      case PlistValue::Type::Bool:
        out.push_back(v.bool_ ? 0x09 : 0x08);
        break;
      case PlistValue::Type::Integer: {
        // Non-negative values in the fewest bytes (1, 2 and 4 are unsigned); negative ones in
        // 8 bytes, which readers take as signed.
        const unsigned size = v.integer_ < 0 ? 8 : bytesFor(uint64_t(v.integer_));
        out.push_back(uint8_t(0x10 | log2Of(size)));
        putBE(out, uint64_t(v.integer_), size);
        break;
      }
      case PlistValue::Type::Real: {
        uint64_t bits;
        std::memcpy(&bits, &v.real_, 8);
        out.push_back(0x23);
        putBE(out, bits, 8);
        break;
      }
      case PlistValue::Type::String:
        return encodeString(v.bytes_);
      case PlistValue::Type::Data:
        putCount(out, 0x40, v.bytes_.size());
        out.insert(out.end(), v.bytes_.begin(), v.bytes_.end());
        break;
      case PlistValue::Type::UID: {
        const unsigned size = bytesFor(v.uid_);
        out.push_back(uint8_t(0x80 | (size - 1)));
        putBE(out, v.uid_, size);
        break;
      }
      // Arrays and dictionaries do not arrive here, as add() handles them before it calls
      // encodeLeaf.
      default:
        break;
    }
    return std::string(out.begin(), out.end());
  }

  uint64_t addLeaf(std::string encoded) {
    // The key is the full encoding, marker included, so values of different types stay apart even
    // when their payload bytes agree. The number offered is the index the new entry is about to
    // take, so the push below must follow directly.
    auto [it, inserted] = leaves_.emplace(std::move(encoded), objects_.size());
    if (!inserted) return it->second;
    Entry e;
    // Map elements keep their address when the table rehashes, so this pointer stays valid while
    // leaves_ grows.
    e.leaf = &it->first;
    objects_.push_back(std::move(e));
    return it->second;
  }

  // Containers are numbered before their contents, so the root is object 0.
  uint64_t add(const PlistValue& v) {
    if (v.type_ == PlistValue::Type::Array) {
      const uint64_t index = objects_.size();
      // The slot is reserved before descending, and is reached by index afterwards, because the
      // recursive calls append to objects_ and may move its storage.
      objects_.emplace_back();
      objects_[index].containerMarker = 0xA0;
      std::vector<uint64_t> refs;
      refs.reserve(v.items_.size());
      for (const auto& item : v.items_) refs.push_back(add(item));
      objects_[index].refs = std::move(refs);
      return index;
    }
    if (v.type_ == PlistValue::Type::Dict) {
      const uint64_t index = objects_.size();
      objects_.emplace_back();
      objects_[index].containerMarker = 0xD0;
      std::vector<uint64_t> keys, values;
      keys.reserve(v.entries_.size());
      values.reserve(v.entries_.size());
      for (const auto& [key, value] : v.entries_) {
        // Keys are encoded just like string values, so a key and an equal string elsewhere in the
        // tree share one object.
        keys.push_back(addLeaf(encodeString(key)));
        values.push_back(add(value));
      }
      // Joins the two lists into the keys-then-values order that lookup() and valueAt() rely on.
      keys.insert(keys.end(), values.begin(), values.end());
      objects_[index].refs = std::move(keys);
      return index;
    }
    return addLeaf(encodeLeaf(v));
  }

  std::vector<Entry> objects_;
  std::unordered_map<std::string, uint64_t> leaves_;
};

std::vector<uint8_t> writeBinaryPlist(const PlistValue& root) { return PlistWriter().write(root); }

}  // namespace kit::detail
