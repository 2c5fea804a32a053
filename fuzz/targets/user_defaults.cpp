// The preference file read at launch. A file that is read is written back and read again the
// same; one that is not is moved aside, never read twice.
#include "FuzzSupport.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/UTF8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (kit::setLogSink([](const std::string&) {}), true);
  (void)quiet;
  const std::string path = qmfuzz::scratch() + "/prefs.plist";
  std::error_code ec;
  std::filesystem::remove(path + ".unreadable", ec);
  qmfuzz::writeFile(path, data, size);
  // The property below blames the reader for a file it finds gone; a file gone before the
  // reader ran is something else's doing (another process in the scratch folder).
  qmfuzz::require(std::filesystem::exists(path), "the input file vanished before it was read");
  kit::UserDefaults first(path);
  auto values = first.dictionaryRepresentation();
  if (!std::filesystem::exists(path)) {
    qmfuzz::require(values.empty() && std::filesystem::exists(path + ".unreadable"), "an unreadable file was half read");
    return 0;
  }
  for (auto& [key, value] : values) {
    if (auto s = std::get_if<std::string>(&value)) *s = kit::sanitizedUTF8(*s);
  }
  qmfuzz::require(first.synchronize(), "preferences could not be written");
  kit::UserDefaults second(path);
  const auto back = second.dictionaryRepresentation();
  qmfuzz::require(back.size() == values.size(), "preferences came back with other keys");
  for (const auto& [key, value] : values) {
    auto it = back.find(key);
    qmfuzz::require(it != back.end(), "a preference was lost");
    // NaN is the one value not equal to itself.
    const auto* d = std::get_if<double>(&value);
    if (d && *d != *d) continue;
    qmfuzz::require(it->second == value, "a preference changed");
  }
  return 0;
}
