#pragma once
#include <any>
#include <string>
#include <vector>

#include "kit/ui/Label.h"
#include "kit/ui/TableViewController.h"

namespace quillmark {

// A developer's browser of the Documents folder: the entries of one folder with file counts and
// sizes, folders opening in a new list ("DirectorySegue"), files in a details screen
// ("FileSegue", from a row's detail button). Its screens come from the storyboard
// "FSFileSystemView"; nothing else in the application opens it.
class FSDirectoryViewController : public kit::TableViewController {
 public:
  static constexpr const char* kDirectoryCell = "DirectoryCell";
  static constexpr const char* kFileCell = "FileCell";
  static constexpr const char* kDirectorySegue = "DirectorySegue";
  static constexpr const char* kFileSegue = "FileSegue";

  FSDirectoryViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

  // Storyboard outlet: shows the totals of the folder.
  kit::Ref<kit::Label> summaryLabel() const { return summaryLabel_.lock(); }
  void setSummaryLabel(const kit::Ref<kit::Label>& l) { summaryLabel_ = l; }
  // Entry names of startingPath.
  const std::vector<std::string>& directoryContents() const { return directoryContents_; }
  // The top folder; the user's Documents folder unless set.
  const std::string& rootPath() const { return rootPath_; }
  void setRootPath(const std::string& p) { rootPath_ = p; }
  // The title of the top folder's screen; empty by default.
  const std::string& rootPathTitle() const { return rootPathTitle_; }
  void setRootPathTitle(const std::string& t) { rootPathTitle_ = t; }
  // The folder this screen lists; rootPath unless set.
  const std::string& startingPath() const { return startingPath_; }
  void setStartingPath(const std::string& p) { startingPath_ = p; }

  void viewDidLoad() override;
  void initializePropertyDefaults();
  void populateDirectoryContents();
  void populateSummaryView();
  void populateDirectoryCellForPath(kit::TableViewCell& cell, const std::string& path);
  void populateFileCellForPath(kit::TableViewCell& cell, const std::string& path);

  int64_t tableViewNumberOfRowsInSection(kit::TableView& tableView, int64_t section) override;
  kit::Ref<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;
  void tableViewAccessoryButtonTappedForRowWithIndexPath(kit::TableView& tableView,
                                                         const kit::IndexPath& indexPath) override;
  void prepareForSegue(kit::StoryboardSegue& segue, const std::any& sender) override;

  // Storyboard actions.
  void doneTapped();
  void rootDirectoryTapped();

 private:
  std::string pathOfEntry(size_t index) const;

  kit::Weak<kit::Label> summaryLabel_;
  std::vector<std::string> directoryContents_;
  std::string rootPath_;
  std::string rootPathTitle_;
  std::string startingPath_;
};

}  // namespace quillmark
