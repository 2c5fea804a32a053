#pragma once
#include <string>
#include <vector>

namespace kit {

// The application's home folder with Documents/, Library/ (Library/Preferences) and tmp/.
// Chosen by --home, else $QUILLMARK_HOME, else $XDG_DATA_HOME/quillmark (~/.local/share/quillmark).
struct Paths {
  static void setHome(const std::string& dir);  // creates the folders
  // A copy: another thread may set the home meanwhile.
  static std::string home();
  static std::string documents();
  static std::string library();
  static std::string preferences();
  // The program's temporary folder: a folder of its own in <home>/tmp ("quillmark", else the
  // first free "quillmark-N"), which holds its marker (OwnedFolder); made on first use.
  static std::string temporary();
  // Resolves the home from the command line and the environment (does not create it).
  static std::string resolveHome(const std::vector<std::string>& args);
  // Whether the home was chosen by the user (--home or $QUILLMARK_HOME) rather than defaulted.
  static bool homeIsChosen(const std::vector<std::string>& args);

  // The photo library: the folder the application saves pictures into and picks them from.
  // <home>/Pictures unless set (the program sets the desktop's Pictures/Quillmark when the home
  // was not chosen). Not created here.
  static std::string photoLibrary();
  static void setPhotoLibrary(const std::string& dir);
  // The desktop's Pictures folder: `xdg-user-dir PICTURES`, else ~/Pictures. Asked once.
  static std::string desktopPictures();
};

}  // namespace kit
