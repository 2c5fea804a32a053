#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TableViewHeaderFooterView.h"

namespace kit {

class TableView;

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine };

// What a table shows: its sections, rows, cells and section titles.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int64_t numberOfSectionsInTableView(TableView&) { return 1; }
  virtual int64_t tableViewNumberOfRowsInSection(TableView& tableView, int64_t section) = 0;
  // A cell for the row, usually dequeued by its reuse identifier.
  virtual Ref<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
  virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int64_t) { return std::nullopt; }
  virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int64_t) { return std::nullopt; }
};

// How a table looks and what it does on selection. Heights answered with nothing come from
// the table's own settings. A table's delegate is also its scroll view delegate.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, int64_t) { return std::nullopt; }
  virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, int64_t) { return std::nullopt; }
  virtual void tableViewWillDisplayCellForRowAtIndexPath(TableView&, TableViewCell&, const IndexPath&) {}
  virtual void tableViewWillDisplayHeaderViewForSection(TableView&, View&, int64_t) {}
  virtual void tableViewWillDisplayFooterViewForSection(TableView&, View&, int64_t) {}
  // False: a touch neither highlights nor selects the row.
  virtual bool tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
  // The row to select instead (nothing: no selection).
  virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
  virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath&) {}
};

// A vertical list of rows in sections, on a scroll view. Only the rows in view have cells;
// cells that scroll out go to a pool per reuse identifier and are handed out again. The plain
// style floats section headers at the top while their section is in view; the grouped style
// spaces sections apart and frames them with separator lines.
class TableView : public ScrollView {
 public:
  // A row height worked out from the cell's content (or a header's from its title).
  static constexpr double kAutomaticDimension = -1;
  static constexpr double kDefaultRowHeight = 44;

  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  static Ref<TableView> create(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain) {
    return std::make_shared<TableView>(frame, style);
  }

  TableViewStyle style() const { return style_; }

  // Both held weakly.
  void setDataSource(const Weak<TableViewDataSource>& d);
  Ref<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(const Weak<TableViewDelegate>& d);
  Ref<TableViewDelegate> delegate() const { return tableDelegate_.lock(); }

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  // Used for rows of automatic height until their cell is measured.
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double h);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double h);
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double h);

  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s);
  std::optional<Color> separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::optional<Color> c);

  // Views above the first section and below the last; they keep their height.
  Ref<View> tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(Ref<View> v);
  Ref<View> tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(Ref<View> v);

  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a);

  // Cells made on demand for an identifier when the pool has none.
  using CellFactory = std::function<Ref<TableViewCell>(const std::string& reuseIdentifier)>;
  void registerCellFactory(const std::string& reuseIdentifier, CellFactory factory);
  // A pooled cell of that identifier, else null.
  Ref<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier);
  // A pooled cell, else one from the registered factory, else null (logged).
  Ref<TableViewCell> dequeueReusableCellWithIdentifierForIndexPath(const std::string& reuseIdentifier,
                                                                   const IndexPath& indexPath);

  // Asks the data source for everything again; the selection is cleared.
  virtual void reloadData();

  int64_t numberOfSections() const { return int64_t(sections_.size()); }
  int64_t numberOfRowsInSection(int64_t section) const;

  // The visible cell of a row, else null.
  Ref<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
  std::vector<Ref<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  Ref<TableViewHeaderFooterView> headerViewForSection(int64_t section) const;
  Ref<TableViewHeaderFooterView> footerViewForSection(int64_t section) const;

  // In the table's content coordinates; empty for positions that do not exist.
  Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
  Rect rectForHeaderInSection(int64_t section) const;
  Rect rectForFooterInSection(int64_t section) const;
  Rect rectForSection(int64_t section) const;

  std::optional<IndexPath> indexPathForSelectedRow() const;
  // Selects without asking the delegate (nothing: clears the selection).
  void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                            TableViewScrollPosition position = TableViewScrollPosition::None);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

  // From a cell's detail button.
  void accessoryButtonTappedForCell(TableViewCell& cell);

  void layoutSubviews() override;
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesMoved(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;
  void touchesCancelled(const TouchSet& touches, const Event* event) override;

 private:
  class ScrollForwarder;
  struct SectionModel {
    int64_t rows = 0;
    std::optional<std::string> header, footer;
    double headerHeight = 0, footerHeight = 0;
    std::vector<double> heights;
    std::vector<char> measured;
    double top = 0;                 // where the header starts
    std::vector<double> rowTops;    // where each row starts
    double footerTop = 0;
    double bottom = 0;
  };

  void rebuildModel();
  void computeGeometry();
  // A section header's or footer's height: the delegate's, the table's fixed one, or the
  // one its title needs.
  double sectionViewHeight(TableViewHeaderFooterView::Kind kind, int64_t section,
                           const std::optional<std::string>& title);
  bool automaticRows() const;
  // Makes cells, headers and footers for what is in view and drops the rest.
  void layoutVisible();
  Rect visibleRect() const;
  Ref<TableViewCell> makeCell(const IndexPath& ip);
  void enqueue(const Ref<TableViewCell>& cell);
  void placeSectionViews(const Rect& visible);
  TableViewCell::Separators separatorsFor(const IndexPath& ip) const;
  bool validIndexPath(const IndexPath& ip) const;
  void userSelect(const IndexPath& ip);
  void endTracking(bool select, const Touch* touch);
  Ref<ViewController> owningViewController() const;

  TableViewStyle style_;
  Weak<TableViewDataSource> dataSource_;
  Weak<TableViewDelegate> tableDelegate_;
  std::shared_ptr<ScrollForwarder> forwarder_;
  double rowHeight_ = kDefaultRowHeight;
  double estimatedRowHeight_ = kDefaultRowHeight;
  double sectionHeaderHeight_ = kAutomaticDimension;
  double sectionFooterHeight_ = kAutomaticDimension;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  std::optional<Color> separatorColor_ = Color::white(0.78);
  Ref<View> tableHeaderView_, tableFooterView_;
  bool allowsSelection_ = true;

  bool loaded_ = false;
  bool inLayout_ = false;
  double laidOutWidth_ = -1;
  std::vector<SectionModel> sections_;
  double contentHeight_ = 0;
  std::map<IndexPath, Ref<TableViewCell>> visible_;
  std::map<std::string, std::vector<Ref<TableViewCell>>> pool_;
  std::map<std::string, CellFactory> factories_;
  std::map<int64_t, Ref<TableViewHeaderFooterView>> headers_, footers_;
  std::set<IndexPath> selected_;

  // The row a touch went down on, and its delayed highlight.
  std::optional<IndexPath> tracking_;
  TaskID highlightTask_ = 0;
};

}  // namespace kit
