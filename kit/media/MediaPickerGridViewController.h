#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/media/MediaPickerConfiguration.h"
#include "kit/media/MediaPickerLibrary.h"
#include "kit/media/MediaPickerThumbnails.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewCell.h"
#include "kit/ui/ViewController.h"

namespace kit {

class ActivityIndicatorView;
class Button;
class CollectionViewFlowLayout;
class ImageView;
class Label;

// Makes `child` (a picker screen) the child of `parent` that fills its view, in front.
void embedPickerScreen(const Ref<ViewController>& parent, const Ref<ViewController>& child);
// Takes it out again.
void removePickerScreen(const Ref<ViewController>& child);

// One square of the picker's grid: the thumbnail (empty while it loads or when the file cannot
// be read), a video's length along the bottom, and in multiple selection a round mark that
// shows the item's number in the selection.
class MediaPickerCell : public CollectionViewCell {
 public:
  // A cell with its subviews.
  static Ref<MediaPickerCell> create();

  // `number`: 0 for no mark, -1 for an empty mark, n > 0 for the n-th selected item.
  // `dimmed`: the item cannot be chosen now (the maximum is reached).
  void configure(Ref<Image> thumbnail, bool video, double duration, int number, bool dimmed);

  Ref<ImageView> imageView() const { return imageView_; }
  Ref<Label> durationLabel() const { return duration_; }
  int number() const { return number_; }
  bool isDimmed() const { return dimmed_; }
  bool isVideo() const { return video_; }

  void layoutSubviews() override;
  void prepareForReuse() override;

 private:
  void build();
  Ref<ImageView> imageView_;
  Ref<View> videoShade_;
  Ref<Label> play_, duration_;
  Ref<View> dim_;
  Ref<View> mark_;
  Ref<Label> markLabel_;
  int number_ = 0;
  bool dimmed_ = false;
  bool video_ = false;
};

// The picker's one screen: a bar with Cancel, the title and (in multiple selection) Done over a
// grid of the user's pictures and videos, newest first. The folders are scanned and the
// thumbnails decoded on the background queue; a picked photo is decoded full size there too
// before it is reported. Tapping an item picks it (single selection) or numbers it (multiple
// selection, Done picks them in that order). The finish handler runs once, on the main thread:
// with the picked items, or with none and `cancelled` true. The owner dismisses the screen.
//
// Layout, for the driving of tests: the bar is kBarHeight points under the screen's top
// safe-area inset; the grid below it has n = max(kMinimumColumns, (width + kSpacing) /
// (kTargetSide + kSpacing)) columns of square items floor((width - (n - 1) * kSpacing) / n)
// points wide and kSpacing apart, centred (the odd points split left and right), row after row
// in the list's order. A 414-point phone has 4 columns of 102-point items, an 834-point tablet
// 6 of 137.
class MediaPickerGridViewController : public ViewController,
                                      public CollectionViewDataSource,
                                      public CollectionViewDelegateFlowLayout {
 public:
  using FinishHandler = MediaPickerFinishHandler;

  static constexpr double kBarHeight = 44;
  static constexpr double kSpacing = 2;
  static constexpr double kTargetSide = 120;
  static constexpr int kMinimumColumns = 4;
  // A picked video's poster has no side longer than this.
  static constexpr int kPosterSide = 1920;

  explicit MediaPickerGridViewController(MediaPickerConfiguration configuration);
  static Ref<MediaPickerGridViewController> create(MediaPickerConfiguration configuration = {}) {
    return std::make_shared<MediaPickerGridViewController>(std::move(configuration));
  }
  ~MediaPickerGridViewController() override;

  const MediaPickerConfiguration& configuration() const { return config_; }
  void setFinishHandler(FinishHandler handler) { finish_ = std::move(handler); }

  // In place of the grid: a source that cannot be used here (no camera), with only Cancel.
  void showUnavailable(const std::string& title, const std::string& message);
  // Shows a Camera button in the bar that runs `handler` (none: no button).
  void setCameraHandler(std::function<void()> handler);

  // ---- state, for the owner and for tests ----
  // The folders have been scanned (or the screen shows that its source is unavailable).
  bool isLoaded() const { return loaded_; }
  // Scanning, thumbnails or picked items are still being decoded.
  bool isBusy() const;
  bool isFinished() const { return finished_; }
  const std::vector<std::string>& folders() const { return folders_; }
  const std::vector<MediaPickerAsset>& assets() const { return assets_; }
  // Indices into assets() in the order they were selected.
  const std::vector<size_t>& selection() const { return selection_; }
  Ref<CollectionView> collectionView() const { return collection_; }
  Ref<Button> cancelButton() const { return cancel_; }
  Ref<Button> doneButton() const { return done_; }
  Ref<Button> cameraButton() const { return camera_; }
  Ref<Label> titleLabel() const { return title_; }
  // The headline and the explanation shown in place of an empty or unavailable grid.
  Ref<Label> messageLabel() const { return message_; }
  Ref<Label> detailsLabel() const { return details_; }
  // Where item `index` is on the screen (window coordinates), scrolling it into view first.
  std::optional<Rect> frameOfItemInWindow(size_t index);
  int columns() const { return columns_; }
  // Escape: what Cancel does; false once the screen has finished.
  bool cancelOperation() override;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  // ---- grid ----
  int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t section) override;
  Ref<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView&, const IndexPath&) override;
  bool collectionViewShouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) override;
  void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath&) override;
  void collectionViewDidDeselectItemAtIndexPath(CollectionView&, const IndexPath&) override;
  void collectionViewDidEndDisplayingCellForItemAtIndexPath(CollectionView&, CollectionViewCell&,
                                                            const IndexPath&) override;

 private:
  Ref<MediaPickerGridViewController> selfGrid() {
    return std::static_pointer_cast<MediaPickerGridViewController>(shared_from_this());
  }
  bool offersVideos() const { return config_.mediaKind == MediaPickerMediaKind::PhotosAndVideos; }
  int64_t maximum() const { return std::max<int64_t>(1, config_.maximumNumberOfItems); }
  int64_t minimum() const { return std::clamp<int64_t>(config_.minimumNumberOfItems, 1, maximum()); }
  void startScan();
  void scanFinished(std::vector<std::string> folders, std::vector<MediaPickerAsset> assets);
  void layoutGrid();
  void configureCell(MediaPickerCell& cell, size_t index);
  void refreshVisibleCells();
  void refreshBar();
  void showMessage(const std::string& headline, const std::string& details);
  void pick(std::vector<size_t> indices);
  void pickFailed(const std::string& what);
  void cancelTapped();
  void doneTapped();
  void cameraTapped();
  void finish(std::vector<MediaPickerItem> items, bool cancelled);
  void setWorking(bool working);

  MediaPickerConfiguration config_;
  FinishHandler finish_;
  Ref<View> bar_, hairline_;
  Ref<Button> cancel_, done_, camera_;
  std::function<void()> cameraHandler_;
  Ref<Label> title_, subtitle_, message_, details_;
  Ref<CollectionViewFlowLayout> layout_;
  Ref<CollectionView> collection_;
  Ref<ActivityIndicatorView> spinner_;
  Ref<MediaPickerThumbnails> thumbnails_;
  std::vector<std::string> folders_;
  std::vector<MediaPickerAsset> assets_;
  std::map<std::string, size_t> indexOfPath_;
  std::vector<size_t> selection_;
  int columns_ = kMinimumColumns;
  double side_ = 0;
  bool unavailable_ = false;
  bool scanning_ = false;
  bool loaded_ = false;
  bool picking_ = false;
  bool finished_ = false;
  uint64_t pickGeneration_ = 0;
};

}  // namespace kit
