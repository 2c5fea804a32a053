#pragma once
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

namespace kit {

// A screen whose view is a table that it feeds and answers as data source and delegate.
// Subclasses override the table calls they need.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}

  // The table (the view, loaded on first use).
  Ref<TableView> tableView();
  // Clears the table's selection (animated) each time the screen is about to appear.
  bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
  void setClearsSelectionOnViewWillAppear(bool c) { clearsSelection_ = c; }

  void loadView() override;
  void viewWillAppear(bool animated) override;

  int64_t tableViewNumberOfRowsInSection(TableView&, int64_t) override { return 0; }
  Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override { return nullptr; }

 private:
  TableViewStyle style_;
  bool clearsSelection_ = true;
};

}  // namespace kit
