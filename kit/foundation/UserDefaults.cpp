/*
 * Keeps typed preferences in memory and stores them as a binary property list. The constructor
 * reads the file once; after that the typed getters convert from a copy taken under the lock, and
 * the setters here change memory only. A change reaches the disk through synchronize, which writes
 * the whole store except the keys marked for this run.
 */
#include "kit/foundation/UserDefaults.h"

#include <cstdio>

#include "kit/foundation/BinaryPlist.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UTF8.h"

namespace kit {
namespace {

// Guards the creation and reset of the shared store, not the values in it.
std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;

// Preference files are small; anything larger is not ours.
constexpr uint64_t kMaxPreferenceFile = 16ull << 20;

}  // namespace

UserDefaults& UserDefaults::standard() {
  std::lock_guard<std::mutex> lock(gStandardMutex);
  if (!gStandard) {
    gStandard = std::make_unique<UserDefaults>(pathByAppendingComponent(Paths::preferences(), "quillmark.plist"));
  }
  return *gStandard;
}

// The next standard() call builds a new store and reads the file again. References obtained before
// the reset must not be used after it.
void UserDefaults::resetStandard() {
  std::lock_guard<std::mutex> lock(gStandardMutex);
  gStandard.reset();
}

// load takes no lock: it runs before another thread can have the object.
UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

// A file that cannot be read whole is moved aside, so that it is kept for a look but never
// read again, and the store starts empty (with defaults). Keys must be text without NUL: the
// platform's keys and ours always are, so anything else marks a damaged file. Values of kinds
// a preference never holds here (dates, arrays, dictionaries) are skipped.
void UserDefaults::load() {
  auto& fm = FileManager::defaultManager();
  // A missing file is the normal first run, so nothing is moved aside or logged.
  if (!fm.fileExistsAtPath(path_)) return;
  auto bytes = fm.contentsAtPath(path_, kMaxPreferenceFile);
  if (!bytes) {
    setAside(bytes.error());
    return;
  }
  detail::PlistReader r(bytes->data(), bytes->size());
  if (!r.ok()) {
    setAside(r.error());
    return;
  }
  if (r.type(r.top()) != detail::PlistReader::Type::Dict) {
    setAside("not a dictionary");
    return;
  }
  // Entries collect in a local map that replaces values_ only at the end, so a bad key found
  // halfway leaves no partly loaded store.
  std::map<std::string, Value> values;
  const uint64_t n = r.count(r.top());
  for (uint64_t i = 0; i < n; ++i) {
    const auto keyRef = r.keyAt(r.top(), i);
    if (r.type(keyRef) != detail::PlistReader::Type::String) {
      setAside("a key that is not a string");
      return;
    }
    std::string key = r.stringValue(keyRef);
    if (!isValidUTF8(key) || key.find('\0') != std::string::npos) {
      setAside("a key that is not text");
      return;
    }
    const auto node = r.valueAt(r.top(), i);
    switch (r.type(node)) {
      case detail::PlistReader::Type::Bool:
        values[key] = r.boolValue(node);
        break;
      case detail::PlistReader::Type::Integer:
        values[key] = r.integerValue(node);
        break;
      case detail::PlistReader::Type::Real:
        values[key] = r.realValue(node);
        break;
      case detail::PlistReader::Type::String:
        values[key] = r.stringValue(node);
        break;
      case detail::PlistReader::Type::Data: {
        auto [p, len] = r.dataValue(node);
        values[key] = Data(p, p + len);
        break;
      }
      default:
        break;  // kinds we never write
    }
  }
  values_ = std::move(values);
}

// Moving the file matters because a later synchronize writes to the same path and would replace
// it.
void UserDefaults::setAside(const std::string& why) {
  const std::string aside = path_ + ".unreadable";
  auto& fm = FileManager::defaultManager();
  // An older unreadable file makes way for this one.
  if (fm.fileExistsAtPath(aside)) logIfFailed(fm.removeItemAtPath(aside));
  // The move is tried even if the removal failed; its result picks the wording of the log line.
  auto moved = fm.moveItemAtPathToPath(path_, aside);
  kit::log("Preferences could not be read (" + why + "), " +
           (moved ? "moved aside to " + aside : "left in place: " + moved.error()) + "; starting with defaults");
}

bool UserDefaults::synchronize() {
  detail::PlistValue root = detail::PlistValue::dict();
  {
    // The lock covers only the building of the tree, so other threads are not held up by the file
    // write. A change made after this block waits for the next call.
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, value] : values_) {
      if (thisRunOnly_.count(key)) continue;
      detail::PlistValue node = std::visit(
          [](const auto& v) -> detail::PlistValue {
            using T = std::decay_t<decltype(v)>;
            // A kind without its own branch falls through to data, so a kind added to Value needs
            // a branch here and a case in load.
            if constexpr (std::is_same_v<T, bool>) return detail::PlistValue::boolean(v);
            else if constexpr (std::is_same_v<T, int64_t>) return detail::PlistValue::integer(v);
            else if constexpr (std::is_same_v<T, double>) return detail::PlistValue::real(v);
            else if constexpr (std::is_same_v<T, std::string>) return detail::PlistValue::string(v);
            else return detail::PlistValue::data(v);
          },
          value);
      root.set(key, std::move(node));
    }
  }
  Bytes bytes = detail::writeBinaryPlist(root);
  // Even an empty store encodes to some bytes, so none means failure, and the file on disk stays
  // as it was.
  if (bytes.empty()) return false;
  auto& fm = FileManager::defaultManager();
  std::string dir = pathByDeletingLastComponent(path_);
  if (!dir.empty() && !fm.isDirectory(dir)) {
    // The write below fails then and says so.
    logIfFailed(fm.createDirectoryAtPathWithIntermediateDirectories(dir));
  }
  auto written = fm.writeAtomically(path_, bytes);
  // The values are still in memory after a failed write, so a later call can try again.
  if (!written) kit::log(written.error());
  return written.ok();
}

std::optional<UserDefaults::Value> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  // Keeps a missing key distinct from a stored false, 0 or empty string, which the typed getters
  // do not.
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool UserDefaults::hasKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(key) != 0;
}

std::map<std::string, UserDefaults::Value> UserDefaults::dictionaryRepresentation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

// Numbers convert among themselves as the platform's do; strings read as numbers when they
// hold one ("YES"/"NO" and digits); data reads as nothing.
bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return false;
  if (auto b = std::get_if<bool>(&*v)) return *b;
  if (auto i = std::get_if<int64_t>(&*v)) return *i != 0;
  if (auto d = std::get_if<double>(&*v)) return *d != 0;
  if (auto s = std::get_if<std::string>(&*v)) {
    if (s->empty()) return false;
    // Only the first character counts: "true" and "7up" give true, "no" and "010" give false.
    char c = (*s)[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
  }
  return false;
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (auto b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
  if (auto i = std::get_if<int64_t>(&*v)) return *i;
  if (auto d = std::get_if<double>(&*v)) {
    // The bounds lie just inside the int64_t range, because converting a double outside it is
    // undefined. The test is negated so that NaN, which fails both comparisons, gives 0 too. In
    // range, the fraction is cut off: -3.9 gives -3.
    if (!(*d > -9.2e18 && *d < 9.2e18)) return 0;  // NaN and out of range
    return int64_t(*d);
  }
  if (auto s = std::get_if<std::string>(&*v)) {
    try {
      // Reads the leading integer, so "12abc" gives 12 and "3.7" gives 3. Text without a number,
      // or with one out of range, throws and becomes 0; "YES" is therefore 0 here but true in
      // boolForKey.
      return int64_t(std::stoll(*s));
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (auto b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
  if (auto i = std::get_if<int64_t>(&*v)) return double(*i);
  if (auto d = std::get_if<double>(&*v)) return *d;
  if (auto s = std::get_if<std::string>(&*v)) {
    try {
      // Takes the leading number as well, so "2.5 pt" gives 2.5. The decimal separator follows the
      // C locale.
      return std::stod(*s);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return {};
  if (auto s = std::get_if<std::string>(&*v)) return *s;
  if (auto i = std::get_if<int64_t>(&*v)) return std::to_string(*i);
  if (auto b = std::get_if<bool>(&*v)) return *b ? "1" : "0";
  if (auto d = std::get_if<double>(&*v)) {
    char buf[32];
    // 17 significant digits let the text read back as the same double, though 0.1 prints as
    // 0.10000000000000001. The longest finite form has 24 characters, which fits the buffer.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  return {};
}

// An empty result can mean a missing key, another kind or stored empty data; hasKey tells the
// first case apart.
UserDefaults::Data UserDefaults::dataForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return {};
  if (auto d = std::get_if<Data>(&*v)) return *d;
  return {};
}

void UserDefaults::setBool(const std::string& key, bool v) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Clearing the mark turns a value for this run into an ordinary one that synchronize writes. The
  // plain setters below do the same.
  thisRunOnly_.erase(key);
  values_[key] = v;
}
void UserDefaults::setInteger(const std::string& key, int64_t v) {
  std::lock_guard<std::mutex> lock(mutex_);
  thisRunOnly_.erase(key);
  values_[key] = v;
}
void UserDefaults::setDouble(const std::string& key, double v) {
  std::lock_guard<std::mutex> lock(mutex_);
  thisRunOnly_.erase(key);
  values_[key] = v;
}
void UserDefaults::setString(const std::string& key, const std::string& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  thisRunOnly_.erase(key);
  values_[key] = v;
}
void UserDefaults::setData(const std::string& key, const Data& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  thisRunOnly_.erase(key);
  values_[key] = v;
}
void UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both entries go together; a mark left behind would make isForThisRun true for a key that has
  // no value.
  values_.erase(key);
  thisRunOnly_.erase(key);
}

// Getters see the new value at once, while synchronize skips the key until a plain setter or a
// removal clears the mark.
void UserDefaults::setIntegerForThisRun(const std::string& key, int64_t v) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = v;
  thisRunOnly_.insert(key);
}

bool UserDefaults::isForThisRun(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return thisRunOnly_.count(key) != 0;
}

}  // namespace kit
