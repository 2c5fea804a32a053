#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/CollectionViewLayout.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"

namespace kit {

class CollectionView;
class LongPressGestureRecognizer;
class TapGestureRecognizer;

// What a collection view shows: counts, and a cell for each item (from the reuse queue).
class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual int64_t numberOfSectionsInCollectionView(CollectionView&) { return 1; }
  virtual int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t section) = 0;
  virtual Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
  // Interactive movement: whether an item may be picked up, and the move once it is dropped
  // somewhere else (the data source moves its data; the collection view then reloads).
  virtual bool collectionViewCanMoveItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
  virtual void collectionViewMoveItemAtIndexPathToIndexPath(CollectionView&, const IndexPath& /*from*/,
                                                            const IndexPath& /*to*/) {}
};

// Selection and display reports; the scroll view's reports come along.
class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return true; }
  virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
  virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}
  virtual void collectionViewWillDisplayCellForItemAtIndexPath(CollectionView&, CollectionViewCell&,
                                                               const IndexPath&) {}
  virtual void collectionViewDidEndDisplayingCellForItemAtIndexPath(CollectionView&, CollectionViewCell&,
                                                                    const IndexPath&) {}
};

class CollectionViewLayout;

// The flow layout's questions. An empty answer (the default) means "not answered here": the
// layout's own property applies.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
 public:
  virtual std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&,
                                                                         const IndexPath&) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> collectionViewLayoutInsetForSectionAtIndex(CollectionView&, CollectionViewLayout&,
                                                                               int64_t) {
    return std::nullopt;
  }
  virtual std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView&,
                                                                                       CollectionViewLayout&, int64_t) {
    return std::nullopt;
  }
  virtual std::optional<double> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CollectionView&,
                                                                                            CollectionViewLayout&,
                                                                                            int64_t) {
    return std::nullopt;
  }
};

enum CollectionViewScrollPosition : unsigned {
  CollectionViewScrollPositionNone = 0,
  CollectionViewScrollPositionTop = 1 << 0,
  CollectionViewScrollPositionCenteredVertically = 1 << 1,
  CollectionViewScrollPositionBottom = 1 << 2,
  CollectionViewScrollPositionLeft = 1 << 3,
  CollectionViewScrollPositionCenteredHorizontally = 1 << 4,
  CollectionViewScrollPositionRight = 1 << 5,
};

// A scrolling list of cells placed by a layout. Only the cells of items on screen exist; a
// cell that scrolls away goes to the reuse queue of its identifier and comes back through
// dequeueReusableCellWithReuseIdentifierForIndexPath. A tap selects an item; an item can be
// picked up and moved (begin, update the target position, end or cancel), typically from a
// long press.
class CollectionView : public ScrollView {
 public:
  using CellFactory = std::function<Ref<CollectionViewCell>()>;
  // Duration of the cells' moves while an item is dragged around.
  static constexpr double kMoveAnimationDuration = 0.2;
  // How close to an edge a dragged item makes the content scroll, and how fast (points/s).
  static constexpr double kAutoScrollMargin = 40;
  static constexpr double kAutoScrollSpeed = 600;

  CollectionView(const Rect& frame, Ref<CollectionViewLayout> layout);
  ~CollectionView() override;
  static Ref<CollectionView> create(const Rect& frame, Ref<CollectionViewLayout> layout);

  Ref<CollectionViewLayout> collectionViewLayout() const { return layout_; }
  void setCollectionViewLayout(Ref<CollectionViewLayout> layout);

  // Both held weakly (a Ref converts). Setting the delegate also sets the scroll delegate.
  void setDataSource(const Weak<CollectionViewDataSource>& d);
  Ref<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDelegate(const Weak<CollectionViewDelegate>& d);
  Ref<CollectionViewDelegate> delegate() const { return cvDelegate_.lock(); }

  // ---- cells ----
  void registerClassForCellWithReuseIdentifier(CellFactory factory, const std::string& identifier);
  template <class Cell>
  void registerCellClass(const std::string& identifier) {
    registerClassForCellWithReuseIdentifier([] { return Ref<CollectionViewCell>(std::make_shared<Cell>()); },
                                            identifier);
  }
  // A cell from the reuse queue, else a new one from the registered class (a plain cell,
  // and a console line, for an identifier never registered).
  Ref<CollectionViewCell> dequeueReusableCellWithReuseIdentifierForIndexPath(const std::string& identifier,
                                                                            const IndexPath& indexPath);

  // Asks the data source for everything again at the next layout pass. The counts and the
  // content size are read at once.
  void reloadData();
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
  int64_t numberOfSections();
  int64_t numberOfItemsInSection(int64_t section);

  // The cell of an item on screen, else null.
  Ref<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath) const;
  std::vector<Ref<CollectionViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleItems() const;
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
  // The item at a point of the content (this view's bounds coordinates).
  std::optional<IndexPath> indexPathForItemAtPoint(Point p);
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);

  // ---- scrolling ----
  void scrollToItemAtIndexPath(const IndexPath& indexPath, unsigned scrollPosition, bool animated);

  // ---- selection ----
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a);
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool a);
  std::vector<IndexPath> indexPathsForSelectedItems() const;
  // Selects from code (no delegate message); an empty path clears the selection. Scrolls the
  // item to the given position.
  void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, unsigned scrollPosition);
  void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

  // ---- interactive movement ----
  // Picks the item up; false when there is no such item or the data source refuses.
  bool beginInteractiveMovementForItemAtIndexPath(const IndexPath& indexPath);
  // The finger's place in the content: the picked-up cell follows it and the other items
  // make room where it would drop.
  void updateInteractiveMovementTargetPosition(Point position);
  // Drops the item where it is over; the data source hears of a move to another place.
  void endInteractiveMovement();
  // Puts every item back where it was; nothing is reported.
  void cancelInteractiveMovement();
  bool isInteractivelyMoving() const { return moving_.has_value(); }
  // Where the picked-up item would drop now.
  std::optional<IndexPath> interactiveMovementTargetIndexPath() const;

  void layoutSubviews() override;
  void didMoveToWindow() override;

 protected:
  void contentOffsetDidChange() override;

 private:
  struct Moving {
    IndexPath source;
    size_t sourceFlat = 0;
    size_t targetFlat = 0;
    Point position;  // the finger, in content coordinates
  };
  Ref<CollectionView> selfCollection() { return std::static_pointer_cast<CollectionView>(shared_from_this()); }
  void ensureLayout();
  void refreshCounts();
  void updateVisibleCells();
  void enqueue(const Ref<CollectionViewCell>& cell);
  void handleTap(TapGestureRecognizer& g);
  // While an item is moved: the slot (index path of the original layout) each item takes.
  IndexPath slotOf(const IndexPath& item) const;
  std::vector<IndexPath> flatIndexPaths() const;
  void updateAutoScroll();
  void stopAutoScroll();

  Ref<CollectionViewLayout> layout_;
  Weak<CollectionViewDataSource> dataSource_;
  Weak<CollectionViewDelegate> cvDelegate_;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<Ref<CollectionViewCell>>> reusable_;
  std::map<IndexPath, Ref<CollectionViewCell>> visible_;
  std::vector<int64_t> counts_;
  bool countsValid_ = false;
  bool inLayout_ = false;
  Size lastLayoutSize_;
  EdgeInsets lastLayoutInset_;
  std::set<IndexPath> selected_;
  bool allowsSelection_ = true;
  bool allowsMultiple_ = false;
  Ref<TapGestureRecognizer> tap_;
  std::optional<Moving> moving_;
  Ref<Timer> autoScroll_;
  double autoScrollLast_ = 0;
};

}  // namespace kit
