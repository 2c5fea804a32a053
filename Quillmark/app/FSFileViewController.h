#pragma once
#include <string>
#include <vector>

#include "kit/foundation/FileManager.h"
#include "kit/ui/TableViewController.h"

namespace quillmark {

// The details of one file of the Documents browser: its name, size and creation date, in the
// three static cells of its storyboard scene.
class FSFileViewController : public kit::TableViewController {
 public:
  FSFileViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

  // Storyboard outlets.
  kit::Ref<kit::TableViewCell> nameCell() const { return nameCell_.lock(); }
  kit::Ref<kit::TableViewCell> sizeCell() const { return sizeCell_.lock(); }
  kit::Ref<kit::TableViewCell> createdCell() const { return createdCell_.lock(); }
  // The storyboard's static cells, in order (it owns them); the outlets point into them.
  void setStaticCells(std::vector<kit::Ref<kit::TableViewCell>> cells, const kit::Ref<kit::TableViewCell>& name,
                      const kit::Ref<kit::TableViewCell>& size, const kit::Ref<kit::TableViewCell>& created);

  const std::string& filePath() const { return filePath_; }
  void setFilePath(const std::string& p) { filePath_ = p; }

  void viewDidLoad() override;
  void populateView();

  // The date shown as created: the creation date, else (a file system that records none) the
  // modification date.
  static double shownCreationDate(const kit::FileAttributes& attributes);
  // The date in the user's locale, medium date and time styles.
  static std::string dateText(double secondsSinceEpoch);

  int64_t tableViewNumberOfRowsInSection(kit::TableView& tableView, int64_t section) override;
  kit::Ref<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;

 private:
  std::vector<kit::Ref<kit::TableViewCell>> staticCells_;
  kit::Weak<kit::TableViewCell> nameCell_, sizeCell_, createdCell_;
  std::string filePath_;
};

}  // namespace quillmark
