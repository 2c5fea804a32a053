/*
 * Works out where the program's folders are and keeps the answers in globals guarded by
 * gPathsMutex. The home comes from setHome or is resolved on first use, and setting it creates the
 * standard folders below it. The mutex is not recursive and home() takes it, so methods here call
 * home() before locking or after unlocking. temporary() goes further: it looks for a folder with
 * the program's marker and makes one when there is none.
 */
#include "kit/foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFolder.h"
#include "kit/foundation/Process.h"

namespace kit {
namespace {

std::mutex gPathsMutex;
std::string gHome;
std::string gPhotoLibrary;
std::string gTemporary;  // the program's own folder in <home>/tmp, once found or made

// An empty HOME counts as unset; then the password database is asked, and the current folder is
// the last resort.
std::string userHome() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

void createFolders(const std::string& home) {
  auto& fm = FileManager::defaultManager();
  for (const std::string& dir : {pathByAppendingComponent(home, "Documents"),
                                 pathByAppendingComponent(home, "Library/Preferences"),
                                 pathByAppendingComponent(home, "tmp")}) {
    // A folder that cannot be made is logged and the others are still tried; the home stays set.
    if (auto made = fm.createDirectoryAtPathWithIntermediateDirectories(dir); !made) kit::log(made.error());
  }
}

// Called with gPathsMutex held.
void setHomeLocked(const std::string& dir) {
  // Trailing slashes go, so \"/data//\" becomes \"/data\", but a lone \"/\" is kept.
  gHome = dir;
  while (gHome.size() > 1 && gHome.back() == '/') gHome.pop_back();
  // The cached folder belonged to the previous home; temporary() must search again.
  gTemporary.clear();
  createFolders(gHome);
}

}  // namespace

std::string Paths::resolveHome(const std::vector<std::string>& args) {
  // The first usable option wins. A `--home` that is last or followed by an empty argument is
  // passed over, as is a bare `--home=`, which is 7 characters long: `--home=/x` gives \"/x\".
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--home" && i + 1 < args.size() && !args[i + 1].empty()) return args[i + 1];
    if (args[i].rfind("--home=", 0) == 0 && args[i].size() > 7) return args[i].substr(7);
  }
  if (const char* h = std::getenv("QUILLMARK_HOME"); h && *h) return h;
  // The XDG rules ignore a relative data folder.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') {
    return pathByAppendingComponent(x, "quillmark");
  }
  return pathByAppendingComponent(userHome(), ".local/share/quillmark");
}

void Paths::setHome(const std::string& dir) {
  std::lock_guard<std::mutex> lock(gPathsMutex);
  setHomeLocked(dir);
}

std::string Paths::home() {
  std::lock_guard<std::mutex> lock(gPathsMutex);
  // No arguments are known here, so a `--home` option counts only if the caller has resolved it
  // and passed it to setHome.
  if (gHome.empty()) setHomeLocked(resolveHome({}));
  return gHome;
}

// The tests must match those of resolveHome, or the two would disagree about the same command
// line. XDG_DATA_HOME does not count as a choice.
bool Paths::homeIsChosen(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--home" && i + 1 < args.size() && !args[i + 1].empty()) return true;
    if (args[i].rfind("--home=", 0) == 0 && args[i].size() > 7) return true;
  }
  const char* h = std::getenv("QUILLMARK_HOME");
  return h && *h;
}

std::string Paths::photoLibrary() {
  {
    // The inner block ends the lock before home() below takes the same mutex.
    std::lock_guard<std::mutex> lock(gPathsMutex);
    if (!gPhotoLibrary.empty()) return gPhotoLibrary;
  }
  return pathByAppendingComponent(home(), "Pictures");
}

void Paths::setPhotoLibrary(const std::string& dir) {
  std::lock_guard<std::mutex> lock(gPathsMutex);
  gPhotoLibrary = dir;
  while (gPhotoLibrary.size() > 1 && gPhotoLibrary.back() == '/') gPhotoLibrary.pop_back();
}

std::string Paths::desktopPictures() {
  // The static runs the helper program once, on the first call; later calls return the stored
  // answer even if the setting has changed.
  static const std::string pictures = [] {
    std::string out;
    if (Process::run({"xdg-user-dir", "PICTURES"}, &out, 4096) == 0) {
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
      // xdg-user-dir answers the home folder itself when Pictures is not configured.
      if (!out.empty() && out[0] == '/' && out != userHome()) return out;
    }
    return pathByAppendingComponent(userHome(), "Pictures");
  }();
  return pictures;
}

std::string Paths::documents() { return pathByAppendingComponent(home(), "Documents"); }
std::string Paths::library() { return pathByAppendingComponent(home(), "Library"); }
std::string Paths::preferences() { return pathByAppendingComponent(home(), "Library/Preferences"); }
std::string Paths::temporary() {
  // <home>/tmp may be a user's own folder: the program's temporary files live in a folder of
  // its own in it, one that it marked when it made it, and only that one is ever emptied.
  const std::string base = pathByAppendingComponent(home(), "tmp");
  std::lock_guard<std::mutex> lock(gPathsMutex);
  // The cached folder is checked on each call: it must still lie in the present home's tmp and
  // still hold its marker, since someone may have deleted it meanwhile.
  if (!gTemporary.empty() && pathByDeletingLastComponent(gTemporary) == base && OwnedFolder::isOwned(gTemporary)) {
    return gTemporary;
  }
  std::vector<std::string> candidates = {pathByAppendingComponent(base, "quillmark")};
  for (int i = 1; i <= 9; ++i) candidates.push_back(pathByAppendingComponent(base, "quillmark-" + std::to_string(i)));
  // All names are searched for a marked folder before any is made. With \"quillmark-1\" ours and
  // \"quillmark\" free, a single pass would make a second folder and lose sight of the files in
  // the first.
  for (const auto& c : candidates) {
    if (OwnedFolder::isOwned(c)) return gTemporary = c;
  }
  for (const auto& c : candidates) {
    if (OwnedFolder::make(c)) return gTemporary = c;
  }
  // Every usual name is someone else's: a new one.
  std::string pattern = pathByAppendingComponent(base, "quillmark-XXXXXX");
  // mkdtemp replaces the X's in place and makes an empty folder, which make can then mark.
  if (::mkdtemp(pattern.data()) && OwnedFolder::make(pattern)) return gTemporary = pattern;
  kit::log("No temporary folder of the program's own could be made in " + base);
  // This path is not marked, so the check at the top fails on the next call and the search is
  // tried again.
  return gTemporary = candidates.front();
}

}  // namespace kit
