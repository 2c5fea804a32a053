#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Quillmark/panels/QKLayersViewControllerDelegate.h"
#include "kit/foundation/Ref.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewController.h"

namespace kit {
class ApplicationDelegate;
class Button;
class LongPressGestureRecognizer;
}  // namespace kit

namespace quillmark {

class QKDrawingLayer;

// The panel at the bottom of the editor that shows the layers as a strip of square
// thumbnails, front-most first: a tap selects a layer (a red ring marks it), the eye shows or
// hides it, and a long press picks a thumbnail up to drag it to another place. The strip only
// reads the list it is given and reports every action to its delegate, which changes the
// layers and asks the strip to reload.
//
// One section per layer that is not parked, one item per section. Sections come from the
// layer list, never from the thumbnail files: a missing or stale file leaves an empty
// thumbnail in its place. Thumbnails are read off the main thread and cached.
class QKLayersViewController : public kit::ViewController,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegateFlowLayout,
                               public kit::GestureRecognizerDelegate {
 public:
  using LayerList = std::vector<kit::Ref<QKDrawingLayer>>;
  static constexpr const char* kStoryboardIdentifier = "LayerViewSidebar";
  static constexpr const char* kCellIdentifier = "Cell";
  // Gap between neighbouring thumbnails.
  static constexpr double kThumbnailGap = 10;
  // The cell behind each thumbnail; thumbnails are written flattened over it.
  static kit::Color cellBackgroundColor() { return kit::Color::whiteColor(); }

  QKLayersViewController();
  ~QKLayersViewController() override;

  // The strip holds its delegate strongly; the owner breaks the cycle when it drops the strip.
  kit::Ref<QKLayersViewControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(kit::Ref<QKLayersViewControllerDelegate> d) { delegate_ = std::move(d); }
  std::optional<kit::IndexPath> selectedPickerItemIndexPath() const { return selected_; }
  void setSelectedPickerItemIndexPath(std::optional<kit::IndexPath> p) { selected_ = p; }
  kit::Ref<kit::CollectionView> collectionView() const { return collectionView_; }
  void setCollectionView(kit::Ref<kit::CollectionView> cv) { collectionView_ = std::move(cv); }
  // The owner's own list, shared and read live; the strip never changes it.
  std::shared_ptr<LayerList> layers() const { return layers_; }
  void setLayers(std::shared_ptr<LayerList> l) { layers_ = l ? std::move(l) : std::make_shared<LayerList>(); }
  int64_t deletedLayerCount() const { return deletedLayerCount_; }
  int64_t yValue() const { return yValue_; }
  void setYValue(int64_t v) { yValue_ = v; }
  int64_t xValue() const { return xValue_; }
  void setXValue(int64_t v) { xValue_ = v; }
  int64_t heightValue() const { return heightValue_; }
  void setHeightValue(int64_t v) { heightValue_ = v; }
  double widthValue() const { return widthValue_; }
  void setWidthValue(double v) { widthValue_ = v; }
  int64_t activeIndex() const { return activeIndex_; }
  void setActiveIndex(int64_t i) { activeIndex_ = i; }
  kit::Ref<kit::LongPressGestureRecognizer> longPressGesture() const { return longPressGesture_; }
  const std::vector<int64_t>& numbers() const { return numbers_; }
  bool isClosingView() const { return isClosingView_; }
  void setIsClosingView(bool v) { isClosingView_ = v; }
  kit::Ref<kit::ApplicationDelegate> appDelegate() const { return appDelegate_.lock(); }
  kit::Ref<kit::View> borderTop() const { return borderTop_; }
  kit::Ref<kit::View> borderBottom() const { return borderBottom_; }

  // Rebuilds the strip from the current list.
  void reloadLayers();

  // Actions.
  void eyeIconActionWithSender(kit::Button& sender);
  void handleLongGesture(kit::GestureRecognizer& gesture);
  void addLayerAction();
  void transformLayerAction();

  // The layer a section shows, with its index in the list (null when there is none).
  kit::Ref<QKDrawingLayer> layerForSection(int64_t section, int64_t* listIndex = nullptr);
  // Side of the square thumbnails.
  double thumbnailSide() const;
  // The thumbnail's picture, as far as it has been read (tests).
  kit::Ref<kit::Image> thumbnailImageForSection(int64_t section) const;

  // View life cycle.
  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // The collection view's questions.
  int64_t numberOfSectionsInCollectionView(kit::CollectionView&) override;
  int64_t collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) override { return 1; }
  kit::Ref<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView&,
                                                                        const kit::IndexPath&) override;
  std::optional<kit::Size> collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&,
                                                                       const kit::IndexPath&) override;
  std::optional<kit::EdgeInsets> collectionViewLayoutInsetForSectionAtIndex(kit::CollectionView&,
                                                                            kit::CollectionViewLayout&, int64_t) override;
  void collectionViewDidSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath&) override;
  void collectionViewMoveItemAtIndexPathToIndexPath(kit::CollectionView&, const kit::IndexPath& from,
                                                    const kit::IndexPath& to) override;

 private:
  void reportSelectedLayer();
  void reloadStrip();

  kit::Ref<QKLayersViewControllerDelegate> delegate_;
  std::optional<kit::IndexPath> selected_;
  kit::Ref<kit::CollectionView> collectionView_;
  std::shared_ptr<LayerList> layers_ = std::make_shared<LayerList>();
  int64_t deletedLayerCount_ = 0;
  int64_t yValue_ = 0, xValue_ = 0, heightValue_ = 0;
  double widthValue_ = 0;
  int64_t activeIndex_ = 0;
  kit::Ref<kit::LongPressGestureRecognizer> longPressGesture_;
  std::vector<int64_t> numbers_;
  bool isClosingView_ = false;
  bool slidIn_ = false;
  bool rowCentred_ = false;
  kit::Weak<kit::ApplicationDelegate> appDelegate_;
  kit::Ref<kit::View> borderTop_, borderBottom_;
};

}  // namespace quillmark
