#pragma once
// Internal to kit/foundation: the binary property list format ("bplist00") read in place and
// written from a small value tree. Only the keyed archiver and the user defaults use it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit::detail {

// Reads a binary property list without copying it. The constructor checks the header, the
// trailer, the offset table, every object's extent and every reference once, in time linear in
// the file and without allocating in proportion to it; after that every accessor is O(1)
// (dictionary look-up is linear in that dictionary: callers that look up on behalf of outside
// input count the keys compared). Objects are numbered as in the file.
// Shared references are never expanded and reference cycles are harmless: nothing here
// recurses. The bytes must outlive the reader.
class PlistReader {
 public:
  enum class Type : uint8_t { Invalid, Null, Bool, Integer, Real, Date, Data, String, UID, Array, Set, Dict };
  using Ref = uint64_t;

  PlistReader(const uint8_t* data, size_t size);

  bool ok() const { return ok_; }
  // Why the list could not be read.
  const std::string& error() const { return error_; }
  Ref top() const { return top_; }
  uint64_t objectCount() const { return count_; }

  Type type(Ref object) const;
  bool boolValue(Ref object) const;
  // 1-, 2- and 4-byte integers are unsigned, 8-byte ones signed; of a 16-byte one the low
  // 64 bits.
  int64_t integerValue(Ref object) const;
  double realValue(Ref object) const;  // reals and dates
  // An ASCII-typed string as its bytes (which may be anything, NUL and bytes of 0x80 and up
  // included); a UTF-16 string as UTF-8, unpaired surrogates as U+FFFD, U+0000 kept.
  std::string stringValue(Ref object) const;
  bool stringEquals(Ref object, std::string_view text) const;
  std::pair<const uint8_t*, size_t> dataValue(Ref object) const;
  uint64_t uidValue(Ref object) const;

  // Elements of arrays and sets; entries of dictionaries.
  uint64_t count(Ref object) const;
  Ref element(Ref array, uint64_t index) const;
  Ref keyAt(Ref dict, uint64_t index) const;
  Ref valueAt(Ref dict, uint64_t index) const;
  // The value of the first entry whose key is the string `key`. Adds the number of keys
  // compared to `*keysCompared` when given.
  std::optional<Ref> lookup(Ref dict, std::string_view key, uint64_t* keysCompared = nullptr) const;

 private:
  struct Object {
    Type type = Type::Invalid;
    uint8_t low = 0;       // the marker's low nibble
    bool utf16 = false;    // a string of UTF-16 units rather than of bytes
    uint64_t payload = 0;  // offset of the first byte after the marker and count
    uint64_t count = 0;    // bytes, UTF-16 units or references
  };
  Object object(Ref ref) const;
  Ref refAt(uint64_t position) const;
  bool fail(const char* why);

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  unsigned offsetSize_ = 0, refSize_ = 0;
  uint64_t count_ = 0, top_ = 0, table_ = 0;
  bool ok_ = false;
  std::string error_;
};

// A value to write. Dictionaries keep their entries in the order given.
class PlistValue {
 public:
  enum class Type : uint8_t { Bool, Integer, Real, String, Data, UID, Array, Dict };

  static PlistValue boolean(bool v);
  static PlistValue integer(int64_t v);
  static PlistValue real(double v);
  static PlistValue string(std::string v);
  static PlistValue data(std::vector<uint8_t> v);
  static PlistValue uid(uint64_t v);
  static PlistValue array();
  static PlistValue dict();

  Type type() const { return type_; }
  // Appends to an array.
  void append(PlistValue v) { items_.push_back(std::move(v)); }
  // Sets a dictionary entry, replacing the value of an existing key in place.
  void set(const std::string& key, PlistValue v);

 private:
  friend class PlistWriter;
  Type type_ = Type::Bool;
  bool bool_ = false;
  int64_t integer_ = 0;
  uint64_t uid_ = 0;
  double real_ = 0;
  std::string bytes_;  // strings (UTF-8) and data
  std::vector<PlistValue> items_;
  std::vector<std::pair<std::string, PlistValue>> entries_;
};

// Serialises a tree as a binary property list. Equal strings, numbers and UIDs are written once.
// Strings that are not well-formed UTF-8 are written with their bad bytes replaced by U+FFFD,
// so that whatever is written reads back as text; ASCII strings (NUL included) are written as
// they are, everything else as UTF-16.
std::vector<uint8_t> writeBinaryPlist(const PlistValue& root);

// Checks the structure of a binary property list (see PlistReader). On failure returns false
// and says why in `why`.
bool validateBinaryPlist(const uint8_t* data, size_t size, std::string* why);

}  // namespace kit::detail
