/*
 * Shows columns of rows as wheels: each column is a vertical scroll view whose content inset puts
 * row 0 in the middle band at rest. Columns are built lazily, by the first layout while showing or
 * by a query, and built_ marks whether they match the current data source and delegate. Each
 * offset change runs layoutRows, which adds, recycles, centres and fades row views. When a drag,
 * deceleration or animation ends, the scroll delegate calls columnSettled, which reads the
 * selected row back from the offset and reports it only if the user caused the movement.
 */
#include "kit/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Label.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

// One column of the wheel: a vertical scroll view whose offset names the row in the band.
class PickerColumn : public ScrollView {
 public:
  PickerColumn(const Weak<View>& picker, size_t index) : picker_(picker), index_(index) {}
  // Runs on each offset change, so rows and their fading follow the finger. The picker owns its
  // columns, so the link back is weak. layoutRows ignores an index that is not in columns_.
  void contentOffsetDidChange() override {
    if (auto p = std::static_pointer_cast<PickerView>(picker_.lock())) p->layoutRows(index_);
  }

 private:
  Weak<View> picker_;
  size_t index_;
};

namespace {

// Tells the picker when a column comes to rest and keeps every rest on a row.
class ColumnDelegate : public ScrollViewDelegate {
 public:
  ColumnDelegate(std::function<double(double)> snap, std::function<void(bool)> settled)
      : snap_(std::move(snap)), settled_(std::move(settled)) {}
  // Rewriting the target in place makes the deceleration itself end on a row, with no correcting
  // jump afterwards.
  void scrollViewWillEndDraggingWithVelocityTargetContentOffset(ScrollView&, Point, Point& target) override {
    target.y = snap_(target.y);
  }
  void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) override {
    // When deceleration follows, the column is not at rest yet; scrollViewDidEndDecelerating
    // settles it instead.
    if (!decelerate) settled_(true);
  }
  void scrollViewDidEndDecelerating(ScrollView&) override { settled_(true); }
  void scrollViewDidEndScrollingAnimation(ScrollView&) override {
    settled_(userAnimation);
    userAnimation = false;
  }
  // True while an animation started by a tap runs. It separates that animation from one started by
  // selectRowInComponentAnimated, since both end in the same callback.
  bool userAnimation = false;

 private:
  std::function<double(double)> snap_;
  std::function<void(bool)> settled_;
};

}  // namespace

struct PickerView::Column {
  Ref<PickerColumn> scroll;
  // Kept by its concrete type so that userAnimation can be set from the picker's methods.
  std::shared_ptr<ColumnDelegate> scrollDelegate;
  Ref<TapGestureRecognizer> tap;
  int64_t rows = 0;
  // Within 0 to rows - 1, or 0 when there are no rows. During a drag it keeps the old row until
  // the column settles.
  int64_t selected = 0;
  double rowHeight = kDefaultRowHeight;
  double width = 0;
  // Views now in the scroll view, keyed by row; those that leave move to reusable.
  std::map<int64_t, Ref<View>> visible;
  std::vector<Ref<View>> reusable;
};

PickerView::PickerView() : PickerView(Rect()) {}
PickerView::PickerView(const Rect& frame) : View(frame) {
  setClipsToBounds(true);
  setOpaque(false);
}
PickerView::~PickerView() = default;

void PickerView::setDataSource(const Weak<PickerViewDataSource>& d) {
  dataSource_ = d;
  // Only marks the columns stale: the old ones stay in place until the next layout or query
  // rebuilds them.
  built_ = false;
  setNeedsLayout();
}

void PickerView::setDelegate(const Weak<PickerViewDelegate>& d) {
  delegate_ = d;
  built_ = false;
  setNeedsLayout();
}

void PickerView::setForegroundColor(const Color& c) {
  foreground_ = c;
  setNeedsDisplay();
}

// An absent, zero or negative answer gives the default, so the height stays positive; snapping and
// settling divide by it.
double PickerView::rowHeightFor(int64_t component) {
  double h = kDefaultRowHeight;
  if (auto d = delegate())
    if (auto v = d->pickerViewRowHeightForComponent(*this, component); v && *v > 0) h = *v;
  return h;
}

// The offset that puts a row in the band. In a picker 160 high with rows of 32 the top inset is
// 64, so row 3 gives 3 * 32 - 64 = 32: its content span 96 to 128 then shows at 64 to 96. The
// inset must already be set.
double PickerView::offsetForRow(const Column& c, int64_t row) const {
  return double(row) * c.rowHeight - c.scroll->contentInset().top;
}

void PickerView::ensureColumns() {
  if (!built_) buildColumns();
}

void PickerView::buildColumns() {
  auto ds = dataSource();
  // Asked before anything is built: a data source that makes its rows when first asked may
  // reload or select meanwhile, which builds the wheel from those rows.
  const int64_t n = ds ? std::max<int64_t>(0, ds->numberOfComponentsInPickerView(*this)) : 0;
  if (built_) return;
  // Set before the row counts, heights and widths are asked for, so a data source or delegate that
  // queries the picker from those calls does not start a second build.
  built_ = true;
  std::vector<int64_t> previous;
  for (auto& c : columns_) {
    // Selections are carried over by column position, because the Column objects are replaced.
    previous.push_back(c->selected);
    c->scroll->stopScrolling();
    c->scroll->removeFromSuperview();
  }
  columns_.clear();
  // The callbacks below hold the picker weakly, as it owns the columns that own them. They also
  // check the index, since a rebuild can leave fewer columns.
  Weak<View> weak = self();
  for (int64_t k = 0; k < n; ++k) {
    auto c = std::make_shared<Column>();
    c->scroll = std::make_shared<PickerColumn>(weak, size_t(k));
    c->scroll->setShowsVerticalScrollIndicator(false);
    c->scroll->setShowsHorizontalScrollIndicator(false);
    c->scroll->setAlwaysBounceVertical(true);
    // A wheel comes to rest quickly.
    c->scroll->setDecelerationRate(ScrollView::kDecelerationRateFast);
    c->scroll->setBackgroundColor(std::nullopt);
    c->scroll->setOpaque(false);
    const size_t index = size_t(k);
    c->scrollDelegate = std::make_shared<ColumnDelegate>(
        [weak, index](double y) {
          auto p = std::static_pointer_cast<PickerView>(weak.lock());
          if (!p || index >= p->columns_.size()) return y;
          auto& col = *p->columns_[index];
          double inset = col.scroll->contentInset().top;
          // Nearest row to the proposed offset: with inset 64 and height 32, y = 45 gives 109 / 32
          // = 3.4, so row 3 and offset 32. A fling past either end is clamped to the first or last
          // row.
          int64_t row = std::clamp<int64_t>(int64_t(std::lround((y + inset) / col.rowHeight)), 0,
                                            std::max<int64_t>(0, col.rows - 1));
          return p->offsetForRow(col, row);
        },
        [weak, index](bool byUser) {
          if (auto p = std::static_pointer_cast<PickerView>(weak.lock())) p->columnSettled(index, byUser);
        });
    c->scroll->setDelegate(c->scrollDelegate);
    c->tap = std::make_shared<TapGestureRecognizer>([weak, index](GestureRecognizer& g) {
      auto p = std::static_pointer_cast<PickerView>(weak.lock());
      if (!p || index >= p->columns_.size() || g.state() != GestureRecognizerState::Ended) return;
      p->columnTapped(index, g.locationInView(p->columns_[index]->scroll));
    });
    c->scroll->addGestureRecognizer(c->tap);
    c->rows = ds ? std::max<int64_t>(0, ds->pickerViewNumberOfRowsInComponent(*this, k)) : 0;
    c->rowHeight = rowHeightFor(k);
    // A kept selection is cut to the new count: row 7 of a column that now has 5 rows becomes row
    // 4.
    c->selected = size_t(k) < previous.size() ? std::clamp<int64_t>(previous[size_t(k)], 0, std::max<int64_t>(0, c->rows - 1)) : 0;
    addSubview(c->scroll);
    columns_.push_back(c);
  }
  // Done once all columns exist, because an equal share depends on the widths of the others.
  placeColumns();
}

void PickerView::placeColumns() {
  const Size size = bounds().size;
  auto d = delegate();
  std::vector<double> widths;
  double fixed = 0;
  int flexible = 0;
  for (size_t k = 0; k < columns_.size(); ++k) {
    double w = 0;
    if (d)
      if (auto v = d->pickerViewWidthForComponent(*this, int64_t(k))) w = std::max(0.0, *v);
    widths.push_back(w);
    fixed += w;
    if (w == 0) ++flexible;
  }
  // With a width of 300 and answers 100, none and none, the two open columns get (300 - 100) / 2 =
  // 100 each. If the fixed widths already exceed the picker, the share is 0.
  const double share = flexible ? std::max(0.0, size.width - fixed) / flexible : 0;
  double x = 0;
  for (size_t k = 0; k < columns_.size(); ++k) {
    auto& c = *columns_[k];
    c.width = widths[k] > 0 ? widths[k] : share;
    c.scroll->setFrame(Rect(x, 0, c.width, size.height));
    x += c.width;
    // Half the space left beside one row, above and below, lets the first and last rows reach the
    // band. It is set before the offset, which offsetForRow derives from it.
    const double inset = std::max(0.0, (size.height - c.rowHeight) / 2);
    c.scroll->setContentInset({inset, 0, inset, 0});
    c.scroll->setContentSize({c.width, double(c.rows) * c.rowHeight});
    // A moving column is left alone so that a layout pass does not cut its scroll short; one at
    // rest is put back on its selected row, which a new size or row height would otherwise shift
    // out of the band.
    if (!c.scroll->isDragging() && !c.scroll->isDecelerating() && !c.scroll->isScrollAnimating())
      c.scroll->setContentOffset({0, offsetForRow(c, c.selected)});
    layoutRows(k);
  }
  setNeedsDisplay();
}

void PickerView::layoutRows(size_t component) {
  if (component >= columns_.size()) return;
  auto& c = *columns_[component];
  const Rect b = c.scroll->bounds();
  const double h = c.rowHeight;
  // last below first means no rows, so both loops below then do the right thing: all views are
  // recycled and none is made.
  int64_t first = 0, last = -1;
  if (c.rows > 0 && h > 0) {
    first = std::clamp<int64_t>(int64_t(std::floor(b.minY() / h)), 0, c.rows - 1);
    // The small subtraction leaves out a row that only touches the bottom edge: for bounds 32 to
    // 192 and height 32, rows 1 to 5 are on screen, not 6.
    last = std::clamp<int64_t>(int64_t(std::floor((b.maxY() - 1e-6) / h)), 0, c.rows - 1);
    // Clamping alone would name the first or last row even when the content is scrolled wholly out
    // of sight.
    if (b.maxY() <= 0 || b.minY() >= double(c.rows) * h) last = first - 1;
  }
  // Leaving views are recycled first, so the rows that come in below can take them in the same
  // pass.
  for (auto it = c.visible.begin(); it != c.visible.end();) {
    if (it->first >= first && it->first <= last) {
      ++it;
      continue;
    }
    it->second->removeFromSuperview();
    c.reusable.push_back(it->second);
    it = c.visible.erase(it);
  }
  auto d = delegate();
  for (int64_t r = first; r <= last; ++r) {
    Ref<View> v;
    if (auto it = c.visible.find(r); it != c.visible.end()) {
      v = it->second;
    } else {
      // The candidate stays in the pool while the delegate looks at it and is taken out only if it
      // ends up as the row's view.
      Ref<View> reusing = c.reusable.empty() ? nullptr : c.reusable.back();
      if (d) v = d->pickerViewViewForRowForComponentReusingView(*this, r, int64_t(component), reusing);
      if (!v) {
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) label = Label::create();
        label->setTextAlignment(TextAlignment::Center);
        label->setText(d ? d->pickerViewTitleForRowForComponent(*this, r, int64_t(component)).value_or("") : "");
        label->setFrame(Rect(0, 0, c.width, h));
        v = label;
      }
      if (!c.reusable.empty() && v == c.reusable.back()) c.reusable.pop_back();
      c.visible[r] = v;
      c.scroll->addSubview(v);
    }
    const Point slot{c.width / 2, (double(r) + 0.5) * h};
    // A view without a size gets the whole slot; one that has a size keeps it and is centred.
    if (v->bounds().size.width <= 0 || v->bounds().size.height <= 0) v->setFrame(Rect(0, double(r) * h, c.width, h));
    else v->setCenter(slot);
    // The wheel: rows fade towards its ends.
    const double half = std::max(1.0, b.height() / 2);
    // With a height of 160, a row centred on the band has alpha 1, one 64 away has 1 - 0.65 * 0.8
    // = 0.48, and at the edge or beyond it is 0.35.
    const double distance = std::min(1.0, std::abs(slot.y - b.midY()) / half);
    v->setAlpha(1 - 0.65 * distance);
  }
}

// Inverts offsetForRow to find the row at rest. The selection is updated for movements started in
// code too; only the report depends on byUser.
void PickerView::columnSettled(size_t component, bool byUser) {
  if (component >= columns_.size()) return;
  auto& c = *columns_[component];
  if (c.rows <= 0) return;
  const double y = c.scroll->contentOffset().y + c.scroll->contentInset().top;
  c.selected = std::clamp<int64_t>(int64_t(std::lround(y / c.rowHeight)), 0, c.rows - 1);
  if (!byUser) return;
  if (auto d = delegate()) d->pickerViewDidSelectRowInComponent(*this, c.selected, int64_t(component));
}

void PickerView::columnTapped(size_t component, Point location) {
  auto& c = *columns_[component];
  // A touch that halted a spinning wheel is not a choice of the row under it.
  if (c.rows <= 0 || c.rowHeight <= 0 || c.scroll->touchStoppedScrolling()) return;
  const int64_t row = int64_t(std::floor(location.y / c.rowHeight));
  if (row < 0 || row >= c.rows) return;
  const double target = offsetForRow(c, row);
  // The tapped row is already in the band, so it is settled and reported directly instead of
  // through an animation.
  if (std::abs(c.scroll->contentOffset().y - target) < 0.5) {
    columnSettled(component, true);
    return;
  }
  // Set before the animation starts, because its end callback reads the flag to decide whether to
  // report.
  c.scrollDelegate->userAnimation = true;
  c.scroll->setContentOffset({0, target}, true);
}

int64_t PickerView::numberOfComponents() {
  ensureColumns();
  return int64_t(columns_.size());
}

int64_t PickerView::numberOfRowsInComponent(int64_t component) {
  ensureColumns();
  return component >= 0 && size_t(component) < columns_.size() ? columns_[size_t(component)]->rows : 0;
}

Size PickerView::rowSizeForComponent(int64_t component) {
  ensureColumns();
  if (component < 0 || size_t(component) >= columns_.size()) return {};
  auto& c = *columns_[size_t(component)];
  return {c.width, c.rowHeight};
}

int64_t PickerView::selectedRowInComponent(int64_t component) {
  ensureColumns();
  return component >= 0 && size_t(component) < columns_.size() ? columns_[size_t(component)]->selected : 0;
}

void PickerView::selectRowInComponentAnimated(int64_t row, int64_t component, bool animated) {
  ensureColumns();
  if (component < 0 || size_t(component) >= columns_.size()) return;
  auto& c = *columns_[size_t(component)];
  // Takes effect at once: selectedRowInComponent gives the new row while the wheel is still
  // turning.
  c.selected = std::clamp<int64_t>(row, 0, std::max<int64_t>(0, c.rows - 1));
  // Clears what a tap still under way may have set, so this selection is not reported as the
  // user's.
  c.scrollDelegate->userAnimation = false;
  c.scroll->setContentOffset({0, offsetForRow(c, c.selected)}, animated);
}

void PickerView::reloadComponent(int64_t component) {
  if (!built_) return ensureColumns();
  if (component < 0 || size_t(component) >= columns_.size()) return;
  auto& c = *columns_[size_t(component)];
  auto ds = dataSource();
  c.rows = ds ? std::max<int64_t>(0, ds->pickerViewNumberOfRowsInComponent(*this, component)) : 0;
  c.rowHeight = rowHeightFor(component);
  c.selected = std::clamp<int64_t>(c.selected, 0, std::max<int64_t>(0, c.rows - 1));
  // Rows on screen would otherwise keep their old views, as layoutRows asks the delegate only for
  // rows missing from visible.
  for (auto& [row, v] : c.visible) {
    v->removeFromSuperview();
    c.reusable.push_back(v);
  }
  c.visible.clear();
  // Places every column, since a changed width here moves the others.
  placeColumns();
}

void PickerView::reloadAllComponents() {
  // Rebuilds immediately, unlike a change of data source or delegate; selections survive, clamped
  // to the new counts.
  built_ = false;
  ensureColumns();
}

Ref<View> PickerView::viewForRowForComponent(int64_t row, int64_t component) {
  ensureColumns();
  if (component < 0 || size_t(component) >= columns_.size()) return nullptr;
  auto& visible = columns_[size_t(component)]->visible;
  auto it = visible.find(row);
  return it == visible.end() ? nullptr : it->second;
}

namespace {
bool hiddenInTree(const View& v) {
  for (Ref<const View> at = v.self(); at; at = at->superview())
    if (at->isHidden()) return true;
  return false;
}
}  // namespace

void PickerView::layoutSubviews() {
  // Once built, a layout pass re-places the columns without asking for the row counts again.
  if (built_) return placeColumns();
  // Rows can take a while to make: a wheel that does not show asks for none until it shows (the
  // first layout pass after) or is asked about them.
  if (hiddenInTree(*this)) return layOutAgainWithNextPass();
  buildColumns();
}

void PickerView::draw(GraphicsContext& ctx, const Rect&) {
  if (foreground_.a <= 0) return markNoContent();
  ctx.setStrokeColor(foreground_);
  ctx.setLineWidth(0.5);
  const double h = bounds().height();
  for (auto& c : columns_) {
    const Rect f = c->scroll->frame();
    // The lines bound the centred band per column, as row heights may differ: height 160 and rows
    // of 32 give lines at 64 and 96.
    const double top = (h - c->rowHeight) / 2, bottom = (h + c->rowHeight) / 2;
    ctx.strokeLineSegments({{f.minX(), top}, {f.maxX(), top}, {f.minX(), bottom}, {f.maxX(), bottom}});
  }
}

}  // namespace kit
