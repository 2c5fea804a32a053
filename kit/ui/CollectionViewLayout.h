#pragma once
#include <optional>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/ui/IndexPath.h"

namespace kit {

class CollectionView;

// Where one item goes in a collection view's content.
struct CollectionViewLayoutAttributes {
  IndexPath indexPath;
  Rect frame;
  double alpha = 1;
  bool hidden = false;
  int zIndex = 0;
};

// Decides where the items of a collection view go. prepareLayout runs after an
// invalidation, before the collection view asks for content size or attributes.
class CollectionViewLayout {
 public:
  virtual ~CollectionViewLayout() = default;

  Ref<CollectionView> collectionView() const { return collectionView_.lock(); }

  virtual void prepareLayout() {}
  virtual Size collectionViewContentSize() const = 0;
  // Every item whose frame meets `rect` (content coordinates), in index-path order.
  virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const = 0;
  virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const = 0;
  // Whether a change of the collection view's bounds to `newBounds` needs a new layout;
  // the default: when the size changed.
  virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;

  // Marks the layout for a new prepareLayout.
  void invalidateLayout();
  bool isValid() const { return valid_; }
  // Runs prepareLayout when the layout was invalidated (the collection view calls it).
  void prepareIfNeeded();

  // Internal: the collection view that shows this layout.
  void attach(const Ref<CollectionView>& cv) { collectionView_ = cv; invalidateLayout(); }

 private:
  Weak<CollectionView> collectionView_;
  bool valid_ = false;
};

}  // namespace kit
