/*
 * Tells the program's folders from other people's by a marker file with a fixed text. make creates
 * or adopts a folder and marks it; remove and empty delete nothing until isOwned has found that
 * marker. No state is kept between calls, so the answer follows what is on disk at that moment.
 */
#include "kit/foundation/OwnedFolder.h"

namespace kit {

const Bytes& OwnedFolder::markerBytes() {
  static const Bytes bytes = [] {
    const std::string text = "Made by Quillmark, which may remove this folder and everything in it.\n";
    return Bytes(text.begin(), text.end());
  }();
  return bytes;
}

bool OwnedFolder::isMarker(const Bytes& bytes) { return bytes == markerBytes(); }

bool OwnedFolder::isOwned(const std::string& path) {
  auto& fm = FileManager::defaultManager();
  if (path.empty() || !fm.isDirectory(path)) return false;
  const std::string marker = pathByAppendingComponent(path, kMarkerName);
  auto attrs = fm.linkAttributesOfItemAtPath(marker);
  // The marker must be a plain file of exactly the right size; the size is compared first, so a
  // large file of that name is never read.
  if (!attrs || attrs->isDirectory || attrs->isSymbolicLink || attrs->size != markerBytes().size()) return false;
  auto bytes = fm.contentsAtPath(marker, markerBytes().size());
  return bytes && isMarker(*bytes);
}

FileStatus OwnedFolder::make(const std::string& path,
                             const std::function<bool(const std::string& name, bool isDirectory)>& mayAdopt) {
  auto& fm = FileManager::defaultManager();
  if (isOwned(path)) return FileStatus(std::monostate{});
  bool isDirectory = false;
  if (fm.fileExistsAtPathIsDirectory(path, &isDirectory)) {
    if (!isDirectory) return FileStatus::failure("Not a folder: " + path);
    auto entries = fm.contentsOfDirectoryAtPath(path);
    if (!entries) return FileStatus::failure(entries.error());
    // One entry that is a link, or that mayAdopt does not accept, refuses the whole folder.
    // Without mayAdopt any entry does, while an empty folder passes since the loop has nothing to
    // check.
    for (const auto& name : *entries) {
      auto attrs = fm.linkAttributesOfItemAtPath(pathByAppendingComponent(path, name));
      if (!attrs || attrs->isSymbolicLink || !mayAdopt || !mayAdopt(name, attrs->isDirectory)) {
        return FileStatus::failure("A folder made by someone else: " + path);
      }
    }
  } else if (auto made = fm.createDirectoryAtPathWithIntermediateDirectories(path); !made) {
    return made;
  }
  // The marker comes last, after the checks above, and its failure is the result of make.
  return fm.writeAtomically(pathByAppendingComponent(path, kMarkerName), markerBytes());
}

bool OwnedFolder::remove(const std::string& path) {
  if (!isOwned(path)) return false;
  return FileManager::defaultManager().removeItemAtPath(path).ok();
}

bool OwnedFolder::empty(const std::string& path, const std::function<bool(const std::string& name)>& keep) {
  if (!isOwned(path)) return false;
  auto& fm = FileManager::defaultManager();
  auto entries = fm.contentsOfDirectoryAtPath(path);
  if (!entries) return false;
  bool ok = true;
  for (const auto& name : *entries) {
    if (name == kMarkerName || (keep && keep(name))) continue;
    // The removal stands before `&& ok` so that it still runs after an earlier failure; the other
    // way round, the first failure would keep the remaining entries.
    ok = fm.removeItemAtPath(pathByAppendingComponent(path, name)).ok() && ok;
  }
  return ok;
}

}  // namespace kit
