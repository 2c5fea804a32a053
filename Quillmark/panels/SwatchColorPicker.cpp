/*
 * Shows a row of colour swatches in a sideways scrolling collection view and remembers the
 * selected one. A tap and selectCellAtIndex() both store selectedIndex_ and then call
 * animateCell(), whose reload redraws the ring from that index. The delegate hears of a tap from
 * the animation block and of a selection by code directly from selectCellAtIndex(); the
 * manualSelection flag keeps the latter from being reported twice. The object must have a shared
 * owner before the collection view is first asked for.
 */
#include "Quillmark/panels/SwatchColorPicker.h"

#include "Quillmark/panels/MDPalette.h"
#include "kit/ui/CollectionViewFlowLayout.h"

namespace quillmark {

namespace {

// A swatch: its background is the colour, its layer's border the ring. Square corners.
class SwatchColorPickerCell : public kit::CollectionViewCell {
 public:
  SwatchColorPickerCell() : SwatchColorPickerCell(kit::Rect()) {}
  explicit SwatchColorPickerCell(const kit::Rect& frame) : kit::CollectionViewCell(frame) {
    layer().setCornerRadius(0);
  }
};

}  // namespace

SwatchColorPicker::SwatchColorPicker(const kit::Rect& frame) : kit::View(frame) {}

// The palette is a fallback, fetched only when no data source has supplied colours by the first
// call.
const std::vector<kit::Color>& SwatchColorPicker::colors() {
  if (!colors_) colors_ = MDPalette::allColors();
  return *colors_;
}

void SwatchColorPicker::setDataSource(kit::Ref<SwatchColorPickerDataSource> d) {
  dataSource_ = std::move(d);
  // The source is asked for its colours once, here. A null source leaves the colours already held
  // in place.
  if (dataSource_) colors_ = dataSource_->colors();
}

kit::Ref<kit::CollectionView> SwatchColorPicker::collectionView() {
  if (collectionView_) return collectionView_;
  // The height is read when the view is first built; later sizes come from
  // collectionViewLayoutSizeForItemAtIndexPath(), which reads the current bounds.
  const double h = bounds().height();
  auto layout = kit::CollectionViewFlowLayout::create();
  layout->setSectionInset({0, 10, 0, 10});
  layout->setItemSize({h, h});
  layout->setMinimumInteritemSpacing(1);
  layout->setMinimumLineSpacing(1);
  layout->setScrollDirection(kit::CollectionViewScrollDirection::Horizontal);
  collectionView_ = kit::CollectionView::create(frame(), layout);
  // The strip owns the collection view, so it registers itself only weakly; strong references
  // would keep both alive.
  auto me = std::static_pointer_cast<SwatchColorPicker>(shared_from_this());
  collectionView_->setDataSource(kit::Weak<kit::CollectionViewDataSource>(me));
  collectionView_->setDelegate(kit::Weak<kit::CollectionViewDelegate>(me));
  collectionView_->registerCellClass<SwatchColorPickerCell>(kCellIdentifier);
  collectionView_->setBackgroundColor(kit::Color::clear());
  collectionView_->setOpaque(false);
  collectionView_->setShowsHorizontalScrollIndicator(false);
  collectionView_->setShowsVerticalScrollIndicator(false);
  return collectionView_;
}

// The collection view always fills the strip.
void SwatchColorPicker::layoutSubviews() {
  auto cv = collectionView();
  // The first layout adds the view and later ones only resize it, unless it was taken out in
  // between.
  if (cv->superview().get() != this) addSubview(cv);
  cv->setFrame(bounds());
}

int64_t SwatchColorPicker::collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) {
  return int64_t(colors().size());
}

kit::Ref<kit::CollectionViewCell> SwatchColorPicker::collectionViewCellForItemAtIndexPath(kit::CollectionView& cv,
                                                                                         const kit::IndexPath& ip) {
  auto cell = cv.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellIdentifier, ip);
  cell->layer().setMasksToBounds(true);
  cell->setClipsToBounds(true);
  const auto& list = colors();
  if (ip.item >= 0 && size_t(ip.item) < list.size()) cell->setBackgroundColor(list[size_t(ip.item)]);
  if (selectedIndex_ && *selectedIndex_ == ip) {
    cell->layer().setBorderWidth(selectedBorderWidth_);
    cell->layer().setBorderColor(selectionColor_);
  } else {
    // Cells are reused, so one that carried the ring for another index must have it removed here.
    cell->layer().setBorderWidth(0);
    cell->layer().setBorderColor(kit::Color::clear());
  }
  return cell;
}

std::optional<kit::Size> SwatchColorPicker::collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView&,
                                                                                     kit::CollectionViewLayout&,
                                                                                     const kit::IndexPath& ip) {
  // The delegate may size each swatch. Without an answer it is as wide as the strip is high and
  // one point lower: 40 by 39 in a strip 40 high.
  if (delegate_)
    if (auto s = delegate_->sizeForCellAtIndexIndex(*this, ip.item)) return s;
  const double h = bounds().height();
  return kit::Size{h, h - 1};
}

void SwatchColorPicker::collectionViewDidSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& ip) {
  // Stored first, because animateCell() finds the cell through it and then reports the tap.
  selectedIndex_ = ip;
  animateCell(false);
}

// -1 clears the selection and goes back to the first swatch. Other indexes outside the list are
// ignored and the earlier selection stays.
void SwatchColorPicker::selectCellAtIndex(int64_t index) {
  auto cv = collectionView();
  const auto& list = colors();
  if (index == -1) {
    selectedIndex_.reset();
    // No swatch is chosen: none keeps its ring.
    for (const auto& cell : cv->visibleCells()) {
      // This path does no reload, so the visible cells are cleared by hand; cells made later get
      // no ring because selectedIndex_ is empty.
      cell->layer().setBorderWidth(0);
      cell->layer().setBorderColor(kit::Color::clear());
    }
    if (!list.empty())
      cv->selectItemAtIndexPath(kit::IndexPath{0, 0}, true, kit::CollectionViewScrollPositionCenteredHorizontally);
    return;
  }
  if (index < 0 || size_t(index) >= list.size()) return;
  selectedIndex_ = kit::IndexPath{0, index};
  cv->selectItemAtIndexPath(*selectedIndex_, true, kit::CollectionViewScrollPositionCenteredHorizontally);
  if (delegate_) delegate_->didSelectColorAtIndexIndexColor(*this, index, list[size_t(index)]);
  animateCell(true);
}

void SwatchColorPicker::animateCell(bool manualSelection) {
  if (!selectedIndex_ || !collectionView_) return;
  auto cell = collectionView_->cellForItemAtIndexPath(*selectedIndex_);
  // A swatch without a cell at the moment has nothing to animate. For a selection by code the
  // delegate has been told before this point.
  if (!cell) return;
  // Copied so that the report names this swatch even if selectedIndex_ has changed by the time the
  // block runs.
  const int64_t item = selectedIndex_->item;
  kit::Weak<kit::View> weak = self();
  kit::View::animate(0.15, [weak, cell, manualSelection, item] {
    // The block holds the cell strongly but the strip weakly, so it does nothing once the strip is
    // gone.
    auto strip = std::static_pointer_cast<SwatchColorPicker>(weak.lock());
    if (!strip) return;
    cell->setTransform(kit::AffineTransform::identity());
    if (!manualSelection && strip->delegate_)
      strip->delegate_->didSelectColorAtIndexIndexColor(*strip, item, cell->backgroundColor().value_or(kit::Color::clear()));
    // The reload makes the cells ask for their ring again, so the old swatch loses it and the new
    // one gains it.
    strip->collectionView_->reloadData();
  });
}

}  // namespace quillmark
