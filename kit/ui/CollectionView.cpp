/*
 * Shows the items of a data source at the frames a layout object gives, keeping cells just for the
 * items in view. ensureLayout brings counts, layout and content size up to date in that order;
 * updateVisibleCells then recycles cells that left and asks the data source for those that
 * arrived. Layout passes and scrolling both lead there. Selection is a set of index paths, changed
 * by taps or by calls. An interactive move adds a temporary order on top of the layout, which
 * reaches the data source only when the move ends.
 */
#include "kit/ui/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Log.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace kit {

// Without a layout a flow layout is used, so layout_ is never null. Attaching needs a shared
// pointer to this view, which does not exist yet during construction; create does it afterwards.
CollectionView::CollectionView(const Rect& frame, Ref<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : CollectionViewFlowLayout::create()) {}

CollectionView::~CollectionView() {
  // The repeating timer has to be stopped explicitly; its callback holds the view weakly and would
  // otherwise go on until its next tick noticed.
  if (autoScroll_) autoScroll_->invalidate();
}

Ref<CollectionView> CollectionView::create(const Rect& frame, Ref<CollectionViewLayout> layout) {
  auto cv = std::make_shared<CollectionView>(frame, std::move(layout));
  cv->layout_->attach(cv);
  return cv;
}

void CollectionView::setCollectionViewLayout(Ref<CollectionViewLayout> layout) {
  // Null is refused because the rest of the class uses layout_ without checking it.
  if (!layout || layout == layout_) return;
  layout_ = std::move(layout);
  layout_->attach(selfCollection());
  setNeedsLayout();
}

void CollectionView::setDataSource(const Weak<CollectionViewDataSource>& d) {
  dataSource_ = d;
  // The counts are only marked stale; the new source is asked when they are next needed.
  countsValid_ = false;
  setNeedsLayout();
}

void CollectionView::setDelegate(const Weak<CollectionViewDelegate>& d) {
  cvDelegate_ = d;
  // The same object also becomes the scroll view's delegate, so scrolling callbacks reach it too.
  ScrollView::setDelegate(Weak<ScrollViewDelegate>(d.lock()));
  layout_->invalidateLayout();
  setNeedsLayout();
}

void CollectionView::didMoveToWindow() {
  ScrollView::didMoveToWindow();
  // Made once, on first entering a window; leaving a window or entering another keeps the same
  // recogniser.
  if (!window() || tap_) return;
  // The view holds the recogniser and the recogniser holds this closure, so a strong reference
  // would keep the view alive for ever.
  Weak<View> weak = self();
  tap_ = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
    if (auto cv = std::static_pointer_cast<CollectionView>(weak.lock())) cv->handleTap(static_cast<TapGestureRecognizer&>(g));
  });
  // The content's own controls keep their touches; a tap only selects.
  tap_->setCancelsTouchesInView(false);
  addGestureRecognizer(tap_);
}

// ---- cells ----

void CollectionView::registerClassForCellWithReuseIdentifier(CellFactory factory, const std::string& identifier) {
  factories_[identifier] = std::move(factory);
}

// Takes a pooled cell if there is one, otherwise asks the registered factory, and falls back to a
// plain cell, so the result is not null. Only pooled cells get prepareForReuse. The
// missing-registration message is logged just when the identifier is unknown, not when a factory
// returns null.
Ref<CollectionViewCell> CollectionView::dequeueReusableCellWithReuseIdentifierForIndexPath(
    const std::string& identifier, const IndexPath& indexPath) {
  Ref<CollectionViewCell> cell;
  auto& pool = reusable_[identifier];
  if (!pool.empty()) {
    cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
  } else {
    auto it = factories_.find(identifier);
    if (it != factories_.end() && it->second) cell = it->second();
    if (!cell) {
      if (it == factories_.end()) log("No cell class registered for the identifier \"" + identifier + "\"");
      cell = CollectionViewCell::create();
    }
    // enqueue files a cell by this identifier, so it must match the pool it will be asked from
    // later.
    cell->setReuseIdentifier(identifier);
  }
  // The cell comes out at its item's place and size, so it can be filled for that size.
  if (layout_->isValid())
    if (auto attr = layout_->layoutAttributesForItemAtIndexPath(indexPath)) cell->setFrame(attr->frame);
  return cell;
}

void CollectionView::enqueue(const Ref<CollectionViewCell>& cell) {
  if (!cell) return;
  // A cell still gliding from a move would otherwise carry that animation into its next use.
  cell->removeAllAnimations();
  cell->removeFromSuperview();
  reusable_[cell->reuseIdentifier()].push_back(cell);
}

// Asks the data source afresh, treating negative counts as zero and a missing source as no
// sections. With counts of 2 and 3, a selected item 2 in section 0 is dropped, since valid items
// there are 0 and 1.
void CollectionView::refreshCounts() {
  counts_.clear();
  auto ds = dataSource();
  int64_t sections = ds ? std::max<int64_t>(0, ds->numberOfSectionsInCollectionView(*this)) : 0;
  for (int64_t s = 0; s < sections; ++s)
    counts_.push_back(std::max<int64_t>(0, ds->collectionViewNumberOfItemsInSection(*this, s)));
  countsValid_ = true;
  // Selections of items that are gone go too.
  for (auto it = selected_.begin(); it != selected_.end();) {
    bool exists = it->section >= 0 && size_t(it->section) < counts_.size() && it->item >= 0 &&
                  it->item < counts_[size_t(it->section)];
    it = exists ? std::next(it) : selected_.erase(it);
  }
}

int64_t CollectionView::numberOfSections() {
  if (!countsValid_) refreshCounts();
  return int64_t(counts_.size());
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) {
  if (!countsValid_) refreshCounts();
  // An unknown section counts as empty, which also makes selectItemAtIndexPath reject paths into
  // it.
  return section >= 0 && size_t(section) < counts_.size() ? counts_[size_t(section)] : 0;
}

// Each step can invalidate the layout for the last one, so the order matters: attachment, counts,
// size and insets, and finally preparation. When nothing changed it is cheap, so the query methods
// call it freely.
void CollectionView::ensureLayout() {
  if (layout_->collectionView().get() != this) layout_->attach(selfCollection());
  if (!countsValid_) {
    refreshCounts();
    layout_->invalidateLayout();
  }
  // Only the size is compared, not the origin, so scrolling alone does not invalidate the layout
  // here. An inset change always does; for a size change the layout decides.
  if (!(bounds().size == lastLayoutSize_) || !(adjustedContentInset() == lastLayoutInset_)) {
    Rect b = bounds();
    if (!(adjustedContentInset() == lastLayoutInset_) || layout_->shouldInvalidateLayoutForBoundsChange(Rect(b.origin, lastLayoutSize_)))
      layout_->invalidateLayout();
    lastLayoutSize_ = b.size;
    lastLayoutInset_ = adjustedContentInset();
  }
  if (!layout_->isValid()) {
    layout_->prepareIfNeeded();
    setContentSize(layout_->collectionViewContentSize());
  }
}

// Recycles every visible cell, then renews counts and layout at once. The new cells come with the
// next layout pass or a direct updateVisibleCells call.
void CollectionView::reloadData() {
  countsValid_ = false;
  auto d = delegate();
  // Taken out before the callbacks, so a delegate that asks for visible cells during them finds
  // none that are already in the pool.
  auto old = std::move(visible_);
  visible_.clear();
  for (auto& [ip, cell] : old) {
    enqueue(cell);
    if (d) d->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, ip);
  }
  ensureLayout();
  setNeedsLayout();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths) {
  auto d = delegate();
  for (auto& ip : indexPaths) {
    auto it = visible_.find(ip);
    // Items out of view have no cell to replace; they get fresh content when they next appear.
    if (it == visible_.end()) continue;
    auto cell = it->second;
    visible_.erase(it);
    enqueue(cell);
    if (d) d->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, ip);
  }
  layout_->invalidateLayout();
  // The removed items are missing from visible_ now, so this pass asks the data source for their
  // cells again.
  updateVisibleCells();
}

Ref<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip) const {
  // Finds cells in view only; an existing item that is scrolled away gives null.
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<Ref<CollectionViewCell>> CollectionView::visibleCells() const {
  std::vector<Ref<CollectionViewCell>> out;
  for (auto& [ip, cell] : visible_) out.push_back(cell);
  return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
  std::vector<IndexPath> out;
  for (auto& [ip, cell] : visible_) out.push_back(ip);
  return out;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
  for (auto& [ip, c] : visible_)
    if (c.get() == &cell) return ip;
  return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
  ensureLayout();
  // The layout is queried with a 1 by 1 rectangle centred on the point, and each candidate is then
  // tested exactly, as a neighbour may touch that rectangle without containing the point.
  for (auto& attr : layout_->layoutAttributesForElementsInRect(Rect(p.x - 0.5, p.y - 0.5, 1, 1)))
    if (!attr.hidden && attr.frame.contains(p)) return attr.indexPath;
  return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& ip) {
  ensureLayout();
  return layout_->layoutAttributesForItemAtIndexPath(ip);
}

// ---- layout of the cells ----

std::vector<IndexPath> CollectionView::flatIndexPaths() const {
  // Lists all items in section order, so a move can work with single numbers. Counts of 2 and 3
  // give five entries, and number 3 is section 1, item 1. It reads counts_ as they stand, without
  // refreshing them.
  std::vector<IndexPath> out;
  for (size_t s = 0; s < counts_.size(); ++s)
    for (int64_t i = 0; i < counts_[s]; ++i) out.push_back({int64_t(s), i});
  return out;
}

// Matches the cells on screen to the visible rectangle: work out the wanted items and frames,
// recycle cells that are no longer wanted, then keep or fetch one for each remaining item. Cells
// that stay are reused without asking the data source.
void CollectionView::updateVisibleCells() {
  // A data source or delegate can call back into this method, for example through
  // reloadItemsAtIndexPaths; a nested pass would change visible_ while it is being walked.
  if (inLayout_) return;
  inLayout_ = true;
  ensureLayout();
  const Rect visibleRect = bounds();
  auto ds = dataSource();
  auto d = delegate();

  // Which items show, and where. While an item is moved the others take the slots they would
  // have after the drop, and the moved one follows the finger.
  std::vector<std::pair<IndexPath, Rect>> placed;
  if (moving_) {
    auto flat = flatIndexPaths();
    const size_t sf = moving_->sourceFlat, tf = moving_->targetFlat;
    for (size_t j = 0; j < flat.size(); ++j) {
      auto attr = layout_->layoutAttributesForItemAtIndexPath(flat[j]);
      if (!attr) continue;
      Rect frame;
      if (j == sf) {
        Size s = attr->frame.size;
        frame = Rect(moving_->position.x - s.width / 2, moving_->position.y - s.height / 2, s.width, s.height);
      } else {
        // Drops the moved item from the order, then opens a gap at the target. Moving A of A B C D
        // from 0 to 2: B has rest 0 and slot 0, C has 1 and 1, D has 2 and slot 3, which leaves
        // slot 2 free for A.
        size_t rest = j - (j > sf ? 1 : 0);
        size_t k = rest + (rest >= tf ? 1 : 0);
        auto slot = k < flat.size() ? layout_->layoutAttributesForItemAtIndexPath(flat[k]) : std::nullopt;
        frame = slot ? slot->frame : attr->frame;
      }
      // The moved item is placed even when outside the visible rectangle, so its cell is not
      // recycled in the middle of the move.
      if (j == sf || frame.intersects(visibleRect)) placed.emplace_back(flat[j], frame);
    }
  } else {
    for (auto& attr : layout_->layoutAttributesForElementsInRect(visibleRect))
      if (!attr.hidden) placed.emplace_back(attr.indexPath, attr.frame);
  }

  // Cells that left the screen go to the queue first, so the new ones can come from it.
  std::set<IndexPath> wanted;
  for (auto& entry : placed) wanted.insert(entry.first);
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    // Copies the path and the reference, because the erase on the next line destroys the map
    // entry.
    auto [ip, cell] = *it;
    it = visible_.erase(it);
    enqueue(cell);
    if (d) d->collectionViewDidEndDisplayingCellForItemAtIndexPath(*this, *cell, ip);
  }
  std::map<IndexPath, Ref<CollectionViewCell>> next;
  for (auto& [ip, frame] : placed) {
    Ref<CollectionViewCell> cell;
    bool fresh = false;
    if (auto it = visible_.find(ip); it != visible_.end()) {
      cell = it->second;
      visible_.erase(it);
    } else if (ds) {
      cell = ds->collectionViewCellForItemAtIndexPath(*this, ip);
      fresh = true;
    }
    // Without a data source, or when it returns null, the item has no cell in this pass and the
    // rest go on.
    if (!cell) continue;
    const bool isMoved = moving_ && ip == moving_->source;
    // A new cell gets its frame directly, so it does not fly in from wherever it was last used.
    if (fresh) {
      cell->setSelected(selected_.count(ip) > 0);
      cell->setFrame(frame);
    } else if (!(cell->frame() == frame)) {
      // During a move the neighbours glide to their new slots, while the moved cell has to follow
      // the finger without delay.
      if (moving_ && !isMoved) {
        View::animate(kMoveAnimationDuration, [cell, frame] { cell->setFrame(frame); });
      } else {
        cell->setFrame(frame);
      }
    }
    if (cell->superview().get() != this) addSubview(cell);
    // Called once selection, frame and superview are set, so the delegate sees the cell as it will
    // appear.
    if (fresh && d) d->collectionViewWillDisplayCellForItemAtIndexPath(*this, *cell, ip);
    next[ip] = cell;
  }
  visible_ = std::move(next);
  // Done after all the addSubview calls, since a newly added neighbour would otherwise cover the
  // moved cell.
  if (moving_)
    if (auto it = visible_.find(moving_->source); it != visible_.end()) bringSubviewToFront(it->second);
  inLayout_ = false;
}

void CollectionView::layoutSubviews() { updateVisibleCells(); }

void CollectionView::contentOffsetDidChange() { updateVisibleCells(); }

// ---- scrolling and selection ----

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, unsigned position, bool animated) {
  auto attr = layoutAttributesForItemAtIndexPath(ip);
  if (!attr) return;
  const Rect f = attr->frame;
  const Rect b = bounds();
  Point o = b.origin;
  // Each axis takes its first matching flag, and an axis without one keeps its offset. For an item
  // from x 300 to 400 in a view 200 wide, left gives 300, centred 250 and right 200.
  if (position & CollectionViewScrollPositionLeft) o.x = f.minX();
  else if (position & CollectionViewScrollPositionCenteredHorizontally) o.x = f.midX() - b.width() / 2;
  else if (position & CollectionViewScrollPositionRight) o.x = f.maxX() - b.width();
  if (position & CollectionViewScrollPositionTop) o.y = f.minY();
  else if (position & CollectionViewScrollPositionCenteredVertically) o.y = f.midY() - b.height() / 2;
  else if (position & CollectionViewScrollPositionBottom) o.y = f.maxY() - b.height();
  // With no position given, the request is left to scrollRectToVisible instead of aligning the
  // item to an edge.
  if (position == CollectionViewScrollPositionNone) {
    scrollRectToVisible(f, animated);
    return;
  }
  setContentOffset(clampedOffset(o), animated);
}

void CollectionView::setAllowsSelection(bool a) {
  allowsSelection_ = a;
  // Switching selection off also clears it, without telling the delegate.
  if (!a) selectItemAtIndexPath(std::nullopt, false, CollectionViewScrollPositionNone);
}

void CollectionView::setAllowsMultipleSelection(bool a) { allowsMultiple_ = a; }

std::vector<IndexPath> CollectionView::indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }

// Selects from code, so no delegate method is called. Null clears everything. In single selection
// the old items are cleared before the new path is checked, so a path that does not exist leaves
// nothing selected.
void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& ip, bool animated, unsigned position) {
  if (!ip || !allowsMultiple_) {
    for (auto& old : selected_)
      if (auto c = cellForItemAtIndexPath(old)) c->setSelected(false);
    selected_.clear();
  }
  if (!ip) return;
  if (ip->section < 0 || ip->item < 0 || ip->item >= numberOfItemsInSection(ip->section)) return;
  selected_.insert(*ip);
  if (auto c = cellForItemAtIndexPath(*ip)) c->setSelected(true);
  if (position != CollectionViewScrollPositionNone) scrollToItemAtIndexPath(*ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
  if (!selected_.erase(ip)) return;
  if (auto c = cellForItemAtIndexPath(ip)) c->setSelected(false);
}

void CollectionView::handleTap(TapGestureRecognizer& g) {
  // A tap that just halted a scroll is not meant for an item, and taps during a move are ignored.
  if (g.state() != GestureRecognizerState::Ended || !allowsSelection_ || touchStoppedScrolling() || moving_) return;
  auto ip = indexPathForItemAtPoint(g.locationInView(this));
  if (!ip) return;
  auto d = delegate();
  if (d && !d->collectionViewShouldSelectItemAtIndexPath(*this, *ip)) return;
  // In multiple selection a second tap on an item takes it out again; in single selection it stays
  // selected and the delegate is told once more.
  if (allowsMultiple_ && selected_.count(*ip)) {
    deselectItemAtIndexPath(*ip, true);
    if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, *ip);
    return;
  }
  if (!allowsMultiple_) {
    // Walks a copy, because deselectItemAtIndexPath erases from selected_ and the delegate may
    // change it as well.
    for (auto& old : std::set<IndexPath>(selected_)) {
      if (old == *ip) continue;
      deselectItemAtIndexPath(old, true);
      if (d) d->collectionViewDidDeselectItemAtIndexPath(*this, old);
    }
  }
  selected_.insert(*ip);
  if (auto c = cellForItemAtIndexPath(*ip)) c->setSelected(true);
  if (d) d->collectionViewDidSelectItemAtIndexPath(*this, *ip);
}

// ---- interactive movement ----

bool CollectionView::beginInteractiveMovementForItemAtIndexPath(const IndexPath& ip) {
  if (moving_) return false;
  ensureLayout();
  auto flat = flatIndexPaths();
  auto it = std::find(flat.begin(), flat.end(), ip);
  if (it == flat.end()) return false;
  auto ds = dataSource();
  if (!ds || !ds->collectionViewCanMoveItemAtIndexPath(*this, ip)) return false;
  auto attr = layout_->layoutAttributesForItemAtIndexPath(ip);
  if (!attr) return false;
  // Scrolling that went on would slide the content away under the held item.
  stopScrolling();
  size_t k = size_t(it - flat.begin());
  // Source and target start out equal and the position is the cell's own centre, so nothing jumps
  // before the first update.
  moving_ = Moving{ip, k, k, attr->frame.center()};
  updateVisibleCells();
  return true;
}

std::optional<IndexPath> CollectionView::interactiveMovementTargetIndexPath() const {
  if (!moving_) return std::nullopt;
  auto flat = flatIndexPaths();
  return moving_->targetFlat < flat.size() ? std::optional<IndexPath>(flat[moving_->targetFlat]) : std::nullopt;
}

// Takes a point in content coordinates. Over a gap or outside all items, the last target stays, so
// the neighbours do not jump back and forth.
void CollectionView::updateInteractiveMovementTargetPosition(Point position) {
  if (!moving_) return;
  moving_->position = position;
  // The slot under the finger, in the layout without the move.
  auto flat = flatIndexPaths();
  // The layout still describes the order before the move, so the slots tested here hold still
  // while the cells shift.
  for (auto& attr : layout_->layoutAttributesForElementsInRect(Rect(position.x - 0.5, position.y - 0.5, 1, 1))) {
    if (!attr.frame.contains(position)) continue;
    auto it = std::find(flat.begin(), flat.end(), attr.indexPath);
    if (it != flat.end()) moving_->targetFlat = size_t(it - flat.begin());
    break;
  }
  updateVisibleCells();
  updateAutoScroll();
}

void CollectionView::endInteractiveMovement() {
  if (!moving_) return;
  stopAutoScroll();
  // Copied and cleared first, so the reload below lays out plain slots with no moved item.
  Moving m = *moving_;
  moving_.reset();
  auto flat = flatIndexPaths();
  if (m.targetFlat >= flat.size()) m.targetFlat = m.sourceFlat;
  const IndexPath to = flat[m.targetFlat];
  // The selection travels with the items.
  if (m.targetFlat != m.sourceFlat) {
    std::set<IndexPath> moved;
    for (auto& ip : selected_) {
      auto it = std::find(flat.begin(), flat.end(), ip);
      if (it == flat.end()) continue;
      size_t j = size_t(it - flat.begin());
      // The same shift as in updateVisibleCells. For a move from 0 to 2, a selected item 0 becomes
      // 2, item 2 becomes 1, and item 3 first drops to 2 and is raised back to 3.
      size_t k = j == m.sourceFlat ? m.targetFlat : (j - (j > m.sourceFlat ? 1 : 0));
      if (j != m.sourceFlat && k >= m.targetFlat) ++k;
      if (k < flat.size()) moved.insert(flat[k]);
    }
    selected_ = std::move(moved);
  }
  // The data source has to change its order before the reload, which reads counts and cells from
  // it again.
  if (to != m.source)
    if (auto ds = dataSource()) ds->collectionViewMoveItemAtIndexPathToIndexPath(*this, m.source, to);
  reloadData();
  // reloadData leaves the new cells to a later pass, but the lookup below needs the dropped item's
  // cell now.
  updateVisibleCells();
  // The dropped cell settles from under the finger into its place.
  if (auto cell = cellForItemAtIndexPath(to)) {
    // The final frame is saved before the cell is put back under the finger, as it is where the
    // animation ends.
    Rect f = cell->frame();
    cell->setCenter(m.position);
    View::animate(kMoveAnimationDuration, [cell, f] { cell->setFrame(f); });
  }
}

// Ends the move without telling the data source, whose order never changed; the selection stays as
// it was too.
void CollectionView::cancelInteractiveMovement() {
  if (!moving_) return;
  stopAutoScroll();
  moving_.reset();
  // Every cell goes back to its own place.
  for (auto& [ip, cell] : visible_) {
    auto attr = layout_->layoutAttributesForItemAtIndexPath(ip);
    if (!attr || cell->frame() == attr->frame) continue;
    Rect f = attr->frame;
    View::animate(kMoveAnimationDuration, [cell, f] { cell->setFrame(f); });
  }
  // Brings back items whose own slots are in view but which the temporary order had pushed out.
  updateVisibleCells();
}

// While a moved item is held near an edge, the content scrolls under it.
void CollectionView::updateAutoScroll() {
  if (!moving_) return stopAutoScroll();
  // Just a horizontal flow layout scrolls sideways; any other layout is treated as vertical.
  auto flow = std::dynamic_pointer_cast<CollectionViewFlowLayout>(layout_);
  const bool horizontal = flow && flow->scrollDirection() == CollectionViewScrollDirection::Horizontal;
  const Rect b = bounds();
  // The position is in content coordinates, so the bounds origin is subtracted to get the distance
  // from the visible edge.
  const double p = horizontal ? moving_->position.x - b.minX() : moving_->position.y - b.minY();
  const double size = horizontal ? b.width() : b.height();
  int direction = p < kAutoScrollMargin ? -1 : (p > size - kAutoScrollMargin ? 1 : 0);
  if (direction == 0) return stopAutoScroll();
  // A running timer works out its direction anew on each tick, so it need not be restarted when
  // the finger changes edges.
  if (autoScroll_) return;
  autoScrollLast_ = RunLoop::main().now();
  Weak<View> weak = self();
  autoScroll_ = Timer::scheduled(kFrameInterval, true, [weak, horizontal](Timer& t) {
    auto cv = std::static_pointer_cast<CollectionView>(weak.lock());
    // The timer ends itself once the view is gone or the move is over.
    if (!cv || !cv->moving_) {
      t.invalidate();
      return;
    }
    const double now = RunLoop::main().now();
    // The step follows the time that really passed, so late ticks do not slow the scrolling: half
    // a second moves half of kAutoScrollSpeed.
    const double dt = now - cv->autoScrollLast_;
    cv->autoScrollLast_ = now;
    const Rect b = cv->bounds();
    const double p = horizontal ? cv->moving_->position.x - b.minX() : cv->moving_->position.y - b.minY();
    const double size = horizontal ? b.width() : b.height();
    int dir = p < kAutoScrollMargin ? -1 : (p > size - kAutoScrollMargin ? 1 : 0);
    Point o = cv->contentOffset();
    Point next = o;
    (horizontal ? next.x : next.y) += dir * kAutoScrollSpeed * dt;
    next = cv->clampedOffset(next);
    // An unchanged offset means the content's end is reached. A later finger movement near an edge
    // can start the timer again.
    if (dir == 0 || next == o) {
      cv->stopAutoScroll();
      return;
    }
    // The finger stays put on screen, so it moves through the content.
    Point finger = cv->moving_->position + (next - o);
    cv->setContentOffset(next, false);
    cv->updateInteractiveMovementTargetPosition(finger);
  });
}

void CollectionView::stopAutoScroll() {
  // Dropping the reference alone might not end a scheduled timer, so it is invalidated first.
  // Resetting it lets updateAutoScroll start a new one.
  if (autoScroll_) autoScroll_->invalidate();
  autoScroll_.reset();
}

}  // namespace kit
