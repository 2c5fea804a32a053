/*
 * Shows one file's details in fixed cells that are handed in once and then returned by row,
 * without any reuse. The file path and the cells must be set before the view loads, because
 * loading is what fills the texts; a later change of path shows only after populateView is called
 * again.
 */
#include "Quillmark/app/FSFileViewController.h"

#include "Quillmark/app/FSFileStatistics.h"
#include "kit/foundation/DateFormatter.h"

namespace quillmark {

void FSFileViewController::setStaticCells(std::vector<kit::Ref<kit::TableViewCell>> cells,
                                          const kit::Ref<kit::TableViewCell>& name,
                                          const kit::Ref<kit::TableViewCell>& size,
                                          const kit::Ref<kit::TableViewCell>& created) {
  // This vector is the owner and the three outlets are weak, so a named cell that is missing from
  // it may expire, and populateView then skips it.
  staticCells_ = std::move(cells);
  nameCell_ = name;
  sizeCell_ = size;
  createdCell_ = created;
}

void FSFileViewController::viewDidLoad() {
  kit::TableViewController::viewDidLoad();
  populateView();
}

double FSFileViewController::shownCreationDate(const kit::FileAttributes& attributes) {
  // A missing creation date is an empty optional, which value_or replaces with the modification
  // date.
  return attributes.creationDate.value_or(attributes.modificationDate);
}

std::string FSFileViewController::dateText(double secondsSinceEpoch) {
  kit::DateFormatter formatter;
  formatter.setDateStyle(kit::DateFormatterStyle::Medium);
  formatter.setTimeStyle(kit::DateFormatterStyle::Medium);
  return formatter.stringFromDate(secondsSinceEpoch);
}

void FSFileViewController::populateView() {
  // A cell that is gone or has no detail label is passed over. When the attributes cannot be read,
  // size and date become empty while the name still shows.
  auto set = [](const kit::Ref<kit::TableViewCell>& cell, const std::string& text) {
    if (cell && cell->detailTextLabel()) cell->detailTextLabel()->setText(text);
  };
  set(nameCell(), kit::lastPathComponent(filePath_));
  // The file itself, also when it is a symbolic link.
  auto attributes = kit::FileManager::defaultManager().linkAttributesOfItemAtPath(filePath_);
  set(sizeCell(), attributes ? stringWithFileSize(int64_t(attributes->size)) : std::string());
  set(createdCell(), attributes ? dateText(shownCreationDate(*attributes)) : std::string());
  for (const auto& cell : staticCells_) cell->setNeedsLayout();
}

int64_t FSFileViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
  return section == 0 ? int64_t(staticCells_.size()) : 0;
}

kit::Ref<kit::TableViewCell> FSFileViewController::tableViewCellForRowAtIndexPath(kit::TableView&,
                                                                                  const kit::IndexPath& ip) {
  // The row is checked for being negative before the cast to size_t, which would turn it into a
  // huge index.
  if (ip.section != 0 || ip.row() < 0 || size_t(ip.row()) >= staticCells_.size()) return nullptr;
  return staticCells_[size_t(ip.row())];
}

}  // namespace quillmark
