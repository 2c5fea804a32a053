#pragma once
#include <optional>
#include <vector>

#include "Quillmark/panels/SwatchColorPickerDataSource.h"
#include "Quillmark/panels/SwatchColorPickerDelegate.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/View.h"

namespace quillmark {

// A one-row, horizontally scrolling strip of colour swatches with a ring around the selected
// one. By default it shows the 256 colours of the Material palette. A swatch picked in code
// (selectCellAtIndex) or tapped gets the ring and is reported once to the delegate.
// The strip keeps its delegate and data source (strong references).
class SwatchColorPicker : public kit::View,
                          public kit::CollectionViewDataSource,
                          public kit::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kCellIdentifier = "Cell";

  explicit SwatchColorPicker(const kit::Rect& frame = {});
  static kit::Ref<SwatchColorPicker> create(const kit::Rect& frame) { return std::make_shared<SwatchColorPicker>(frame); }

  std::optional<kit::IndexPath> selectedIndex() const { return selectedIndex_; }
  // Filled from the palette on the first read. Neither reloads the strip.
  const std::vector<kit::Color>& colors();
  void setColors(std::vector<kit::Color> c) { colors_ = std::move(c); }
  kit::Ref<SwatchColorPickerDataSource> dataSource() const { return dataSource_; }
  // Takes the data source's colours (no reload).
  void setDataSource(kit::Ref<SwatchColorPickerDataSource> d);
  kit::Ref<SwatchColorPickerDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Ref<SwatchColorPickerDelegate> d) { delegate_ = std::move(d); }
  bool shuffleColors() const { return shuffleColors_; }
  void setShuffleColors(bool s) { shuffleColors_ = s; }
  kit::Color selectionColor() const { return selectionColor_; }
  void setSelectionColor(const kit::Color& c) { selectionColor_ = c; }
  double selectedBorderWidth() const { return selectedBorderWidth_; }
  void setSelectedBorderWidth(double w) { selectedBorderWidth_ = w; }
  double cellSpacing() const { return cellSpacing_; }
  void setCellSpacing(double s) { cellSpacing_ = s; }
  // Made on first use with the strip's frame at that moment.
  kit::Ref<kit::CollectionView> collectionView();

  // -1 clears the selection and scrolls back to the first swatch without a report; an index
  // of a swatch selects it, centres it and reports it. Any other index is ignored.
  void selectCellAtIndex(int64_t index);

  void layoutSubviews() override;

  // The collection view's questions.
  int64_t collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) override;
  kit::Ref<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView&,
                                                                        const kit::IndexPath&) override;
  void collectionViewDidSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath&) override;
  std::optional<kit::Size> collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&,
                                                                       const kit::IndexPath&) override;
  std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(kit::CollectionView&,
                                                                               kit::CollectionViewLayout&,
                                                                               int64_t) override {
    return cellSpacing_;
  }

 private:
  void animateCell(bool manualSelection);

  std::optional<kit::IndexPath> selectedIndex_;
  std::optional<std::vector<kit::Color>> colors_;
  kit::Ref<SwatchColorPickerDataSource> dataSource_;
  kit::Ref<SwatchColorPickerDelegate> delegate_;
  bool shuffleColors_ = false;
  kit::Color selectionColor_ = kit::Color::black();
  double selectedBorderWidth_ = 2;
  double cellSpacing_ = 2;
  kit::Ref<kit::CollectionView> collectionView_;
};

}  // namespace quillmark
