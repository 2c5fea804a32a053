#pragma once
#include <functional>
#include <string>

#include "kit/foundation/FileManager.h"

namespace kit {

// A folder that the program makes where others keep files of their own (the home's tmp/, the
// projects' folder) holds a marker that the program writes when it makes the folder. Only a
// folder that holds the marker is the program's to empty or remove: a folder of the same name
// that someone else made is left as it is.
struct OwnedFolder {
  static constexpr const char* kMarkerName = ".quillmark-owned";
  // What the marker holds.
  static const Bytes& markerBytes();
  // Whether a marker file holds what the program writes.
  static bool isMarker(const Bytes& bytes);

  // Whether `path` is a folder that holds the program's marker.
  static bool isOwned(const std::string& path);
  // Makes the folder (and the folders above it) and marks it. A folder that is there already is
  // the program's when marked, or when every entry in it is one that `mayAdopt` recognises as
  // the program's (an empty folder always): it is marked then. Fails for any other folder, and
  // when the marker cannot be written.
  static FileStatus make(const std::string& path,
                         const std::function<bool(const std::string& name, bool isDirectory)>& mayAdopt = {});
  // Removes the folder with everything in it when it is the program's; false otherwise.
  static bool remove(const std::string& path);
  // Removes the entries of the program's folder (the marker stays), except those `keep`
  // names. False when the folder is not the program's.
  static bool empty(const std::string& path, const std::function<bool(const std::string& name)>& keep = {});
};

}  // namespace kit
