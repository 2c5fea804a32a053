#pragma once
#include <functional>
#include <vector>

#include "Quillmark/app/Section.h"
#include "Quillmark/app/SwitchCellDelegate.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"

namespace quillmark {

class HeaderAnimationView;

// Fills a table cell from a row: title, subtitle text, accessory, icon.
void fillDefaults(kit::TableViewCell& cell, StyledRow& row);

// A screen that shows sections of rows in a grouped table under a dark header band with a
// looping animation, fills each cell from its row, and turns taps and switch changes into row
// actions (run from a task queued on the main queue).
class RowTableViewController : public kit::ViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public SwitchCellDelegate {
 public:
  static constexpr const char* kAnimationName = "RateAppAnimation";

  // A grouped table with a zero frame.
  RowTableViewController();
  // A table of the given style with a zero frame.
  explicit RowTableViewController(kit::TableViewStyle style);
  ~RowTableViewController() override;

  bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
  void setClearsSelectionOnViewWillAppear(bool c) { clearsSelectionOnViewWillAppear_ = c; }
  kit::Ref<kit::TableView> tableView() const { return tableView_; }
  void setTableView(kit::Ref<kit::TableView> t) { tableView_ = std::move(t); }

  // The model; every assignment or in-place change reloads the whole table.
  const std::vector<kit::Ref<Section>>& tableContents() const { return tableContents_; }
  void setTableContents(std::vector<kit::Ref<Section>> contents);
  void modifyTableContents(const std::function<void(std::vector<kit::Ref<Section>>&)>& change);

  // The header band's height, set when the view loads.
  double animationHeight() const { return animationHeight_; }
  void setAnimationHeight(double h) { animationHeight_ = h; }

  // Adds and starts one more header animation view; it fades out and goes once the player
  // reports the end of playing.
  virtual void setupBGAnimation();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // kit::TableViewDataSource
  int64_t numberOfSectionsInTableView(kit::TableView& tableView) override;
  int64_t tableViewNumberOfRowsInSection(kit::TableView& tableView, int64_t section) override;
  std::optional<std::string> tableViewTitleForHeaderInSection(kit::TableView& tableView, int64_t section) override;
  kit::Ref<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView& tableView,
                                                              const kit::IndexPath& indexPath) override;
  std::optional<std::string> tableViewTitleForFooterInSection(kit::TableView& tableView, int64_t section) override;
  // kit::TableViewDelegate
  void tableViewWillDisplayHeaderViewForSection(kit::TableView& tableView, kit::View& view, int64_t section) override;
  void tableViewWillDisplayFooterViewForSection(kit::TableView& tableView, kit::View& view, int64_t section) override;
  bool tableViewShouldHighlightRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;
  void tableViewDidSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath) override;
  // SwitchCellDelegate
  void switchCell(SwitchCell& cell, bool didToggleSwitch) override;

  // The header band, once the view is loaded.
  kit::Ref<kit::ImageView> headerBand() const { return headerBand_; }
  // The header animation views on screen, oldest first.
  std::vector<kit::Ref<HeaderAnimationView>> animationViews() const;

 protected:
  // Makes an empty animation view (the application's vector animation player).
  virtual kit::Ref<HeaderAnimationView> makeAnimationView();

 private:
  kit::Ref<StyledRow> rowAt(const kit::IndexPath& indexPath) const;
  void reload();

  bool clearsSelectionOnViewWillAppear_ = true;
  kit::Ref<kit::TableView> tableView_;
  std::vector<kit::Ref<Section>> tableContents_;
  double animationHeight_ = 0;
  kit::Ref<kit::ImageView> headerBand_;
  std::vector<kit::Weak<HeaderAnimationView>> animations_;
};

}  // namespace quillmark
