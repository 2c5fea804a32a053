#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// The application's resources: generated art, animations, the background video, premade
// projects. Files are found by name and type in a list of folders, first match wins:
//   $QM_RESOURCE_DIR, then a "resources" folder next to or above the executable (the build
//   tree), then an installed share/quillmark/resources.
// A name may carry its extension ("row.png") or get it from the type ("row", "png"). Files
// drawn for a screen scale may carry a suffix ("eyeHidden@2x.png"); asking for "eyeHidden"
// finds them.
class Bundle {
 public:
  static Bundle& main();

  // Folders searched, in order; only existing ones are kept.
  const std::vector<std::string>& searchPaths() const { return paths_; }
  // Replaces the folders (tests, or a program given --resources DIR).
  void setSearchPaths(std::vector<std::string> paths);
  // Recomputes the folders from the environment and the executable's place.
  void reset();

  // The first resource folder, or "" when there is none.
  std::string resourcePath() const;

  // Full path of a resource file or folder, or nothing when it is missing.
  // An empty type accepts the name as it stands and any of the known file types.
  std::optional<std::string> pathForResource(const std::string& name,
                                             const std::string& type = "") const;

  // Pixels per point encoded in a file name ("x@2x.png" -> 2); 1 without a suffix.
  static double scaleOfPath(const std::string& path);

  // The default folder list for an executable at `exePath` with environment value `envDir`
  // (empty when unset). Exposed so that the search order can be checked.
  static std::vector<std::string> defaultSearchPaths(const std::string& exePath,
                                                     const std::string& envDir);

  // The application's own settings (its display name, identifiers for other services): the
  // string values of the resource "Info.plist" (an XML property list), read on first use.
  // Nothing for a missing key, a value that is not a string, or an empty one.
  std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
  // Replaces the settings (tests); `reset` or new search paths read the file again.
  void setInfoDictionary(std::map<std::string, std::string> values);

 private:
  Bundle();
  std::vector<std::string> paths_;
  mutable std::optional<std::map<std::string, std::string>> info_;
};

}  // namespace kit
