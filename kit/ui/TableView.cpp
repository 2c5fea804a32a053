/*
 * Shows a long list by keeping cells just for the rows in view. rebuildModel() asks the data
 * source and delegate for counts, titles and heights, computeGeometry() turns the heights into
 * positions, and layoutVisible() makes, moves and recycles cells to match the scroll offset.
 * Scrolling comes in through ScrollForwarder, which lays out again and then informs the table's
 * delegate. Changes to the data need reloadData(), since counts and heights are cached in
 * sections_. Touches pass through tracking_ to userSelect(), which is the path that informs the
 * delegate; the public selection methods change state silently.
 */
#include "kit/ui/TableView.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "kit/foundation/Log.h"
#include "kit/ui/ViewController.h"

namespace kit {

namespace {

// A touch that stays down this long shows the row highlighted before it lifts; a drag that
// starts sooner scrolls without flashing the row.
constexpr double kHighlightDelay = 0.1;
// Cells kept per reuse identifier beyond those on screen.
constexpr size_t kPoolLimit = 32;

}  // namespace

// Lays the rows out again whenever the content moves, and passes every scroll message on to
// the table's own delegate.
class TableView::ScrollForwarder : public ScrollViewDelegate {
 public:
  explicit ScrollForwarder(TableView* table) : table_(table) {}
  void scrollViewDidScroll(ScrollView& s) override {
    // Layout runs first, so a delegate that asks for visible cells gets those of the new offset.
    table_->layoutVisible();
    if (auto d = table_->delegate()) d->scrollViewDidScroll(s);
  }
  void scrollViewWillBeginDragging(ScrollView& s) override {
    if (auto d = table_->delegate()) d->scrollViewWillBeginDragging(s);
  }
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView& s, Point velocity, Point& target) override {
    if (auto d = table_->delegate()) d->scrollViewWillEndDraggingWithVelocityTargetContentOffset(s, velocity, target);
  }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView& s, bool decelerate) override {
    if (auto d = table_->delegate()) d->scrollViewDidEndDraggingWillDecelerate(s, decelerate);
  }
  void scrollViewWillBeginDecelerating(ScrollView& s) override {
    if (auto d = table_->delegate()) d->scrollViewWillBeginDecelerating(s);
  }
  void scrollViewDidEndDecelerating(ScrollView& s) override {
    table_->layoutVisible();
    if (auto d = table_->delegate()) d->scrollViewDidEndDecelerating(s);
  }
  void scrollViewDidEndScrollingAnimation(ScrollView& s) override {
    table_->layoutVisible();
    if (auto d = table_->delegate()) d->scrollViewDidEndScrollingAnimation(s);
  }

 private:
  TableView* table_;  // owns this forwarder
};

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  forwarder_ = std::make_shared<ScrollForwarder>(this);
  // The base class gets the forwarder as its delegate, while the table's own delegate is stored
  // apart in tableDelegate_.
  ScrollView::setDelegate(forwarder_);
  setAlwaysBounceVertical(true);
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::white(0.94) : Color::whiteColor());
}

void TableView::setDataSource(const Weak<TableViewDataSource>& d) {
  dataSource_ = d;
  // Before the first layout there is nothing to refresh, because layoutVisible() builds the model
  // then. The other setters that test loaded_ rely on the same rule.
  if (loaded_) reloadData();
}

void TableView::setDelegate(const Weak<TableViewDelegate>& d) {
  tableDelegate_ = d;
  if (loaded_) reloadData();
}

void TableView::setRowHeight(double h) {
  rowHeight_ = h;
  if (loaded_) reloadData();
}
// Takes effect when the model is next rebuilt or the width changes; rows already laid out keep
// their heights.
void TableView::setEstimatedRowHeight(double h) { estimatedRowHeight_ = h; }
void TableView::setSectionHeaderHeight(double h) {
  sectionHeaderHeight_ = h;
  if (loaded_) reloadData();
}
void TableView::setSectionFooterHeight(double h) {
  sectionFooterHeight_ = h;
  if (loaded_) reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s) {
  separatorStyle_ = s;
  setNeedsLayout();
}
void TableView::setSeparatorColor(std::optional<Color> c) {
  separatorColor_ = c;
  setNeedsLayout();
}

void TableView::setTableHeaderView(Ref<View> v) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(v);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  // The height of this view shifts all the sections below it, so positions are worked out again.
  // Row counts and heights stay as they are, which makes a full reload unnecessary.
  if (loaded_) computeGeometry();
  setNeedsLayout();
}

void TableView::setTableFooterView(Ref<View> v) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(v);
  if (tableFooterView_) addSubview(tableFooterView_);
  if (loaded_) computeGeometry();
  setNeedsLayout();
}

void TableView::setAllowsSelection(bool a) {
  allowsSelection_ = a;
  // Turning selection off also clears what is selected, without telling the delegate.
  if (!a) selectRowAtIndexPath(std::nullopt, false);
}

// ---- cells ----

void TableView::registerCellFactory(const std::string& reuseIdentifier, CellFactory factory) {
  factories_[reuseIdentifier] = std::move(factory);
}

// Takes the cell that was pooled last and prepares it as it leaves the pool. Null means the caller
// has to make a cell itself.
Ref<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& reuseIdentifier) {
  auto it = pool_.find(reuseIdentifier);
  if (it == pool_.end() || it->second.empty()) return nullptr;
  auto cell = it->second.back();
  it->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

Ref<TableViewCell> TableView::dequeueReusableCellWithIdentifierForIndexPath(const std::string& reuseIdentifier,
                                                                           const IndexPath&) {
  // A pooled cell is preferred, and the factory runs when there is none. An identifier without a
  // usable factory is logged and gives null.
  if (auto cell = dequeueReusableCellWithIdentifier(reuseIdentifier)) return cell;
  auto f = factories_.find(reuseIdentifier);
  if (f == factories_.end() || !f->second) {
    log("Table view has no cell registered for the identifier '" + reuseIdentifier + "'");
    return nullptr;
  }
  return f->second(reuseIdentifier);
}

// Takes a cell out of the view and offers it for reuse. Callers remove it from visible_
// themselves, or the same cell could serve two rows.
void TableView::enqueue(const Ref<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  // A cell without an identifier could not be asked for again, so it is let go.
  if (cell->reuseIdentifier().empty()) return;
  auto& pool = pool_[cell->reuseIdentifier()];
  if (pool.size() < kPoolLimit) pool.push_back(cell);
}

// ---- model ----

bool TableView::automaticRows() const { return rowHeight_ == kAutomaticDimension; }

// Decides a header or footer height in a fixed order: a height from the delegate, then the table's
// fixed height, then one derived from the title. kAutomaticDimension at either of the first two
// steps passes the choice on, and negative heights become 0.
double TableView::sectionViewHeight(TableViewHeaderFooterView::Kind kind, int64_t section,
                                    const std::optional<std::string>& title) {
  const bool header = kind == TableViewHeaderFooterView::Kind::Header;
  if (auto d = delegate()) {
    auto h = header ? d->tableViewHeightForHeaderInSection(*this, section)
                    : d->tableViewHeightForFooterInSection(*this, section);
    if (h && *h != kAutomaticDimension) return std::max(0.0, *h);
  }
  const bool grouped = style_ == TableViewStyle::Grouped;
  const double fixed = header ? sectionHeaderHeight_ : sectionFooterHeight_;
  if (fixed != kAutomaticDimension) {
    // A fixed height of 30 on an untitled section gives 0 in a plain table, but 30 in a grouped
    // one, where it serves as spacing.
    if (!grouped && (!title || title->empty())) return 0;
    return std::max(0.0, fixed);
  }
  return TableViewHeaderFooterView::heightForTitle(title.value_or(""), kind, grouped, bounds().width());
}

// Asks for everything anew and fills sections_. The delegate is asked for the height of each row,
// not just of those in view, so that call should be cheap for long lists. Without a data source
// the table ends up with no sections, and the geometry is still brought up to date.
void TableView::rebuildModel() {
  sections_.clear();
  laidOutWidth_ = bounds().width();
  auto ds = dataSource();
  if (ds) {
    auto d = delegate();
    const double estimate = estimatedRowHeight_ > 0 ? estimatedRowHeight_ : kDefaultRowHeight;
    // A negative count is treated as 0, which also keeps the cast to size_t from turning it into a
    // huge number.
    const int64_t count = std::max<int64_t>(0, ds->numberOfSectionsInTableView(*this));
    sections_.resize(size_t(count));
    for (int64_t s = 0; s < count; ++s) {
      auto& sec = sections_[size_t(s)];
      sec.rows = std::max<int64_t>(0, ds->tableViewNumberOfRowsInSection(*this, s));
      sec.header = ds->tableViewTitleForHeaderInSection(*this, s);
      sec.footer = ds->tableViewTitleForFooterInSection(*this, s);
      sec.headerHeight = sectionViewHeight(TableViewHeaderFooterView::Kind::Header, s, sec.header);
      sec.footerHeight = sectionViewHeight(TableViewHeaderFooterView::Kind::Footer, s, sec.footer);
      sec.heights.assign(size_t(sec.rows), 0);
      // 1 marks a height as final and 0 marks it as an estimate, which layoutVisible() replaces
      // once the row has a cell.
      sec.measured.assign(size_t(sec.rows), 1);
      for (int64_t r = 0; r < sec.rows; ++r) {
        std::optional<double> h = d ? d->tableViewHeightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
        // An answer from the delegate wins over the table's row height, even when that answer is
        // automatic.
        const bool automatic = h ? *h == kAutomaticDimension : automaticRows();
        if (automatic) {
          sec.heights[size_t(r)] = estimate;
          sec.measured[size_t(r)] = 0;
        } else {
          sec.heights[size_t(r)] = std::max(0.0, h ? *h : rowHeight_);
        }
      }
    }
  }
  computeGeometry();
}

// Stacks everything from top to bottom and sets the content size. With a table header 50 high, a
// section header of 20 and two rows of 44, the row tops are 70 and 114 and the footer starts at
// 158. Row tops come out in ascending order, which the binary searches in this class depend on.
// Call it after changing heights, as the stored positions do not follow by themselves.
void TableView::computeGeometry() {
  double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
  for (auto& sec : sections_) {
    sec.top = y;
    y += sec.headerHeight;
    sec.rowTops.resize(sec.heights.size());
    for (size_t r = 0; r < sec.heights.size(); ++r) {
      sec.rowTops[r] = y;
      y += sec.heights[r];
    }
    sec.footerTop = y;
    y += sec.footerHeight;
    sec.bottom = y;
  }
  // The heights of the table header and footer are read from their frames at this moment.
  if (tableFooterView_) y += tableFooterView_->frame().height();
  contentHeight_ = y;
  setContentSize({bounds().width(), y});
}

// Drops cells, section views, selection and touch tracking, since old index paths may mean other
// rows in the new data. The cells go to the pool first, so the layout at the end can use them
// again.
void TableView::reloadData() {
  for (auto& [ip, cell] : std::map<IndexPath, Ref<TableViewCell>>(visible_)) enqueue(cell);
  visible_.clear();
  for (auto* views : {&headers_, &footers_}) {
    for (auto& [s, v] : *views) v->removeFromSuperview();
    views->clear();
  }
  selected_.clear();
  // A highlight task still waiting compares its row with tracking_, so this also keeps it from
  // highlighting a row of the new data.
  tracking_.reset();
  rebuildModel();
  loaded_ = true;
  // Shorter content can leave the offset beyond the end, so it is pulled back, but not in the
  // middle of a drag.
  if (!isDragging()) {
    const Point clamped = clampedOffset(contentOffset());
    if (!(clamped == contentOffset())) setContentOffset(clamped);
  }
  layoutVisible();
}

int64_t TableView::numberOfRowsInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return 0;
  return sections_[size_t(section)].rows;
}

// Other methods index sections_ and its rows directly once this has passed, so paths that come
// from outside should be checked here first.
bool TableView::validIndexPath(const IndexPath& ip) const {
  return ip.section >= 0 && ip.section < numberOfSections() && ip.row() >= 0 &&
         ip.row() < sections_[size_t(ip.section)].rows;
}

// ---- geometry ----

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) const {
  // An invalid path gives an empty rectangle. A valid row of zero height does too, so callers that
  // care about the difference also check the path.
  if (!validIndexPath(ip)) return {};
  const auto& sec = sections_[size_t(ip.section)];
  return Rect(0, sec.rowTops[size_t(ip.row())], bounds().width(), sec.heights[size_t(ip.row())]);
}

Rect TableView::rectForHeaderInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  const auto& sec = sections_[size_t(section)];
  return Rect(0, sec.top, bounds().width(), sec.headerHeight);
}

Rect TableView::rectForFooterInSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  const auto& sec = sections_[size_t(section)];
  return Rect(0, sec.footerTop, bounds().width(), sec.footerHeight);
}

Rect TableView::rectForSection(int64_t section) const {
  if (section < 0 || section >= numberOfSections()) return {};
  const auto& sec = sections_[size_t(section)];
  return Rect(0, sec.top, bounds().width(), sec.bottom - sec.top);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  if (p.x < 0 || p.x >= bounds().width()) return std::nullopt;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& sec = sections_[s];
    // Skips sections whose rows do not contain the point; headers and footers therefore give no
    // row.
    if (sec.rows == 0 || p.y < sec.rowTops.front() || p.y >= sec.footerTop) continue;
    // Finds the first row top below the point and steps back one. With tops 70 and 114, y = 100
    // gives row 0 and y = 114 gives row 1. A row of zero height shares its top with the next one
    // and is passed over.
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), p.y);
    const auto row = int64_t(it - sec.rowTops.begin()) - 1;
    if (row >= 0 && sec.heights[size_t(row)] > 0) return IndexPath{int64_t(s), row};
  }
  return std::nullopt;
}

// Finds cells on screen only; a row that exists but is scrolled out gives null.
Ref<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (const auto& [ip, c] : visible_)
    if (c.get() == &cell) return ip;
  return std::nullopt;
}

std::vector<Ref<TableViewCell>> TableView::visibleCells() const {
  std::vector<Ref<TableViewCell>> out;
  for (const auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (const auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

Ref<TableViewHeaderFooterView> TableView::headerViewForSection(int64_t section) const {
  auto it = headers_.find(section);
  return it == headers_.end() ? nullptr : it->second;
}

Ref<TableViewHeaderFooterView> TableView::footerViewForSection(int64_t section) const {
  auto it = footers_.find(section);
  return it == footers_.end() ? nullptr : it->second;
}

// ---- layout ----

// Scrolling moves the offset step by step, so the rows in view are all that need cells.
Rect TableView::visibleRect() const { return Rect(contentOffset(), bounds().size); }

// Needs a valid path. Rows get a line at the bottom, and a grouped section also gets one above its
// first row and a full-width one below its last, which closes the block.
TableViewCell::Separators TableView::separatorsFor(const IndexPath& ip) const {
  TableViewCell::Separators s;
  if (separatorStyle_ == TableViewCellSeparatorStyle::None) return s;
  s.color = separatorColor_;
  s.bottom = true;
  if (style_ == TableViewStyle::Grouped) {
    const auto& sec = sections_[size_t(ip.section)];
    s.top = ip.row() == 0;
    s.bottomFullWidth = ip.row() == sec.rows - 1;
  }
  return s;
}

// Replaces a missing cell with a plain one, so layoutVisible() can use the result without a null
// check.
Ref<TableViewCell> TableView::makeCell(const IndexPath& ip) {
  auto ds = dataSource();
  Ref<TableViewCell> cell = ds ? ds->tableViewCellForRowAtIndexPath(*this, ip) : nullptr;
  if (!cell) {
    // The platform stops here; an empty row keeps the list usable.
    log("Table view data source gave no cell for section " + std::to_string(ip.section) + " row " +
        std::to_string(ip.row()));
    cell = TableViewCell::create();
  }
  return cell;
}

// Brings cells and section views in line with the current offset and width. It first refreshes the
// model if needed, then settles which rows are visible, then sets the final frames. It runs on
// every scroll step, so work added here is repeated often.
void TableView::layoutVisible() {
  // Setting the content size or calling the delegate can lead back here, and a nested run would
  // alter visible_ while the outer one is using it.
  if (inLayout_) return;
  inLayout_ = true;
  if (!loaded_) {
    rebuildModel();
    loaded_ = true;
  } else if (bounds().width() != laidOutWidth_) {
    // Heights that depend on the width are worked out again.
    laidOutWidth_ = bounds().width();
    const double estimate = estimatedRowHeight_ > 0 ? estimatedRowHeight_ : kDefaultRowHeight;
    for (size_t s = 0; s < sections_.size(); ++s) {
      auto& sec = sections_[s];
      sec.headerHeight = sectionViewHeight(TableViewHeaderFooterView::Kind::Header, int64_t(s), sec.header);
      sec.footerHeight = sectionViewHeight(TableViewHeaderFooterView::Kind::Footer, int64_t(s), sec.footer);
      for (size_t r = 0; r < sec.measured.size(); ++r) {
        auto d = delegate();
        std::optional<double> h = d ? d->tableViewHeightForRowAtIndexPath(*this, {int64_t(s), int64_t(r)})
                                    : std::nullopt;
        if (h ? *h == kAutomaticDimension : automaticRows()) {
          // The measured height belonged to the old width, so the row is marked to be measured
          // again.
          sec.measured[r] = 0;
          // Rows out of view go back to the estimate. A row with a cell keeps its old height until
          // it is measured below, which limits how far the rows jump.
          if (!cellForRowAtIndexPath({int64_t(s), int64_t(r)})) sec.heights[r] = estimate;
        }
      }
    }
    computeGeometry();
  }

  const double width = bounds().width();
  auto d = delegate();
  std::set<IndexPath> wanted;
  // Rows of automatic height are measured once their cell exists; their new heights move the
  // rows below, so the visible set is worked out again (a few rounds settle it).
  for (int round = 0; round < 4; ++round) {
    const Rect vis = visibleRect();
    wanted.clear();
    for (size_t s = 0; s < sections_.size(); ++s) {
      const auto& sec = sections_[s];
      if (sec.rows == 0 || sec.footerTop <= vis.minY() || sec.top >= vis.maxY()) continue;
      // Finds the row that crosses the top edge. With tops 70, 114 and 158 and the edge at 100,
      // upper_bound stops at index 1, so the loop starts at row 0, which is still partly in view.
      auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), vis.minY());
      size_t r = first == sec.rowTops.begin() ? 0 : size_t(first - sec.rowTops.begin()) - 1;
      for (; r < size_t(sec.rows) && sec.rowTops[r] < vis.maxY(); ++r)
        if (sec.heights[r] > 0 || !sec.measured[r]) wanted.insert(IndexPath::forRow(int64_t(r), int64_t(s)));
    }
    // Cells that left the view go to the pool first, so the new rows can have them.
    for (auto& [ip, cell] : std::map<IndexPath, Ref<TableViewCell>>(visible_)) {
      // The loop runs over a copy because entries are erased from visible_ on the way. The copy
      // also keeps the cell alive until enqueue() has taken it.
      if (wanted.count(ip)) continue;
      visible_.erase(ip);
      enqueue(cell);
    }
    bool changed = false;
    for (const auto& ip : wanted) {
      auto& sec = sections_[size_t(ip.section)];
      const auto r = size_t(ip.row());
      Ref<TableViewCell> cell = cellForRowAtIndexPath(ip);
      if (!cell) {
        cell = makeCell(ip);
        // The cell is recorded before the delegate hears of it, so a lookup by index path from
        // that callback finds it.
        visible_[ip] = cell;
        cell->setFrame(Rect(0, sec.rowTops[r], width, sec.heights[r]));
        // Selection is kept by index path in selected_, so a row selected while out of view gets
        // its look here.
        cell->setSelected(selected_.count(ip) > 0, false);
        cell->setSeparators(separatorsFor(ip));
        if (d) d->tableViewWillDisplayCellForRowAtIndexPath(*this, *cell, ip);
        // Index 0 puts the cell beneath the other subviews, so it cannot cover section headers.
        if (cell->superview().get() != this) insertSubviewAtIndex(cell, 0);
      }
      // Each automatic row is measured once per width or reload. If an estimate of 44 turns out to
      // be 60, the rows below move down by 16 and another round has to check which are still in
      // view.
      if (!sec.measured[r]) {
        sec.measured[r] = 1;
        const double h = cell->sizeThatFits({width, 0}).height;
        if (h != sec.heights[r]) {
          sec.heights[r] = h;
          changed = true;
        }
      }
    }
    if (!changed) break;
    computeGeometry();
  }

  // Cells placed in an earlier round may have moved since, so their frames are set again from the
  // final positions. Separators are refreshed here too, which is how a new style or colour reaches
  // cells already on screen.
  for (auto& [ip, cell] : visible_) {
    const auto& sec = sections_[size_t(ip.section)];
    cell->setFrame(Rect(0, sec.rowTops[size_t(ip.row())], width, sec.heights[size_t(ip.row())]));
    cell->setSeparators(separatorsFor(ip));
  }
  const Rect vis = visibleRect();
  placeSectionViews(vis);
  // The table header and footer take the table's width but keep their own heights, which
  // computeGeometry() has counted.
  if (tableHeaderView_) tableHeaderView_->setFrame(Rect(0, 0, width, tableHeaderView_->frame().height()));
  if (tableFooterView_)
    tableFooterView_->setFrame(
        Rect(0, contentHeight_ - tableFooterView_->frame().height(), width, tableFooterView_->frame().height()));
  inLayout_ = false;
}

// Keeps one view for each titled header and footer in view and removes the rest. Unlike cells,
// these views are not pooled but made anew when they come back.
void TableView::placeSectionViews(const Rect& vis) {
  using Kind = TableViewHeaderFooterView::Kind;
  const bool grouped = style_ == TableViewStyle::Grouped;
  const double width = bounds().width();
  auto d = delegate();
  // Makes, moves or removes the view of one section. Calling it with shown false for a section
  // that has no view does nothing.
  auto place = [&](std::map<int64_t, Ref<TableViewHeaderFooterView>>& views, Kind kind, int64_t s, bool shown,
                   const std::optional<std::string>& title, Rect frame) {
    auto it = views.find(s);
    if (!shown) {
      if (it != views.end()) {
        it->second->removeFromSuperview();
        views.erase(it);
      }
      return;
    }
    Ref<TableViewHeaderFooterView> v;
    if (it == views.end()) {
      v = TableViewHeaderFooterView::create(kind, grouped);
      // The title is set just once, when the view is made; a new title arrives through
      // reloadData(), which discards the old views.
      v->setTitle(title.value_or(""));
      v->setFrame(frame);
      views[s] = v;
      if (d) {
        if (kind == Kind::Header)
          d->tableViewWillDisplayHeaderViewForSection(*this, *v, s);
        else
          d->tableViewWillDisplayFooterViewForSection(*this, *v, s);
      }
      addSubview(v);
    } else {
      v = it->second;
      v->setFrame(frame);
    }
    // Floating headers lie over the rows that scroll under them.
    if (!grouped) bringSubviewToFront(v);
  };
  for (size_t i = 0; i < sections_.size(); ++i) {
    const auto& sec = sections_[i];
    const auto s = int64_t(i);
    const bool titled = sec.header && !sec.header->empty();
    Rect header(0, sec.top, width, sec.headerHeight);
    // Untitled sections keep their spacing without a view.
    bool showHeader = sec.headerHeight > 0 && titled;
    if (showHeader && !grouped) {
      // Plain headers stay at the top while their section is in view.
      const double y = std::clamp(vis.minY(), sec.top, std::max(sec.top, sec.footerTop - sec.headerHeight));
      // For a section top of 0, a header height of 30 and a footer top of 200, an offset of 50
      // puts the header at 50. At 190 it stops at 170, so the end of the section pushes it out of
      // view.
      header = Rect(0, y, width, sec.headerHeight);
      // Visibility is judged by the whole section, because the header's resting place may have
      // scrolled away long before.
      showHeader = sec.top < vis.maxY() && sec.bottom > vis.minY();
    } else if (showHeader) {
      showHeader = header.intersects(vis);
    }
    place(headers_, Kind::Header, s, showHeader, sec.header, header);
    const Rect footer(0, sec.footerTop, width, sec.footerHeight);
    const bool titledFooter = sec.footer && !sec.footer->empty();
    // Footers do not float; they show when their own place is in view.
    place(footers_, Kind::Footer, s, sec.footerHeight > 0 && titledFooter && footer.intersects(vis),
          sec.footer, footer);
  }
}

void TableView::layoutSubviews() { layoutVisible(); }

// ---- selection ----

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  // When several rows are selected, this is the first in the set's order.
  return *selected_.begin();
}

// Selects from code and leaves a single row selected. A null path clears the selection, and so
// does an invalid one, because the other rows are deselected before the path is checked. The
// delegate is not told, unlike in userSelect().
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                                     TableViewScrollPosition position) {
  // Works on a copy, since the loop erases from the set.
  for (const auto& other : std::set<IndexPath>(selected_)) {
    if (ip && other == *ip) continue;
    selected_.erase(other);
    if (auto c = cellForRowAtIndexPath(other)) c->setSelected(false, animated);
  }
  if (!ip || !validIndexPath(*ip)) return;
  selected_.insert(*ip);
  if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
  if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

// Also works for rows out of view: the set is updated, and the cell is touched when there is one.
void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
  selected_.erase(ip);
  if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
  const Rect r = rectForRowAtIndexPath(ip);
  // A valid row of zero height still has a position and can be scrolled to; just an invalid path
  // stops here.
  if (r.isEmpty() && !validIndexPath(ip)) return;
  const Rect b = bounds();
  Point o = contentOffset();
  // In a table 400 high, a row from 500 to 544 gives an offset of 500 for Top, 522 - 200 = 322 for
  // Middle and 544 - 400 = 144 for Bottom.
  switch (position) {
    case TableViewScrollPosition::Top: o.y = r.minY(); break;
    case TableViewScrollPosition::Middle: o.y = r.midY() - b.height() / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - b.height(); break;
    // Moves as little as needed, and a row that is fully in view leaves the offset alone.
    case TableViewScrollPosition::None:
      if (r.minY() < b.minY()) o.y = r.minY();
      else if (r.maxY() > b.maxY()) o.y = r.maxY() - b.height();
      break;
  }
  // The wanted offset may lie past the ends of the content, for instance when the last row is
  // asked to the top, so it is clamped.
  setContentOffset(clampedOffset(o), animated);
}

Ref<ViewController> TableView::owningViewController() const {
  // Starts at the table itself and climbs until a view has a controller.
  for (Ref<const View> v = self(); v; v = v->superview())
    if (auto vc = v->viewController()) return vc;
  return nullptr;
}

// Selection by touch, in the order the delegate sees it: it may first veto or redirect, then hears
// of the deselected rows, and at the end of the selected one.
void TableView::userSelect(const IndexPath& ip) {
  // The callbacks below may remove the table from its parent, so this reference keeps it alive
  // until the method returns.
  Ref<View> keep = self();
  auto d = delegate();
  // The delegate may return another row, or nothing to refuse the selection. Without a delegate
  // the tapped row is taken.
  const std::optional<IndexPath> target = d ? d->tableViewWillSelectRowAtIndexPath(*this, ip) : ip;
  // The highlight is removed from the tapped row, which need not be the one that gets selected.
  if (auto c = cellForRowAtIndexPath(ip)) c->setHighlighted(false);
  if (!target || !validIndexPath(*target)) return;
  for (const auto& other : std::set<IndexPath>(selected_)) {
    if (other == *target) continue;
    deselectRowAtIndexPath(other, false);
    if (d) d->tableViewDidDeselectRowAtIndexPath(*this, other);
  }
  selected_.insert(*target);
  // Looked up after the deselection callbacks, because those can change which cells exist.
  auto cell = cellForRowAtIndexPath(*target);
  if (cell) cell->setSelected(true, false);
  // A segue the storyboard attached to the cell runs before the delegate hears of the
  // selection, as on the platform.
  if (cell && !cell->selectionSegueIdentifier().empty())
    if (auto vc = owningViewController()) vc->performSegueWithIdentifier(cell->selectionSegueIdentifier(), std::any(cell));
  if (d) d->tableViewDidSelectRowAtIndexPath(*this, *target);
}

void TableView::accessoryButtonTappedForCell(TableViewCell& cell) {
  auto ip = indexPathForCell(cell);
  // A cell that is no longer on screen has no index path, and its tap is dropped.
  if (!ip) return;
  if (auto d = delegate()) d->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *ip);
}

// ---- touches ----

void TableView::touchesBegan(const TouchSet& touches, const Event* event) {
  // Gives up an earlier touch first, so that at most one row is tracked and one highlight task is
  // waiting.
  endTracking(false, nullptr);
  if (touches.empty() || (event && event->allTouches.size() > 1) || !allowsSelection_) return;
  // A touch that stops moving content only stops it.
  if (touchStoppedScrolling()) return;
  auto ip = indexPathForRowAtPoint(touches.front()->locationInView(this));
  if (!ip) return;
  // A refusal here stops selection as well as the highlight, because the row is not tracked at
  // all.
  if (auto d = delegate(); d && !d->tableViewShouldHighlightRowAtIndexPath(*this, *ip)) return;
  tracking_ = ip;
  // The task holds a weak reference, so a waiting highlight does not keep a removed table alive.
  Weak<View> weak = self();
  const IndexPath row = *ip;
  highlightTask_ = RunLoop::main().after(kHighlightDelay, [weak, row] {
    auto table = std::static_pointer_cast<TableView>(weak.lock());
    if (!table) return;
    // The task has run, so its number is cleared to keep endTracking() from cancelling it later.
    table->highlightTask_ = 0;
    if (table->tracking_ == row)
      if (auto c = table->cellForRowAtIndexPath(row)) c->setHighlighted(true);
  });
}

void TableView::touchesMoved(const TouchSet& touches, const Event*) {
  // Once a touch has left its row, tracking_ is empty, so coming back to the row does not resume
  // it.
  if (!tracking_ || touches.empty()) return;
  // Leaving the row gives the touch up.
  if (indexPathForRowAtPoint(touches.front()->locationInView(this)) != tracking_) endTracking(false, nullptr);
}

void TableView::touchesEnded(const TouchSet& touches, const Event*) {
  endTracking(true, touches.empty() ? nullptr : touches.front().get());
}

void TableView::touchesCancelled(const TouchSet&, const Event*) { endTracking(false, nullptr); }

// Ends the touch for a lift, a cancel or a move off the row. The row is selected only when select
// is set and the touch is still over the row where it began; otherwise its highlight is removed.
void TableView::endTracking(bool select, const Touch* touch) {
  if (highlightTask_) {
    RunLoop::main().cancel(highlightTask_);
    highlightTask_ = 0;
  }
  auto ip = tracking_;
  // Cleared before userSelect() runs, so a callback that reloads the table or starts a new touch
  // finds no old state.
  tracking_.reset();
  if (!ip) return;
  if (select && touch && indexPathForRowAtPoint(touch->locationInView(this)) == ip) {
    // A quick tap shows the highlight at once, then selects.
    if (auto c = cellForRowAtIndexPath(*ip)) c->setHighlighted(true);
    userSelect(*ip);
    return;
  }
  if (auto c = cellForRowAtIndexPath(*ip)) c->setHighlighted(false);
}

}  // namespace kit
