#include "kit/foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Process.h"

namespace kit {
namespace {

std::mutex gPathsMutex;
std::string gHome;
std::string gPhotoLibrary;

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
    if (auto made = fm.createDirectoryAtPathWithIntermediateDirectories(dir); !made) kit::log(made.error());
  }
}

}  // namespace

std::string Paths::resolveHome(const std::vector<std::string>& args) {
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
  gHome = dir;
  while (gHome.size() > 1 && gHome.back() == '/') gHome.pop_back();
  createFolders(gHome);
}

const std::string& Paths::home() {
  {
    std::lock_guard<std::mutex> lock(gPathsMutex);
    if (!gHome.empty()) return gHome;
  }
  setHome(resolveHome({}));
  return gHome;
}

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
std::string Paths::temporary() { return pathByAppendingComponent(home(), "tmp"); }

}  // namespace kit
