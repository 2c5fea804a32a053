#include "kit/foundation/KeyedArchiver.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "kit/foundation/BinaryPlist.h"

namespace kit {
namespace {

const std::string kEmptyString;
const ArchiveValue::DataBytes kEmptyData;
const ArchiveValue::Array kEmptyArray;
const ArchiveValue::Dictionary kEmptyDictionary;

// Keys of an object that begin with "$" get one more "$", so they never collide with the
// archive's own "$class".
std::string escapeKey(const std::string& key) { return !key.empty() && key[0] == '$' ? "$" + key : key; }

bool fitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

}  // namespace

// ---- ArchiveValue ----

bool ArchiveValue::boolValue() const {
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
    case Kind::Integer: return double(std::get<int64_t>(v_));
    case Kind::Real: return std::get<double>(v_);
    default: return 0;
  }
}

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

struct KeyedArchiver::State {
  std::vector<plist_t> objects;  // "$objects"; an entry is null while its container is being filled
  std::map<std::string, uint64_t> strings;
  std::map<std::string, uint64_t> classes;
  std::map<const Coding*, uint64_t> encoded;
  plist_t top = nullptr;
  plist_t current = nullptr;  // dictionary that encode calls write into
  bool finished = false;

  State() {
    objects.push_back(plist_new_string("$null"));
    top = plist_new_dict();
    current = top;
  }
  ~State() {
    for (plist_t o : objects) {
      if (o) plist_free(o);
    }
    if (top) plist_free(top);
  }

  uint64_t add(plist_t node) {
    objects.push_back(node);
    return objects.size() - 1;
  }

  uint64_t classUID(const std::string& name, const std::vector<std::string>& chain) {
    auto it = classes.find(name);
    if (it != classes.end()) return it->second;
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "$classname", plist_new_string(name.c_str()));
    plist_t list = plist_new_array();
    for (const auto& c : chain) plist_array_append_item(list, plist_new_string(c.c_str()));
    plist_dict_set_item(entry, "$classes", list);
    uint64_t uid = add(entry);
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
  switch (value.kind()) {
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return s.add(plist_new_bool(value.boolValue()));
    case Kind::Integer:
      return s.add(plist_new_uint(uint64_t(value.integerValue())));
    case Kind::Real:
      return s.add(plist_new_real(value.doubleValue()));
    case Kind::String: {
      auto it = s.strings.find(value.string());
      if (it != s.strings.end()) return it->second;
      uint64_t uid = s.add(plist_new_string(value.string().c_str()));
      s.strings[value.string()] = uid;
      return uid;
    }
    case Kind::Data:
      return s.add(plist_new_data(reinterpret_cast<const char*>(value.data().data()), value.data().size()));
    case Kind::Array: {
      uint64_t uid = s.add(nullptr);
      plist_t refs = plist_new_array();
      for (const auto& e : value.array()) {
        plist_array_append_item(refs, plist_new_uid(encodeValue(coder, s, mutableCollections, e)));
      }
      plist_t entry = plist_new_dict();
      plist_dict_set_item(entry, "NS.objects", refs);
      plist_dict_set_item(entry, "$class",
                          plist_new_uid(mutableCollections
                                            ? s.classUID("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})
                                            : s.classUID("NSArray", {"NSArray", "NSObject"})));
      s.objects[uid] = entry;
      return uid;
    }
    case Kind::Dictionary: {
      uint64_t uid = s.add(nullptr);
      plist_t keys = plist_new_array();
      plist_t objects = plist_new_array();
      for (const auto& [k, v] : value.dictionary()) {
        plist_array_append_item(keys, plist_new_uid(encodeValue(coder, s, mutableCollections, ArchiveValue(k))));
        plist_array_append_item(objects, plist_new_uid(encodeValue(coder, s, mutableCollections, v)));
      }
      plist_t entry = plist_new_dict();
      plist_dict_set_item(entry, "NS.keys", keys);
      plist_dict_set_item(entry, "NS.objects", objects);
      plist_dict_set_item(entry, "$class",
                          plist_new_uid(mutableCollections
                                            ? s.classUID("NSMutableDictionary",
                                                         {"NSMutableDictionary", "NSDictionary", "NSObject"})
                                            : s.classUID("NSDictionary", {"NSDictionary", "NSObject"})));
      s.objects[uid] = entry;
      return uid;
    }
    case Kind::Object: {
      Ref<Coding> object = value.object();
      // The same object written twice is one entry; this also ends object cycles.
      auto it = s.encoded.find(object.get());
      if (it != s.encoded.end()) return it->second;
      uint64_t uid = s.add(nullptr);
      s.encoded[object.get()] = uid;
      plist_t entry = plist_new_dict();
      plist_t outer = s.current;
      s.current = entry;
      object->encodeWithCoder(coder);
      s.current = outer;
      plist_dict_set_item(entry, "$class",
                          plist_new_uid(s.classUID(object->archiveClassName(), object->archiveClassChain())));
      s.objects[uid] = entry;
      return uid;
    }
  }
  return 0;
}

}  // namespace

void KeyedArchiver::encodeObject(const ArchiveValue& value, const std::string& key) {
  if (s_->finished) return;
  uint64_t uid = encodeValue(*this, *s_, mutableCollections_, value);
  plist_dict_set_item(s_->current, escapeKey(key).c_str(), plist_new_uid(uid));
}

void KeyedArchiver::encodeBool(bool value, const std::string& key) {
  if (s_->finished) return;
  plist_dict_set_item(s_->current, escapeKey(key).c_str(), plist_new_bool(value));
}

void KeyedArchiver::encodeInt64(int64_t value, const std::string& key) {
  if (s_->finished) return;
  plist_dict_set_item(s_->current, escapeKey(key).c_str(), plist_new_uint(uint64_t(value)));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
  if (s_->finished) return;
  plist_dict_set_item(s_->current, escapeKey(key).c_str(), plist_new_real(value));
}

Bytes KeyedArchiver::finishEncoding() {
  if (s_->finished) return {};
  s_->finished = true;
  detail::PlistPtr root(plist_new_dict());
  plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
  plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
  plist_dict_set_item(root.get(), "$top", s_->top);
  s_->top = nullptr;
  plist_t objects = plist_new_array();
  for (plist_t& o : s_->objects) {
    plist_array_append_item(objects, o ? o : plist_new_string("$null"));
    o = nullptr;
  }
  plist_dict_set_item(root.get(), "$objects", objects);
  return detail::toBinaryPlist(root.get());
}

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

std::mutex gRegistryMutex;
std::map<std::string, KeyedUnarchiver::Factory>& registry() {
  static std::map<std::string, KeyedUnarchiver::Factory> classes;
  return classes;
}

// Bounds on what one archive may make: values copied out (shared entries count once per
// use, long strings and data by their length) and the depth of nested entries.
constexpr uint64_t kMaxUnits = 1u << 20;
constexpr uint64_t kBytesPerUnit = 64;
constexpr int kMaxDepth = 128;

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

}  // namespace

struct KeyedUnarchiver::State {
  detail::PlistPtr root;
  plist_t objects = nullptr;
  uint32_t count = 0;
  plist_t current = nullptr;  // dictionary the decode calls read from
  std::string currentClass;
  std::string error;
  bool valid = false;
  uint64_t units = 0;
  int depth = 0;

  enum class Slot : uint8_t { New, Open, Done };
  std::vector<Slot> slots;
  std::vector<ArchiveValue> values;
  std::vector<uint64_t> costs;

  bool charge(uint64_t n) {
    units += n;
    if (units > kMaxUnits) {
      if (valid) error = "archive expands to too many values";
      valid = false;
    }
    return valid;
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

KeyedUnarchiver::KeyedUnarchiver(const Bytes& data) : s_(std::make_unique<State>()) {
  s_->root = detail::parseBinaryPlist(data.data(), data.size(), &s_->error);
  if (!s_->root) return;
  plist_t root = s_->root.get();
  if (plist_get_node_type(root) != PLIST_DICT) {
    s_->error = "not a keyed archive";
    return;
  }
  plist_t objects = plist_dict_get_item(root, "$objects");
  plist_t top = plist_dict_get_item(root, "$top");
  if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT) {
    s_->error = "not a keyed archive";
    return;
  }
  s_->objects = objects;
  s_->count = plist_array_get_size(objects);
  s_->current = top;
  s_->slots.assign(s_->count, State::Slot::New);
  s_->values.resize(s_->count);
  s_->costs.assign(s_->count, 0);
  s_->valid = true;
}

KeyedUnarchiver::~KeyedUnarchiver() = default;

bool KeyedUnarchiver::isValid() const { return s_->valid; }
const std::string& KeyedUnarchiver::error() const { return s_->error; }
const std::string& KeyedUnarchiver::currentClassName() const { return s_->currentClass; }

namespace {

struct Decoder {
  KeyedUnarchiver& owner;
  KeyedUnarchiver::State& s;

  static uint64_t sizeCost(size_t bytes) { return 1 + bytes / kBytesPerUnit; }

  // A plain value stored in place (a string, number or data); null for anything else.
  ArchiveValue scalar(plist_t node, uint64_t& cost) {
    cost = 1;
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return ArchiveValue(b != 0);
      }
      case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return ArchiveValue(int64_t(v));
      }
      case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return ArchiveValue(v);
      }
      case PLIST_STRING: {
        uint64_t len = 0;
        const char* p = plist_get_string_ptr(node, &len);
        if (!p) return {};
        cost = sizeCost(len);
        return ArchiveValue(std::string(p, size_t(len)));
      }
      case PLIST_DATA: {
        uint64_t len = 0;
        const char* p = plist_get_data_ptr(node, &len);
        cost = sizeCost(len);
        if (!p) return ArchiveValue(ArchiveValue::DataBytes());
        return ArchiveValue(ArchiveValue::DataBytes(p, p + len));
      }
      default:
        return {};
    }
  }

  static bool uidOf(plist_t node, uint64_t& uid) {
    if (!node || plist_get_node_type(node) != PLIST_UID) return false;
    plist_get_uid_val(node, &uid);
    return true;
  }

  // The "$classname" of an entry's "$class", or empty.
  std::string className(plist_t entry) {
    uint64_t uid = 0;
    if (!uidOf(plist_dict_get_item(entry, "$class"), uid) || uid == 0 || uid >= s.count) return {};
    plist_t cls = plist_array_get_item(s.objects, uint32_t(uid));
    if (!cls || plist_get_node_type(cls) != PLIST_DICT) return {};
    plist_t name = plist_dict_get_item(cls, "$classname");
    if (!name || plist_get_node_type(name) != PLIST_STRING) return {};
    uint64_t len = 0;
    const char* p = plist_get_string_ptr(name, &len);
    return p ? std::string(p, size_t(len)) : std::string();
  }

  std::vector<plist_t> refsIn(plist_t entry, const char* key) {
    std::vector<plist_t> out;
    plist_t list = plist_dict_get_item(entry, key);
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return out;
    uint32_t n = plist_array_get_size(list);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) out.push_back(plist_array_get_item(list, i));
    return out;
  }

  // Any value under a key or inside a collection: a UID to an entry, or a plain value.
  ArchiveValue reference(plist_t node, uint64_t& cost) {
    cost = 0;
    if (!node) return {};
    uint64_t uid = 0;
    if (uidOf(node, uid)) return entry(uid, cost);
    return scalar(node, cost);
  }

  ArchiveValue entry(uint64_t uid, uint64_t& cost) {
    cost = 1;
    if (!s.valid || uid == 0 || uid >= s.count) return {};
    using Slot = KeyedUnarchiver::State::Slot;
    if (s.slots[uid] == Slot::Done) {
      cost = s.costs[uid];
      s.charge(cost);
      return s.valid ? s.values[uid] : ArchiveValue();
    }
    if (s.slots[uid] == Slot::Open) return {};  // a cycle: the inner reference reads as null
    if (s.depth >= kMaxDepth) return {};
    s.slots[uid] = Slot::Open;
    ++s.depth;
    ArchiveValue v = build(plist_array_get_item(s.objects, uint32_t(uid)), cost);
    --s.depth;
    s.slots[uid] = Slot::Done;
    s.costs[uid] = cost;
    s.values[uid] = v;
    if (!s.charge(1)) return {};
    return v;
  }

  ArchiveValue build(plist_t node, uint64_t& cost) {
    cost = 1;
    if (!node) return {};
    if (plist_get_node_type(node) != PLIST_DICT) {
      ArchiveValue v = scalar(node, cost);
      // "$null" is the archive's nil.
      if (v.kind() == ArchiveValue::Kind::String && v.string() == "$null") return {};
      return v;
    }
    const std::string cls = className(node);
    if (cls.empty()) return {};
    if (isOneOf(cls, {"NSArray", "NSMutableArray", "NSSet", "NSMutableSet", "NSOrderedSet", "NSMutableOrderedSet"})) {
      ArchiveValue::Array items;
      for (plist_t ref : refsIn(node, "NS.objects")) {
        uint64_t c = 0;
        items.push_back(reference(ref, c));
        cost += c;
        if (!s.valid) return {};
      }
      return ArchiveValue(std::move(items));
    }
    if (isOneOf(cls, {"NSDictionary", "NSMutableDictionary"})) {
      ArchiveValue::Dictionary items;
      std::vector<plist_t> keys = refsIn(node, "NS.keys");
      std::vector<plist_t> values = refsIn(node, "NS.objects");
      for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        uint64_t kc = 0, vc = 0;
        ArchiveValue k = reference(keys[i], kc);
        ArchiveValue v = reference(values[i], vc);
        cost += kc + vc;
        if (!s.valid) return {};
        if (k.kind() == ArchiveValue::Kind::String) items[k.string()] = std::move(v);
      }
      return ArchiveValue(std::move(items));
    }
    if (isOneOf(cls, {"NSString", "NSMutableString"})) {
      plist_t str = plist_dict_get_item(node, "NS.string");
      if (!str || plist_get_node_type(str) != PLIST_STRING) return ArchiveValue(std::string());
      return scalar(str, cost);
    }
    if (isOneOf(cls, {"NSData", "NSMutableData"})) {
      plist_t bytes = plist_dict_get_item(node, "NS.bytes");
      if (!bytes || plist_get_node_type(bytes) != PLIST_DATA) return ArchiveValue(ArchiveValue::DataBytes());
      return scalar(bytes, cost);
    }
    KeyedUnarchiver::Factory factory;
    {
      std::lock_guard<std::mutex> lock(gRegistryMutex);
      auto it = registry().find(cls);
      if (it == registry().end()) return {};
      factory = it->second;
    }
    plist_t outer = s.current;
    std::string outerClass = std::move(s.currentClass);
    s.current = node;
    s.currentClass = cls;
    Ref<Coding> object;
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

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
  return s_->valid && plist_dict_get_item(s_->current, escapeKey(key).c_str()) != nullptr;
}

ArchiveValue KeyedUnarchiver::decodeObjectForKey(const std::string& key) {
  if (!s_->valid) return {};
  Decoder d{*this, *s_};
  uint64_t cost = 0;
  ArchiveValue v = d.reference(plist_dict_get_item(s_->current, escapeKey(key).c_str()), cost);
  return s_->valid ? v : ArchiveValue();
}

std::string KeyedUnarchiver::decodeStringForKey(const std::string& key) { return decodeObjectForKey(key).string(); }

Bytes KeyedUnarchiver::decodeDataForKey(const std::string& key) { return decodeObjectForKey(key).data(); }

namespace {

// The number stored in place under a key; null when it is anything else.
ArchiveValue numberAt(plist_t dict, const std::string& key) {
  plist_t node = plist_dict_get_item(dict, escapeKey(key).c_str());
  if (!node) return {};
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return ArchiveValue(b != 0);
    }
    case PLIST_UINT: {
      uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return ArchiveValue(int64_t(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return ArchiveValue(v);
    }
    default:
      return {};
  }
}

}  // namespace

bool KeyedUnarchiver::decodeBoolForKey(const std::string& key) {
  return s_->valid && numberAt(s_->current, key).boolValue();
}

int64_t KeyedUnarchiver::decodeInt64ForKey(const std::string& key) {
  return s_->valid ? numberAt(s_->current, key).integerValue() : 0;
}

int32_t KeyedUnarchiver::decodeInt32ForKey(const std::string& key) {
  int64_t v = decodeInt64ForKey(key);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return int32_t(v);
}

double KeyedUnarchiver::decodeDoubleForKey(const std::string& key) {
  return s_->valid ? numberAt(s_->current, key).doubleValue() : 0;
}

ArchiveValue KeyedUnarchiver::unarchiveObjectWithData(const Bytes& data) {
  KeyedUnarchiver unarchiver(data);
  ArchiveValue root = unarchiver.decodeObjectForKey("root");
  return unarchiver.isValid() ? root : ArchiveValue();
}

ArchiveValue KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path) {
  // Archives are small; a very large file is refused before it is read.
  auto bytes = FileManager::defaultManager().contentsAtPath(path, 256ull << 20);
  if (!bytes) return {};
  return unarchiveObjectWithData(*bytes);
}

}  // namespace kit
