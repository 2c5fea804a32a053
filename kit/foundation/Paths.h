#pragma once
#include <string>
#include <vector>

namespace kit {

// The application's home folder with Documents/, Library/ (Library/Preferences) and tmp/.
// Chosen by --home, else $QUILLMARK_HOME, else $XDG_DATA_HOME/quillmark (~/.local/share/quillmark).
struct Paths {
  static void setHome(const std::string& dir);  // creates the folders
  static const std::string& home();
  static std::string documents();
  static std::string library();
  static std::string preferences();
  static std::string temporary();
  // Resolves the home from the command line and the environment (does not create it).
  static std::string resolveHome(const std::vector<std::string>& args);
};

}  // namespace kit
