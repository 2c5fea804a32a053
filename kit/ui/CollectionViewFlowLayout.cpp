/*
 * Arranges items in lines that fill the room across the scrolling axis and then stack along it,
 * section after section. One pass in prepareLayout computes the frames and, in parallel arrays,
 * the extent of each item's line; the two queries only read these results, so they need that pass
 * to have run first. Changing a layout property invalidates the layout.
 */
#include "kit/ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "kit/ui/CollectionView.h"

namespace kit {

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection d) {
  direction_ = d;
  invalidateLayout();
}
void CollectionViewFlowLayout::setItemSize(Size s) {
  itemSize_ = s;
  invalidateLayout();
}
void CollectionViewFlowLayout::setMinimumLineSpacing(double s) {
  lineSpacing_ = s;
  invalidateLayout();
}
void CollectionViewFlowLayout::setMinimumInteritemSpacing(double s) {
  interitemSpacing_ = s;
  invalidateLayout();
}
void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& e) {
  sectionInset_ = e;
  invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout() {
  // Cleared before the collection view is looked up, so a layout without one answers queries with
  // nothing instead of old frames. flat_ points into items_, so the two must be emptied together.
  items_.clear();
  flat_.clear();
  lineStart_.clear();
  lineEnd_.clear();
  contentSize_ = {};
  auto cv = collectionView();
  if (!cv) return;
  // Null when the delegate doesn't implement the flow questions; the layout's own properties then
  // apply throughout.
  auto flow = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->delegate());
  const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  const Size b = cv->bounds().size;
  const EdgeInsets ci = cv->adjustedContentInset();
  const double crossAvail = std::max(0.0, vertical ? b.width - ci.left - ci.right : b.height - ci.top - ci.bottom);
  // Sizes along the scrolling axis ("along") and across it ("cross").
  auto along = [vertical](Size s) { return vertical ? s.height : s.width; };
  auto cross = [vertical](Size s) { return vertical ? s.width : s.height; };
  auto frameAt = [vertical](double a, double c, Size s) {
    return vertical ? Rect(c, a, s.width, s.height) : Rect(a, c, s.width, s.height);
  };

  double pos = 0;
  const int64_t sections = cv->numberOfSections();
  items_.resize(size_t(sections));
  for (int64_t s = 0; s < sections; ++s) {
    EdgeInsets inset = sectionInset_;
    double lineSpacing = lineSpacing_, interSpacing = interitemSpacing_;
    if (flow) {
      if (auto v = flow->collectionViewLayoutInsetForSectionAtIndex(*cv, *this, s)) inset = *v;
      if (auto v = flow->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(*cv, *this, s)) lineSpacing = *v;
      if (auto v = flow->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(*cv, *this, s)) interSpacing = *v;
    }
    const double leadAlong = vertical ? inset.top : inset.left, trailAlong = vertical ? inset.bottom : inset.right;
    const double leadCross = vertical ? inset.left : inset.top, trailCross = vertical ? inset.right : inset.bottom;
    const double lineRoom = crossAvail - leadCross - trailCross;
    pos += leadAlong;

    auto& section = items_[size_t(s)];
    const int64_t n = cv->numberOfItemsInSection(s);
    section.reserve(size_t(std::max<int64_t>(0, n)));
    std::vector<Size> sizes;
    size_t lineFirst = 0;
    double cursor = 0, thickness = 0;
    // Puts the items of the open line in place, centred across its thickness.
    auto closeLine = [&](size_t end) {
      for (size_t k = lineFirst; k < end; ++k) {
        Rect f = section[k].frame;
        double a = pos + (thickness - along(sizes[k])) / 2;
        section[k].frame = vertical ? Rect(f.x(), a, f.width(), f.height()) : Rect(a, f.y(), f.width(), f.height());
        // Stored once per item, not per line, so index k means the same item here as in flat_.
        lineStart_.push_back(pos);
        lineEnd_.push_back(pos + thickness);
      }
    };
    for (int64_t i = 0; i < n; ++i) {
      IndexPath ip{s, i};
      Size size = itemSize_;
      if (flow)
        if (auto v = flow->collectionViewLayoutSizeForItemAtIndexPath(*cv, *this, ip)) size = *v;
      size.width = std::max(0.0, size.width);
      size.height = std::max(0.0, size.height);
      const size_t k = section.size();
      // The first item of a line is never wrapped, so one wider than the room still gets a line.
      // With room 320, spacing 10 and items 100 wide, the third ends at exactly 320 and fits,
      // while the fourth would reach 430 and wraps. The 1e-9 absorbs rounding.
      if (k > lineFirst && cursor + interSpacing + cross(size) > lineRoom + 1e-9) {
        closeLine(k);
        pos += thickness + lineSpacing;
        lineFirst = k;
        cursor = 0;
        thickness = 0;
      }
      if (k > lineFirst) cursor += interSpacing;
      CollectionViewLayoutAttributes attr;
      attr.indexPath = ip;
      // The position along the axis stays 0 until closeLine, because centring needs the thickness
      // of the finished line.
      attr.frame = frameAt(0, leadCross + cursor, size);
      section.push_back(attr);
      sizes.push_back(size);
      cursor += cross(size);
      thickness = std::max(thickness, along(size));
    }
    // The last line adds no line spacing after it. An empty section skips this but still takes up
    // its insets.
    if (!section.empty()) {
      closeLine(section.size());
      pos += thickness;
    }
    pos += trailAlong;
  }
  // Pointers are taken only now that the sections have stopped growing, since growth could move
  // their elements.
  for (auto& section : items_)
    for (auto& attr : section) flat_.push_back(&attr);
  contentSize_ = vertical ? Size{crossAvail, pos} : Size{pos, crossAvail};
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& rect) const {
  std::vector<CollectionViewLayoutAttributes> out;
  const size_t n = flat_.size();
  if (n == 0 || lineEnd_.size() != n || lineStart_.size() != n) return out;
  const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
  const double from = vertical ? rect.minY() : rect.minX();
  const double to = vertical ? rect.maxY() : rect.maxX();
  // Lines only grow along the axis: skip to the first line that reaches the rectangle.
  auto first = std::lower_bound(lineEnd_.begin(), lineEnd_.begin() + long(n), from);
  // The search needs lineEnd_ in ascending order. With ends 50, 50, 110 and a rectangle starting
  // at 60, it begins at item 2.
  for (size_t k = size_t(first - lineEnd_.begin()); k < n; ++k) {
    if (lineStart_[k] > to) break;
    const auto& attr = *flat_[k];
    // Tested per item, as a short item centred in a thick line may miss the rectangle its line
    // touches. The origin test also admits a frame with no area.
    if (attr.frame.intersects(rect) || rect.contains(attr.frame.origin)) out.push_back(attr);
  }
  return out;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& ip) const {
  if (ip.section < 0 || size_t(ip.section) >= items_.size()) return std::nullopt;
  const auto& section = items_[size_t(ip.section)];
  if (ip.item < 0 || size_t(ip.item) >= section.size()) return std::nullopt;
  return section[size_t(ip.item)];
}

}  // namespace kit
