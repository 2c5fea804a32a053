#pragma once

namespace quillmark {

// The application's storyboards, built in code: factories by storyboard name and scene
// identifier, the initial scenes and the segues.
//
// "Main": the initial scene is a navigation controller whose root is the projects gallery;
// scenes of the gallery, the editor and the settings screen; the gallery's segues
// "ShowDrawingModalSegue" (modal) and "ShowDrawingInNavSegue" (push) to the editor and
// "ShowSettingsSegue" (push) from its settings button; the editor's panels
// "LayerViewSidebar", "ToolSettingsBarView" and "EmojiBarView".
// "FSFileSystemView": the Documents browser, a navigation controller as its initial scene
// whose top screen is the folder list; the list's segues "DirectorySegue" (a folder row, to a
// new list) and "FileSegue" (to a file's details); its cells "DirectoryCell" and "FileCell".
// Also binds the row icons of the settings tables to the application's images.
struct Storyboards {
  static constexpr const char* kMain = "Main";
  static constexpr const char* kFileSystem = "FSFileSystemView";
  static constexpr const char* kMainNavigation = "QKNavigationController";
  static constexpr const char* kFileSystemNavigation = "FSNavigationController";
  static constexpr const char* kFileSystemRoot = "FSDirectoryViewController";
  static constexpr const char* kFileSystemFile = "FSFileViewController";
  static constexpr const char* kShowSettingsSegue = "ShowSettingsSegue";

  // Registers every storyboard (again after Storyboard::resetRegistry).
  static void registerAll();
};

}  // namespace quillmark
