#include "kit/foundation/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Log.h"

namespace kit {
namespace {

std::mutex gMutex;
std::string gHome;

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
  std::lock_guard<std::mutex> lock(gMutex);
  gHome = dir;
  while (gHome.size() > 1 && gHome.back() == '/') gHome.pop_back();
  createFolders(gHome);
}

const std::string& Paths::home() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gHome.empty()) return gHome;
  }
  setHome(resolveHome({}));
  return gHome;
}

std::string Paths::documents() { return pathByAppendingComponent(home(), "Documents"); }
std::string Paths::library() { return pathByAppendingComponent(home(), "Library"); }
std::string Paths::preferences() { return pathByAppendingComponent(home(), "Library/Preferences"); }
std::string Paths::temporary() { return pathByAppendingComponent(home(), "tmp"); }

}  // namespace kit
