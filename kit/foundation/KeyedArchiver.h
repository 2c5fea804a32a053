#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Ref.h"

namespace kit {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that can be written into a keyed archive and made again from one (the platform's
// keyed-coding protocol). Decoding goes through a factory registered under the class name.
class Coding {
 public:
  virtual ~Coding() = default;
  // The name stored as "$classname".
  virtual std::string archiveClassName() const = 0;
  // The "$classes" chain: the class, its superclasses, ending with the root class.
  virtual std::vector<std::string> archiveClassChain() const { return {archiveClassName(), "NSObject"}; }
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// One value of a keyed archive: nothing, a number, a string, data, an array, a dictionary
// with string keys, or an object of a registered class. Accessors of the wrong kind give an
// empty or zero value, so decoded input can be read without checking every step.
class ArchiveValue {
 public:
  enum class Kind { Null, Bool, Integer, Real, String, Data, Array, Dictionary, Object };
  using DataBytes = std::vector<uint8_t>;
  using Array = std::vector<ArchiveValue>;
  using Dictionary = std::map<std::string, ArchiveValue>;

  ArchiveValue() = default;
  ArchiveValue(std::nullptr_t) {}
  ArchiveValue(bool v) : v_(v) {}
  ArchiveValue(int v) : v_(int64_t(v)) {}
  ArchiveValue(int64_t v) : v_(v) {}
  ArchiveValue(double v) : v_(v) {}
  ArchiveValue(const char* v) : v_(std::string(v ? v : "")) {}
  ArchiveValue(std::string v) : v_(std::move(v)) {}
  ArchiveValue(DataBytes v) : v_(std::move(v)) {}
  ArchiveValue(Array v) : v_(std::move(v)) {}
  ArchiveValue(Dictionary v) : v_(std::move(v)) {}
  template <class T, class = std::enable_if_t<std::is_base_of_v<Coding, T>>>
  ArchiveValue(const Ref<T>& object) {
    if (object) v_ = Ref<Coding>(object);
  }

  Kind kind() const { return Kind(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isNumber() const { return kind() == Kind::Bool || kind() == Kind::Integer || kind() == Kind::Real; }

  bool boolValue() const;       // numbers: non-zero
  int64_t integerValue() const;  // numbers; reals truncated toward zero, NaN and overflow give 0
  double doubleValue() const;    // numbers
  const std::string& string() const;
  const DataBytes& data() const;
  const Array& array() const;
  const Dictionary& dictionary() const;
  Ref<Coding> object() const;
  template <class T> Ref<T> objectAs() const { return std::dynamic_pointer_cast<T>(object()); }
  // The elements of an array that are objects of class T, in order; others are skipped.
  template <class T> std::vector<Ref<T>> objectsOfType() const {
    std::vector<Ref<T>> out;
    for (const auto& e : array()) {
      if (auto o = e.objectAs<T>()) out.push_back(std::move(o));
    }
    return out;
  }

  // Objects compare by identity, everything else by value.
  friend bool operator==(const ArchiveValue& a, const ArchiveValue& b) { return a.v_ == b.v_; }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, DataBytes, Array, Dictionary, Ref<Coding>> v_;
};

// Writes a keyed archive as a binary property list in the platform's layout: a dictionary
// with "$archiver" = "NSKeyedArchiver", "$version" = 100000, "$objects" (entry 0 is "$null")
// and "$top" whose keys refer to entries of "$objects" by UID. Strings, numbers and data sit in
// "$objects" as themselves; arrays, dictionaries and objects are dictionaries with a "$class"
// UID that refers to a {"$classname", "$classes"} entry.
//
// While an object's encodeWithCoder runs, the encode calls write that object's keys; outside
// of one they write keys of "$top".
class KeyedArchiver {
 public:
  KeyedArchiver();
  ~KeyedArchiver();
  KeyedArchiver(const KeyedArchiver&) = delete;
  KeyedArchiver& operator=(const KeyedArchiver&) = delete;

  static Bytes archivedDataWithRootObject(const ArchiveValue& root);
  // Written atomically; false when the file could not be written.
  static bool archiveRootObjectToFile(const ArchiveValue& root, const std::string& path);

  // Class names used for arrays and dictionaries ("NSArray"/"NSDictionary" by default).
  void setCollectionsMutable(bool mutableCollections) { mutableCollections_ = mutableCollections; }

  // A null value is stored as a reference to "$null".
  void encodeObject(const ArchiveValue& value, const std::string& key);
  void encodeString(const std::string& value, const std::string& key) { encodeObject(ArchiveValue(value), key); }
  void encodeData(const Bytes& value, const std::string& key) { encodeObject(ArchiveValue(value), key); }
  void encodeBool(bool value, const std::string& key);
  void encodeInt32(int32_t value, const std::string& key) { encodeInt64(value, key); }
  void encodeInt64(int64_t value, const std::string& key);
  void encodeInteger(int64_t value, const std::string& key) { encodeInt64(value, key); }
  void encodeDouble(double value, const std::string& key);

  // The archive so far, as a binary property list. Ends the encoding.
  Bytes finishEncoding();

  struct State;  // the encoder's tables (implementation only)

 private:
  std::unique_ptr<State> s_;
  bool mutableCollections_ = false;
};

// Reads keyed archives written by KeyedArchiver or by the platform. Every failure is a value:
// a file that is missing, empty, truncated, not a property list, not a keyed archive, with
// references out of range, cycles or wrong types decodes to null (or to a default for the
// key that is wrong), and decoding is bounded in depth and in the work it may cause. Time is
// linear in the archive: entries are found by index and each is decoded once, and the keys
// compared to find a value count against the work budget (an archive that runs over it reads
// as invalid).
//
// Strings come back exactly as stored, NUL and bytes that are not UTF-8 included; callers that
// use a string as a name check it themselves.
//
// While a registered class's factory runs, the decode calls read that object's keys; outside
// of one they read keys of "$top".
class KeyedUnarchiver {
 public:
  using Factory = std::function<Ref<Coding>(KeyedUnarchiver&)>;
  // Registers how to make objects stored under `className` (replaces an earlier one).
  static void registerClass(const std::string& className, Factory factory);
  static bool isClassRegistered(const std::string& className);

  // Archive files larger than this are refused unread (a layer list of 10,000 layers is under
  // 2 MB).
  static constexpr uint64_t kMaxArchiveFileSize = 16ull << 20;

  static ArchiveValue unarchiveObjectWithData(const Bytes& data);
  static ArchiveValue unarchiveObjectWithFile(const std::string& path);

  explicit KeyedUnarchiver(const Bytes& data);
  explicit KeyedUnarchiver(Bytes&& data);
  ~KeyedUnarchiver();
  KeyedUnarchiver(const KeyedUnarchiver&) = delete;
  KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

  // False when the data is not a readable keyed archive, or decoding ran over its limits.
  bool isValid() const;
  // Why the archive could not be read.
  const std::string& error() const;

  bool containsValueForKey(const std::string& key) const;
  ArchiveValue decodeObjectForKey(const std::string& key);
  std::string decodeStringForKey(const std::string& key);  // empty unless a string
  Bytes decodeDataForKey(const std::string& key);          // empty unless data
  bool decodeBoolForKey(const std::string& key);           // NO unless a number
  int32_t decodeInt32ForKey(const std::string& key);       // 0 unless a number that fits
  int64_t decodeInt64ForKey(const std::string& key);       // 0 unless a number that fits
  int64_t decodeIntegerForKey(const std::string& key) { return decodeInt64ForKey(key); }
  double decodeDoubleForKey(const std::string& key);       // 0 unless a number

  // The class name of the object whose keys are being read (empty at the top).
  const std::string& currentClassName() const;

  struct State;  // the decoder's tables (implementation only)

 private:
  std::unique_ptr<State> s_;
};

}  // namespace kit
