/*
 * Turns trees of ArchiveValue into a binary property list and back. Encoding walks a value depth
 * first, appends its pieces to one flat "$objects" table and links them by index, the UID;
 * decoding follows UIDs from "$top" and keeps each entry it has built for later references.
 * Objects take part through callbacks, encodeWithCoder one way and registered factories the other,
 * which call back into the same coder. State::current tells those calls which dictionary they work
 * on, so it is switched before a callback and put back after it. The decoder also carries one work
 * budget across nested calls: once it is spent the archive turns invalid for good, and later
 * decode calls give empty or zero values. An archiver can be finished only once.
 */
#include "kit/foundation/KeyedArchiver.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "kit/foundation/BinaryPlist.h"

namespace kit {
namespace {

// The accessors return references, so a value of the wrong kind needs something to refer to that
// outlives the call. These shared constants are what it gets.
const std::string kEmptyString;
const ArchiveValue::DataBytes kEmptyData;
const ArchiveValue::Array kEmptyArray;
const ArchiveValue::Dictionary kEmptyDictionary;

// Keys of an object that begin with "$" get one more "$", so they never collide with the
// archive's own "$class".
std::string escapeKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }

// The upper bound is strict because 2^63 is exact as a double while the largest int64_t, 2^63 - 1,
// is not and would round up to it. Converting a double outside this range to int64_t is undefined
// behaviour, so callers test before they cast.
bool fitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

}  // namespace

// ---- ArchiveValue ----

bool ArchiveValue::boolValue() const {
  // kind() is the index of the variant's active alternative, so the order of Kind must match the
  // order of the variant's types; std::get relies on that here. A real of 0.5 is true although
  // integerValue() gives 0 for it, and NaN is true as well, since it compares unequal to zero.
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_);
    case Kind::Integer: return std::get<int64_t>(v_) != 0;
    case Kind::Real: return std::get<double>(v_) != 0;
    default: return false;
  }
}

int64_t ArchiveValue::integerValue() const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(v_);
    case Kind::Real: {
      double d = std::get<double>(v_);
      return fitsInt64(d) ? int64_t(d) : 0;  // NaN fails the range test too
    }
    default: return 0;
  }
}

double ArchiveValue::doubleValue() const {
  switch (kind()) {
    case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
    // Beyond 2^53 in magnitude not every integer has a double of its own: 9007199254740993 comes
    // out as 9007199254740992.
    case Kind::Integer: return double(std::get<int64_t>(v_));
    case Kind::Real: return std::get<double>(v_);
    default: return 0;
  }
}

// The reference points into this value, or at the shared empty string, so it must not be kept
// after the value is changed or destroyed. The same goes for data(), array() and dictionary().
const std::string& ArchiveValue::string() const {
  auto p = std::get_if<std::string>(&v_);
  return p ? *p : kEmptyString;
}
const ArchiveValue::DataBytes& ArchiveValue::data() const {
  auto p = std::get_if<DataBytes>(&v_);
  return p ? *p : kEmptyData;
}
const ArchiveValue::Array& ArchiveValue::array() const {
  auto p = std::get_if<Array>(&v_);
  return p ? *p : kEmptyArray;
}
const ArchiveValue::Dictionary& ArchiveValue::dictionary() const {
  auto p = std::get_if<Dictionary>(&v_);
  return p ? *p : kEmptyDictionary;
}
Ref<Coding> ArchiveValue::object() const {
  auto p = std::get_if<Ref<Coding>>(&v_);
  return p ? *p : nullptr;
}

// ---- KeyedArchiver ----

using detail::PlistValue;

// The tables shared by the whole recursive encoding. A UID is a position in objects, so entries
// are only appended and never reordered or removed until the archive is written.
struct KeyedArchiver::State {
  std::vector<PlistValue> objects;  // "$objects"; a container's entry is filled in once complete
  // Text to UID, so equal strings share one entry, whether they are values or dictionary keys.
  std::map<std::string, uint64_t> strings;
  std::map<std::string, uint64_t> classes;
  std::map<const Coding*, uint64_t> encoded;
  PlistValue top = PlistValue::dict();
  // It points into this same State, so copying or moving a State would leave it aimed at the old
  // one.
  PlistValue* current = &top;  // dictionary that encode calls write into
  bool finished = false;

  // Takes position 0 for nil, which is why encodeValue can answer 0 for a null value and real
  // entries start at 1.
  State() { objects.push_back(PlistValue::string("$null")); }

  // Appending may move the whole vector, so callers hold on to the returned UID and not to a
  // reference to the entry.
  uint64_t add(PlistValue node) {
    objects.push_back(std::move(node));
    return objects.size() - 1;
  }

  // Class entries are found by name alone: the chain given at the first use is the one stored, and
  // a different chain passed later under the same name is ignored.
  uint64_t classUID(const std::string& name, const std::vector<std::string>& chain) {
    auto it = classes.find(name);
    if (it != classes.end()) return it->second;
    PlistValue entry = PlistValue::dict();
    entry.set("$classname", PlistValue::string(name));
    PlistValue list = PlistValue::array();
    for (const auto& c : chain) list.append(PlistValue::string(c));
    entry.set("$classes", std::move(list));
    uint64_t uid = add(std::move(entry));
    classes[name] = uid;
    return uid;
  }
};

KeyedArchiver::KeyedArchiver() : s_(std::make_unique<State>()) {}
KeyedArchiver::~KeyedArchiver() = default;

namespace {

// Adds a value to "$objects" (containers and objects with their contents) and gives its UID.
uint64_t encodeValue(KeyedArchiver& coder, KeyedArchiver::State& s, bool mutableCollections,
                     const ArchiveValue& value) {
  using Kind = ArchiveValue::Kind;
  // Only strings, objects and class entries are shared. Equal numbers, data, arrays and
  // dictionaries get a new entry each time they occur.
  switch (value.kind()) {
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return s.add(PlistValue::boolean(value.boolValue()));
    case Kind::Integer:
      return s.add(PlistValue::integer(value.integerValue()));
    case Kind::Real:
      return s.add(PlistValue::real(value.doubleValue()));
    case Kind::String: {
      auto it = s.strings.find(value.string());
      if (it != s.strings.end()) return it->second;
      uint64_t uid = s.add(PlistValue::string(value.string()));
      s.strings[value.string()] = uid;
      return uid;
    }
    case Kind::Data:
      return s.add(PlistValue::data(value.data()));
    case Kind::Array: {
      // Reserves the array's UID before its elements are added, and the finished entry replaces
      // the placeholder below. For a root array holding "a" twice, the table becomes 0 "$null", 1
      // the array, 2 "a", 3 the NSArray class, and "NS.objects" holds the UIDs 2 and 2.
      uint64_t uid = s.add(PlistValue::string("$null"));
      PlistValue refs = PlistValue::array();
      for (const auto& e : value.array()) refs.append(PlistValue::uid(encodeValue(coder, s, mutableCollections, e)));
      PlistValue entry = PlistValue::dict();
      entry.set("NS.objects", std::move(refs));
      entry.set("$class", PlistValue::uid(mutableCollections
                                              ? s.classUID("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})
                                              : s.classUID("NSArray", {"NSArray", "NSObject"})));
      s.objects[uid] = std::move(entry);
      return uid;
    }
    case Kind::Dictionary: {
      uint64_t uid = s.add(PlistValue::string("$null"));
      PlistValue keys = PlistValue::array();
      PlistValue objects = PlistValue::array();
      // The two lists run in parallel: position i of "NS.keys" belongs to position i of
      // "NS.objects". The map hands out its keys sorted, so the order does not depend on how the
      // dictionary was filled.
      for (const auto& [k, v] : value.dictionary()) {
        keys.append(PlistValue::uid(encodeValue(coder, s, mutableCollections, ArchiveValue(k))));
        objects.append(PlistValue::uid(encodeValue(coder, s, mutableCollections, v)));
      }
      PlistValue entry = PlistValue::dict();
      entry.set("NS.keys", std::move(keys));
      entry.set("NS.objects", std::move(objects));
      entry.set("$class", PlistValue::uid(mutableCollections
                                              ? s.classUID("NSMutableDictionary",
                                                           {"NSMutableDictionary", "NSDictionary", "NSObject"})
                                              : s.classUID("NSDictionary", {"NSDictionary", "NSObject"})));
      s.objects[uid] = std::move(entry);
      return uid;
    }
    case Kind::Object: {
      Ref<Coding> object = value.object();
      // The same object written twice is one entry; this also ends object cycles.
      auto it = s.encoded.find(object.get());
      if (it != s.encoded.end()) return it->second;
      uint64_t uid = s.add(PlistValue::string("$null"));
      // Must come before encodeWithCoder. A child that points back at this object then finds the
      // reserved UID and stores it; otherwise the two would encode each other without end.
      s.encoded[object.get()] = uid;
      PlistValue entry = PlistValue::dict();
      // The entry is built in a local because adding the children may reallocate objects. Nested
      // objects make the same switch one level deeper, each keeping its outer pointer on the call
      // stack.
      PlistValue* outer = s.current;
      s.current = &entry;
      object->encodeWithCoder(coder);
      s.current = outer;
      // Set after the object has written its keys. A key the object itself names "$class" was
      // stored as "$$class", so neither overwrites the other.
      entry.set("$class", PlistValue::uid(s.classUID(object->archiveClassName(), object->archiveClassChain())));
      s.objects[uid] = std::move(entry);
      return uid;
    }
  }
  return 0;
}

}  // namespace

void KeyedArchiver::encodeObject(const ArchiveValue& value, const std::string& key) {
  if (s_->finished) return;
  uint64_t uid = encodeValue(*this, *s_, mutableCollections_, value);
  s_->current->set(escapeKey(key), PlistValue::uid(uid));
}

// Written straight into the current dictionary, not through "$objects", as are encodeInt64 and
// encodeDouble. The number decoders look only there: a number written with encodeObject is stored
// behind a UID, so it comes back through decodeObjectForKey, while decodeInt64ForKey gives 0 for
// it.
void KeyedArchiver::encodeBool(bool value, const std::string& key) {
  if (s_->finished) return;
  s_->current->set(escapeKey(key), PlistValue::boolean(value));
}

void KeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
  if (s_->finished) return;
  s_->current->set(escapeKey(key), PlistValue::integer(value));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
  if (s_->finished) return;
  s_->current->set(escapeKey(key), PlistValue::real(value));
}

Bytes KeyedArchiver::finishEncoding() {
  // A second call has nothing left to write, as the tables were moved out by the first, and gives
  // empty bytes. The flag also turns later encode calls into no-ops.
  if (s_->finished) return {};
  s_->finished = true;
  PlistValue root = PlistValue::dict();
  root.set("$version", PlistValue::integer(100000));
  root.set("$archiver", PlistValue::string("NSKeyedArchiver"));
  root.set("$top", std::move(s_->top));
  PlistValue objects = PlistValue::array();
  // The order must stay as it is, because the UIDs already stored in the entries are positions in
  // this list.
  for (PlistValue& o : s_->objects) objects.append(std::move(o));
  s_->objects.clear();
  root.set("$objects", std::move(objects));
  return detail::writeBinaryPlist(root);
}

// The key "root" is the one the unarchiveObjectWith... functions read back, so the two sides must
// change together.
Bytes KeyedArchiver::archivedDataWithRootObject(const ArchiveValue& root) {
  KeyedArchiver archiver;
  archiver.encodeObject(root, "root");
  return archiver.finishEncoding();
}

bool KeyedArchiver::archiveRootObjectToFile(const ArchiveValue& root, const std::string& path) {
  Bytes data = archivedDataWithRootObject(root);
  if (data.empty()) return false;
  return FileManager::defaultManager().writeAtomically(path, data).ok();
}

// ---- KeyedUnarchiver ----

namespace {

using detail::PlistReader;
using PlistType = PlistReader::Type;

// Guards the map below, so registry() is to be called with it held. The map is a static inside a
// function so that a class registered during program start-up, before this file's other globals
// are set up, still finds it constructed.
std::mutex gRegistryMutex;
std::map<std::string, KeyedUnarchiver::Factory>& registry() {
  static std::map<std::string, KeyedUnarchiver::Factory> classes;
  return classes;
}

// Bounds on the work one archive may cause: every element, key and value visited costs a
// unit, copies of strings and data one more per 64 bytes, keys compared while looking a value
// up one per 4 (a dictionary of many keys that many objects share would otherwise make the
// decode quadratic), and every further use of a decoded collection what building it cost.
// Entries nest at most kMaxDepth deep.
constexpr uint64_t kMaxUnits = 1u << 20;
constexpr uint64_t kBytesPerUnit = 64;
constexpr uint64_t kKeysPerUnit = 4;
constexpr int kMaxDepth = 128;

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

// Everything a decode shares across nested calls. A factory that calls back into the unarchiver
// gets a new Decoder over this same State, so the budget, the depth and the finished entries carry
// on instead of starting afresh.
struct KeyedUnarchiver::State {
  Bytes bytes;
  std::optional<PlistReader> reader;
  PlistReader::Ref objects = 0;  // the "$objects" array
  uint64_t count = 0;
  PlistReader::Ref current = 0;  // the dictionary the decode calls read from
  std::string currentClass;
  std::string error;
  bool valid = false;
  uint64_t units = 0;
  int depth = 0;

  // Open marks an entry whose build is still running further up the call stack; meeting it again
  // means the archive refers back to itself.
  enum class Slot : uint8_t { Open, Done };
  struct Entry {
    Slot slot = Slot::Open;
    ArchiveValue value;
    uint64_t cost = 0;
  };
  std::unordered_map<uint64_t, Entry> entries;       // by UID, only those decoded
  std::unordered_map<uint64_t, std::string> classNames;  // by the UID of the class entry

  uint64_t keysCompared = 0;  // not yet charged

  // Answers whether decoding may go on, so it is also false when the archive was already invalid.
  // Exactly 1,048,576 units still pass and one more fails. Only the first overrun sets the error,
  // and nothing sets valid again.
  bool charge(uint64_t n) {
    units += n;
    if (units > kMaxUnits) {
      if (valid) error = "archive expands to too many values";
      valid = false;
    }
    return valid;
  }

  // The value under `key` of the dictionary `dict`, with the keys compared charged.
  std::optional<PlistReader::Ref> lookup(PlistReader::Ref dict, std::string_view key) {
    if (!valid) return std::nullopt;
    auto found = reader->lookup(dict, key, &keysCompared);
    // The remainder is carried over, so that many short lookups cannot go uncharged. With 3
    // comparisons left over and 6 more made, 9 / 4 charges 2 units and leaves 1 for the next
    // lookup.
    const uint64_t units = keysCompared / kKeysPerUnit;
    keysCompared %= kKeysPerUnit;
    if (!charge(units)) return std::nullopt;
    return found;
  }
};

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  registry()[className] = std::move(factory);
}

bool KeyedUnarchiver::isClassRegistered(const std::string& className) {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  return registry().count(className) != 0;
}

// Copies the bytes and hands the copy to the other constructor, so the caller's buffer need not
// outlive the unarchiver.
KeyedUnarchiver::KeyedUnarchiver(const Bytes& data) : KeyedUnarchiver(Bytes(data)) {}

KeyedUnarchiver::KeyedUnarchiver(Bytes&& data) : s_(std::make_unique<State>()) {
  s_->bytes = std::move(data);
  s_->reader.emplace(s_->bytes.data(), s_->bytes.size());
  const PlistReader& r = *s_->reader;
  // Each early return leaves valid false, its initial value, with the reason in error. The
  // positions used by the decode calls are set only once both "$objects" and "$top" have the right
  // type.
  if (!r.ok()) {
    s_->error = r.error();
    return;
  }
  const auto objects = r.lookup(r.top(), "$objects");
  const auto top = r.lookup(r.top(), "$top");
  if (!objects || r.type(*objects) != PlistType::Array || !top || r.type(*top) != PlistType::Dict) {
    s_->error = "not a keyed archive";
    return;
  }
  s_->objects = *objects;
  s_->count = r.count(*objects);
  s_->current = *top;
  s_->valid = true;
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

bool KeyedUnarchiver::isValid() const { return s_->valid; }
const std::string& KeyedUnarchiver::error() const { return s_->error; }
const std::string& KeyedUnarchiver::currentClassName() const { return s_->currentClass; }

namespace {

// Does the recursive work of one decode call: reference() takes what stands under a key, entry()
// resolves a UID with caching and limits, and build() makes the value, calling reference() again
// for its contents. It holds only references, so it may come and go with each call.
struct Decoder {
  KeyedUnarchiver& owner;
  KeyedUnarchiver::State& s;
  const PlistReader& r;

  Decoder(KeyedUnarchiver& o, KeyedUnarchiver::State& st) : owner(o), s(st), r(*st.reader) {}

  // Rounds down: 63 bytes cost nothing extra, 64 cost 1 and 1,000 cost 15. Small values are still
  // paid for by the unit charged for each visit.
  static uint64_t sizeCost(size_t bytes) { return bytes / kBytesPerUnit; }

  // A plain value stored in place (a string, number or data); null for anything else.
  ArchiveValue scalar(PlistReader::Ref node) {
    switch (r.type(node)) {
      case PlistType::Bool:
        return ArchiveValue(r.boolValue(node));
      case PlistType::Integer:
        return ArchiveValue(r.integerValue(node));
      case PlistType::Real:
        return ArchiveValue(r.realValue(node));
      case PlistType::String: {
        std::string text = r.stringValue(node);
        if (!s.charge(sizeCost(text.size()))) return {};
        return ArchiveValue(std::move(text));
      }
      case PlistType::Data: {
        auto [p, n] = r.dataValue(node);
        // Charged before the bytes are copied, so data that goes over the budget is never
        // duplicated.
        if (!s.charge(sizeCost(n))) return {};
        return ArchiveValue(ArchiveValue::DataBytes(p, p + n));
      }
      default:
        return {};
    }
  }

  bool uidOf(std::optional<PlistReader::Ref> node, uint64_t& uid) const {
    if (!node || r.type(*node) != PlistType::UID) return false;
    uid = r.uidValue(*node);
    return true;
  }

  // The "$classname" of an entry's "$class", or empty. Read once per class entry.
  std::string className(PlistReader::Ref entry) {
    uint64_t uid = 0;
    // UID 0 is nil and cannot name a class. An empty result makes build() give null for the entry.
    if (!uidOf(s.lookup(entry, "$class"), uid) || uid == 0 || uid >= s.count) return {};
    auto cached = s.classNames.find(uid);
    if (cached != s.classNames.end()) return cached->second;
    std::string name;
    const PlistReader::Ref cls = r.element(s.objects, uid);
    if (r.type(cls) == PlistType::Dict) {
      auto n = s.lookup(cls, "$classname");
      if (n && r.type(*n) == PlistType::String) name = r.stringValue(*n);
    }
    // The result is not tested here: an overrun clears s.valid, and entry() then discards what was
    // being built. An empty name is cached too, so a malformed class entry is examined only once.
    s.charge(1 + sizeCost(name.size()));
    s.classNames[uid] = name;
    return name;
  }

  // The elements of the plain array under `key` of an entry (none when it is not an array).
  std::pair<PlistReader::Ref, uint64_t> listIn(PlistReader::Ref entry, const char* key) {
    auto list = s.lookup(entry, key);
    if (!list || r.type(*list) != PlistType::Array) return {0, 0};
    return {*list, r.count(*list)};
  }

  // Any value under a key or inside a collection: a UID to an entry, or a plain value.
  ArchiveValue reference(std::optional<PlistReader::Ref> node) {
    if (!node || !s.charge(1)) return {};
    uint64_t uid = 0;
    if (uidOf(node, uid)) return entry(uid);
    return scalar(*node);
  }

  ArchiveValue entry(uint64_t uid) {
    // A nil or out-of-range UID reads as null and leaves the archive valid, so one bad reference
    // does not spoil the other keys.
    if (!s.valid || uid == 0 || uid >= s.count) return {};
    using Slot = KeyedUnarchiver::State::Slot;
    auto found = s.entries.find(uid);
    if (found != s.entries.end()) {
      if (found->second.slot == Slot::Open) return {};  // a cycle: the inner reference reads as null
      // Objects are shared; anything else is copied, at what building it cost.
      const ArchiveValue& v = found->second.value;
      // The charge comes before the copy. If each array in a chain names the next one twice, the
      // size doubles at every level; charging the full cost again uses up the budget after about
      // 20 levels, before the copies can fill the memory.
      if (!s.charge(v.kind() == ArchiveValue::Kind::Object ? 1 : found->second.cost)) return {};
      return v;
    }
    // Limits the recursion, and so the use of the call stack. The entry is not recorded, so it
    // reads as null here but can still be decoded if a shorter path reaches it later.
    if (s.depth >= kMaxDepth) return {};
    s.entries[uid].slot = Slot::Open;
    // The difference after the build covers everything nested in the entry, which is the price of
    // a later copy.
    const uint64_t before = s.units;
    ++s.depth;
    ArchiveValue v = build(r.element(s.objects, uid));
    --s.depth;
    if (!s.valid) return {};
    auto& e = s.entries[uid];
    e.slot = Slot::Done;
    e.cost = std::max<uint64_t>(1, s.units - before);
    e.value = v;
    return v;
  }

  ArchiveValue build(PlistReader::Ref node) {
    if (!s.charge(1)) return {};
    // Only UID 0 is nil; a "$null" string anywhere else is a string like any other.
    if (r.type(node) != PlistType::Dict) return scalar(node);
    // Collections, strings and data are recognised by name before the registry is asked, so a
    // factory registered under one of those names is not used. An entry without a readable class
    // name, or with a class nobody registered, gives null.
    const std::string cls = className(node);
    if (cls.empty()) return {};
    // Sets become arrays too, in stored order and with duplicates kept. An element that cannot be
    // decoded stays in as null, so the others keep their positions.
    if (isOneOf(cls, {"NSArray", "NSMutableArray", "NSSet", "NSMutableSet", "NSOrderedSet", "NSMutableOrderedSet"})) {
      ArchiveValue::Array items;
      auto [list, n] = listIn(node, "NS.objects");
      for (uint64_t i = 0; i < n; ++i) {
        items.push_back(reference(r.element(list, i)));
        if (!s.valid) return {};
      }
      return ArchiveValue(std::move(items));
    }
    if (isOneOf(cls, {"NSDictionary", "NSMutableDictionary"})) {
      ArchiveValue::Dictionary items;
      auto [keys, nk] = listIn(node, "NS.keys");
      auto [values, nv] = listIn(node, "NS.objects");
      // Stops at the shorter list: 3 keys with 2 values give at most 2 pairs. A pair whose key is
      // not a string is dropped, and for a repeated key the last value wins.
      for (uint64_t i = 0; i < nk && i < nv; ++i) {
        ArchiveValue k = reference(r.element(keys, i));
        ArchiveValue v = reference(r.element(values, i));
        if (!s.valid) return {};
        if (k.kind() == ArchiveValue::Kind::String) items[k.string()] = std::move(v);
      }
      return ArchiveValue(std::move(items));
    }
    // A string wrapped in an entry of its own. When "NS.string" is missing or of another type the
    // result is an empty string, not null; data below follows the same rule.
    if (isOneOf(cls, {"NSString", "NSMutableString"})) {
      auto str = s.lookup(node, "NS.string");
      if (!str || r.type(*str) != PlistType::String) return ArchiveValue(std::string());
      return scalar(*str);
    }
    if (isOneOf(cls, {"NSData", "NSMutableData"})) {
      auto bytes = s.lookup(node, "NS.bytes");
      if (!bytes || r.type(*bytes) != PlistType::Data) return ArchiveValue(ArchiveValue::DataBytes());
      return scalar(*bytes);
    }
    // Copied out so that the lock is released before the factory runs. The factory usually decodes
    // further objects, which come back to this point and take the same mutex; it is not recursive,
    // so holding it would deadlock.
    KeyedUnarchiver::Factory factory;
    {
      std::lock_guard<std::mutex> lock(gRegistryMutex);
      auto it = registry().find(cls);
      if (it == registry().end()) return {};
      factory = it->second;
    }
    const PlistReader::Ref outer = s.current;
    std::string outerClass = std::move(s.currentClass);
    s.current = node;
    s.currentClass = cls;
    Ref<Coding> object;
    // Exceptions end here so that the steps below always put the outer object's dictionary and
    // class name back, and entry() lowers the depth again. The failed object reads as null and
    // decoding goes on.
    try {
      object = factory(owner);
    } catch (...) {
      object = nullptr;  // a factory that fails makes nothing
    }
    s.current = outer;
    s.currentClass = std::move(outerClass);
    if (!object) return {};
    return ArchiveValue(object);
  }
};

}  // namespace

// True also for a key that holds a reference to nil. Although const, the lookup is charged to the
// budget and can turn the archive invalid, and on an invalid archive the answer is false.
bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
  return s_->lookup(s_->current, escapeKey(key)).has_value();
}

ArchiveValue KeyedUnarchiver::decodeObjectForKey(const std::string& key) {
  if (!s_->valid) return {};
  Decoder d(*this, *s_);
  ArchiveValue v = d.reference(s_->lookup(s_->current, escapeKey(key)));
  // Tested again because the budget may run out halfway; the caller then gets null, not a partly
  // filled value.
  return s_->valid ? v : ArchiveValue();
}

// string() refers into a temporary here, so the result must be returned by value, which copies the
// text before the temporary goes.
std::string KeyedUnarchiver::decodeStringForKey(const std::string& key) { return decodeObjectForKey(key).string(); }

Bytes KeyedUnarchiver::decodeDataForKey(const std::string& key) { return decodeObjectForKey(key).data(); }

namespace {

// The number stored in place under a key of the current object; null when it is anything else.
ArchiveValue numberAt(KeyedUnarchiver::State& s, const std::string& key) {
  // Does not follow UIDs: only a number standing directly in the dictionary counts. A missing key
  // or another type gives null, which the callers turn into false or 0.
  const PlistReader& r = *s.reader;
  auto node = s.lookup(s.current, escapeKey(key));
  if (!node) return {};
  switch (r.type(*node)) {
    case PlistType::Bool:
      return ArchiveValue(r.boolValue(*node));
    case PlistType::Integer:
      return ArchiveValue(r.integerValue(*node));
    case PlistType::Real:
      return ArchiveValue(r.realValue(*node));
    default:
      return {};
  }
}

}  // namespace

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) {
  return s_->valid && numberAt(*s_, key).boolValue();
}

int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) {
  return s_->valid ? numberAt(*s_, key).integerValue() : 0;
}

int32_t KeyedUnarchiver::decodeInt32ForKey(const std::string& key) {
  int64_t v = decodeInt64ForKey(key);
  // Gives 0 instead of wrapping: 4294967297 would otherwise come out as 1.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return int32_t(v);
}

double KeyedUnarchiver::decodeDoubleForKey(const std::string& key) {
  return s_->valid ? numberAt(*s_, key).doubleValue() : 0;
}

// Null can mean a stored null as well as a failure. A caller that must tell them apart has to make
// its own unarchiver and ask isValid().
ArchiveValue KeyedUnarchiver::unarchiveObjectWithData(const Bytes& data) {
  KeyedUnarchiver unarchiver(data);
  ArchiveValue root = unarchiver.decodeObjectForKey("root");
  return unarchiver.isValid() ? root : ArchiveValue();
}

ArchiveValue KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
  auto bytes = FileManager::defaultManager().contentsAtPath(path, kMaxArchiveFileSize);
  if (!bytes) return {};
  // Moves the file's bytes in, which picks the constructor that takes them over without a copy.
  KeyedUnarchiver unarchiver(std::move(*bytes));
  ArchiveValue root = unarchiver.decodeObjectForKey("root");
  return unarchiver.isValid() ? root : ArchiveValue();
}

}  // namespace kit
