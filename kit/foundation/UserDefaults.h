#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace kit {

// The platform's user defaults: typed values by key, kept in memory and written as a property
// list to Library/Preferences under the home folder by `synchronize`. Missing keys read as
// NO / 0 / empty. A file that cannot be read is moved aside ("<file>.unreadable", one console
// line) and the store starts empty.
class UserDefaults {
 public:
  using Data = std::vector<uint8_t>;
  using Value = std::variant<bool, int64_t, double, std::string, Data>;

  // The store of the current home folder (see Paths). Re-created by `resetStandard`.
  static UserDefaults& standard();
  // Drops the in-memory store so the next `standard()` reads the file again (a restart).
  static void resetStandard();

  explicit UserDefaults(std::string path);

  bool boolForKey(const std::string& key) const;
  int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  double floatForKey(const std::string& key) const { return doubleForKey(key); }
  std::string stringForKey(const std::string& key) const;
  Data dataForKey(const std::string& key) const;
  std::optional<Value> objectForKey(const std::string& key) const;
  bool hasKey(const std::string& key) const;

  void setBool(const std::string& key, bool v);
  void setInteger(const std::string& key, int64_t v);
  void setDouble(const std::string& key, double v);
  void setFloat(const std::string& key, double v) { setDouble(key, v); }
  void setString(const std::string& key, const std::string& v);
  void setData(const std::string& key, const Data& v);
  void removeObjectForKey(const std::string& key);
  // A value for this run only: read like the others but never written to the file, so the
  // next launch (`resetStandard`) no longer has it. Setting the key in the usual way, or
  // removing it, ends that.
  void setIntegerForThisRun(const std::string& key, int64_t v);
  bool isForThisRun(const std::string& key) const;

  // Every key, for inspection.
  std::map<std::string, Value> dictionaryRepresentation() const;

  // Writes the file atomically (temp + fsync + rename). False when it could not be written.
  bool synchronize();
  const std::string& path() const { return path_; }

 private:
  void load();
  void setAside(const std::string& why);
  mutable std::mutex mutex_;
  std::string path_;
  std::map<std::string, Value> values_;
  std::set<std::string> thisRunOnly_;
};

}  // namespace kit
