#include "kit/foundation/UserDefaults.h"

#include <cstdio>
#include <cstdlib>

#include "kit/foundation/BinaryPlist.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace kit {
namespace {

std::mutex gStandardMutex;
std::unique_ptr<UserDefaults> gStandard;

// Preference files are small; anything larger is not ours.
constexpr uint64_t kMaxPreferenceFile = 64ull << 20;

}  // namespace

UserDefaults& UserDefaults::standard() {
  std::lock_guard<std::mutex> lock(gStandardMutex);
  if (!gStandard) {
    gStandard = std::make_unique<UserDefaults>(pathByAppendingComponent(Paths::preferences(), "quillmark.plist"));
  }
  return *gStandard;
}

void UserDefaults::resetStandard() {
  std::lock_guard<std::mutex> lock(gStandardMutex);
  gStandard.reset();
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { load(); }

void UserDefaults::load() {
  auto& fm = FileManager::defaultManager();
  if (!fm.fileExistsAtPath(path_)) return;
  auto bytes = fm.contentsAtPath(path_, kMaxPreferenceFile);
  if (!bytes) {
    kit::log("Ignoring unreadable preferences " + path_ + ": " + bytes.error());
    return;
  }
  std::string why;
  detail::PlistPtr root = detail::parseBinaryPlist(bytes->data(), bytes->size(), &why);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
    kit::log("Ignoring unreadable preferences " + path_ + ": " + (root ? "not a dictionary" : why));
    return;
  }
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root.get(), &it);
  for (;;) {
    char* key = nullptr;
    plist_t node = nullptr;
    plist_dict_next_item(root.get(), it, &key, &node);
    if (!node) {
      free(key);
      break;
    }
    std::string k = key ? key : "";
    free(key);
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        values_[k] = bool(b);
        break;
      }
      case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        values_[k] = int64_t(v);
        break;
      }
      case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        values_[k] = v;
        break;
      }
      case PLIST_STRING: {
        uint64_t len = 0;
        const char* s = plist_get_string_ptr(node, &len);
        values_[k] = std::string(s ? s : "", s ? size_t(len) : 0);
        break;
      }
      case PLIST_DATA: {
        uint64_t len = 0;
        const char* d = plist_get_data_ptr(node, &len);
        values_[k] = d ? Data(reinterpret_cast<const uint8_t*>(d), reinterpret_cast<const uint8_t*>(d) + len) : Data();
        break;
      }
      default:
        break;  // kinds we never write
    }
  }
  free(it);
}

bool UserDefaults::synchronize() {
  detail::PlistPtr root(plist_new_dict());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, value] : values_) {
      plist_t node = std::visit(
          [](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return plist_new_bool(v);
            else if constexpr (std::is_same_v<T, int64_t>) return plist_new_uint(uint64_t(v));
            else if constexpr (std::is_same_v<T, double>) return plist_new_real(v);
            else if constexpr (std::is_same_v<T, std::string>) return plist_new_string(v.c_str());
            else return plist_new_data(reinterpret_cast<const char*>(v.data()), v.size());
          },
          value);
      plist_dict_set_item(root.get(), key.c_str(), node);
    }
  }
  Bytes bytes = detail::toBinaryPlist(root.get());
  if (bytes.empty()) return false;
  auto& fm = FileManager::defaultManager();
  std::string dir = pathByDeletingLastComponent(path_);
  if (!dir.empty() && !fm.isDirectory(dir)) fm.createDirectoryAtPathWithIntermediateDirectories(dir);
  auto written = fm.writeAtomically(path_, bytes);
  if (!written) kit::log(written.error());
  return written.ok();
}

std::optional<UserDefaults::Value> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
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
    if (!(*d > -9.2e18 && *d < 9.2e18)) return 0;  // NaN and out of range
    return int64_t(*d);
  }
  if (auto s = std::get_if<std::string>(&*v)) {
    try {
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
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return buf;
  }
  return {};
}

UserDefaults::Data UserDefaults::dataForKey(const std::string& key) const {
  auto v = objectForKey(key);
  if (!v) return {};
  if (auto d = std::get_if<Data>(&*v)) return *d;
  return {};
}

void UserDefaults::setBool(const std::string& key, bool v) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = v;
}
void UserDefaults::setInteger(const std::string& key, int64_t v) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = v;
}
void UserDefaults::setDouble(const std::string& key, double v) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = v;
}
void UserDefaults::setString(const std::string& key, const std::string& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = v;
}
void UserDefaults::setData(const std::string& key, const Data& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = v;
}
void UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_.erase(key);
}

}  // namespace kit
