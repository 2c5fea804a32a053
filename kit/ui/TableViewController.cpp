/*
 * Makes a table the controller's view, with the controller as its data source and delegate, and
 * clears the row selection as the screen is about to appear.
 */
#include "kit/ui/TableViewController.h"

#include "kit/ui/Screen.h"

namespace kit {

// The cast is unchecked, so an override of loadView must still set a TableView.
Ref<TableView> TableViewController::tableView() { return std::static_pointer_cast<TableView>(view()); }

void TableViewController::loadView() {
  auto table = TableView::create(Screen::main().bounds(), style_);
  auto me = shared_from_this();
  table->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(me));
  table->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(me));
  setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (!clearsSelection_) return;
  auto table = tableView();
  if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, animated);
}

}  // namespace kit
