/*
 * Runs prepareLayout at most once per invalidation, guarded by a valid flag.
 */
#include "kit/ui/CollectionViewLayout.h"

#include "kit/ui/CollectionView.h"

namespace kit {

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const {
  auto cv = collectionView();
  return !cv || !(cv->bounds().size == newBounds.size);
}

void CollectionViewLayout::invalidateLayout() { valid_ = false; }

void CollectionViewLayout::prepareIfNeeded() {
  if (valid_) return;
  // Set before the call so an invalidation made inside prepareLayout is kept.
  valid_ = true;
  prepareLayout();
}

}  // namespace kit
