#pragma once
#include <vector>

#include "kit/ui/CollectionViewLayout.h"

namespace kit {

enum class CollectionViewScrollDirection { Vertical, Horizontal };

// Items in lines: rows that wrap downwards (vertical scrolling) or columns that wrap to the
// right (horizontal scrolling). Each section starts a new line and is framed by its section
// inset. Items of a line start at the line's leading edge, `minimumInteritemSpacing` apart, and
// are centred across the line; lines are `minimumLineSpacing` apart. The flow delegate of the
// collection view (CollectionViewDelegateFlowLayout) may answer sizes, insets and spacings per
// item or section; what it leaves unanswered comes from the properties below.
class CollectionViewFlowLayout : public CollectionViewLayout {
 public:
  static Ref<CollectionViewFlowLayout> create() { return std::make_shared<CollectionViewFlowLayout>(); }

  CollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(CollectionViewScrollDirection d);
  Size itemSize() const { return itemSize_; }
  void setItemSize(Size s);
  double minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(double s);
  double minimumInteritemSpacing() const { return interitemSpacing_; }
  void setMinimumInteritemSpacing(double s);
  EdgeInsets sectionInset() const { return sectionInset_; }
  void setSectionInset(const EdgeInsets& e);

  void prepareLayout() override;
  Size collectionViewContentSize() const override { return contentSize_; }
  std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const IndexPath& indexPath) const override;

 private:
  CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
  Size itemSize_{50, 50};
  double lineSpacing_ = 10;
  double interitemSpacing_ = 10;
  EdgeInsets sectionInset_;
  // Prepared: every item by section, and for each (in index-path order) the extent of its
  // line along the scrolling axis, so a rectangle query can skip whole stretches.
  std::vector<std::vector<CollectionViewLayoutAttributes>> items_;
  std::vector<const CollectionViewLayoutAttributes*> flat_;
  std::vector<double> lineStart_, lineEnd_;
  Size contentSize_;
};

}  // namespace kit
