/*
 * Shows the library's pictures and videos in a grid and turns taps into picked items. A background
 * scan fills the list of assets; cells ask for thumbnails as they appear and are set up again when
 * one arrives. A tap either picks its item at once or changes the selection, a list of indices
 * into the assets in the order chosen. Picking decodes the files in the background and then
 * reports once through the finish handler. Background work gets copies and a weak reference, posts
 * its result to the main thread, and is ignored there when a generation number shows that it is
 * out of date.
 */
#include "kit/media/MediaPickerGridViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Font.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace kit {
namespace {

const char* const kCellIdentifier = "MediaPickerCell";
constexpr double kMarkSide = 24;
constexpr double kShadeHeight = 22;

Color placeholderColor() { return Color::white(0.9); }
Color selectionColor() { return Color::rgba(0.0, 0.48, 1.0); }

// "0:07", "12:30", "1:02:03".
std::string formatDuration(double seconds) {
  // A length of 0 means unknown and gives no text. Written as a negation so that NaN, which fails
  // every comparison, gives none either.
  if (!(seconds > 0)) return "";
  long total = std::lround(seconds);
  // A clip of 0.3 seconds rounds to 0 and would read "0:00"; it shows "0:01".
  if (total == 0) total = 1;
  // 3723 seconds give 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3, so "1:02:03". 754 seconds
  // take the short form, "12:34".
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// The part after the last slash, or the whole path when it has none.
std::string fileName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The child joins the parent before its view goes in, and is told that the move is complete only
// when the view is in place. The autoresizing mask then keeps it filling the host.
void embedPickerScreen(const Ref<ViewController>& parent, const Ref<ViewController>& child) {
  auto host = parent->view();
  parent->addChildViewController(child);
  auto v = child->view();
  v->setFrame(host->bounds());
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  host->addSubview(v);
  child->didMoveToParentViewController(parent);
}

// The reverse of embedPickerScreen(): the child hears of the move first, then its view leaves,
// then the link to the parent is cut. A view that was never loaded is not loaded just to be
// removed.
void removePickerScreen(const Ref<ViewController>& child) {
  child->willMoveToParentViewController(nullptr);
  if (auto v = child->viewIfLoaded()) v->removeFromSuperview();
  child->removeFromParentViewController();
}

// ---- cell ----

Ref<MediaPickerCell> MediaPickerCell::create() {
  // No shared pointer owns the cell while its constructor runs, so the subviews are made in a
  // second step.
  auto cell = std::make_shared<MediaPickerCell>();
  cell->build();
  return cell;
}

// Later subviews lie on top: the picture, then the video strip, then the dimming veil, and last
// the mark, which the veil must not cover.
void MediaPickerCell::build() {
  setClipsToBounds(true);
  setBackgroundColor(placeholderColor());
  imageView_ = ImageView::create();
  imageView_->setContentMode(ContentMode::ScaleAspectFill);
  imageView_->setClipsToBounds(true);
  addSubview(imageView_);

  videoShade_ = View::create();
  videoShade_->setBackgroundColor(Color::white(0, 0.45));
  play_ = Label::create();
  play_->setFont(Font::systemFont(11));
  play_->setTextColor(Color::whiteColor());
  play_->setText("\u25B6");
  duration_ = Label::create();
  duration_->setFont(Font::boldSystemFont(12));
  duration_->setTextColor(Color::whiteColor());
  duration_->setTextAlignment(TextAlignment::Right);
  videoShade_->addSubview(play_);
  videoShade_->addSubview(duration_);
  addSubview(videoShade_);

  dim_ = View::create();
  dim_->setBackgroundColor(Color::white(1, 0.55));
  addSubview(dim_);

  mark_ = View::create(Rect(0, 0, kMarkSide, kMarkSide));
  mark_->layer().setCornerRadius(kMarkSide / 2);
  mark_->layer().setBorderWidth(1.5);
  mark_->layer().setBorderColor(Color::whiteColor());
  markLabel_ = Label::create(Rect(0, 0, kMarkSide, kMarkSide));
  markLabel_->setFont(Font::boldSystemFont(13));
  markLabel_->setTextColor(Color::whiteColor());
  markLabel_->setTextAlignment(TextAlignment::Center);
  mark_->addSubview(markLabel_);
  addSubview(mark_);
  // A new cell starts in the same blank state that prepareForReuse() brings back.
  configure(nullptr, false, 0, 0, false);
}

// `number` has three meanings: 0 hides the mark (single selection), a negative value shows an
// empty ring (can be selected), and a positive one fills the ring with the item's place in the
// selection and frames the picture. A null thumbnail leaves the placeholder colour showing.
void MediaPickerCell::configure(Ref<Image> thumbnail, bool video, double duration, int number, bool dimmed) {
  // The subviews exist only after build().
  if (!imageView_) return;
  imageView_->setImage(std::move(thumbnail));
  video_ = video;
  videoShade_->setHidden(!video);
  duration_->setText(formatDuration(duration));
  number_ = number;
  dimmed_ = dimmed;
  dim_->setHidden(!dimmed);
  mark_->setHidden(number == 0);
  mark_->setBackgroundColor(number > 0 ? selectionColor() : Color::white(0, 0.25));
  markLabel_->setText(number > 0 ? std::to_string(number) : "");
  imageView_->layer().setBorderWidth(number > 0 ? 3 : 0);
  imageView_->layer().setBorderColor(selectionColor());
}

void MediaPickerCell::layoutSubviews() {
  if (!imageView_) return;
  Rect b = bounds();
  imageView_->setFrame(b);
  dim_->setFrame(b);
  videoShade_->setFrame(Rect(0, b.height() - kShadeHeight, b.width(), kShadeHeight));
  play_->setFrame(Rect(6, 0, 16, kShadeHeight));
  // Starts at 20 and ends 6 short of the right edge: in a cell 100 wide it is 74 wide and ends at
  // 94. The max keeps the width from going negative in a tiny cell.
  duration_->setFrame(Rect(20, 0, std::max(0.0, b.width() - 26), kShadeHeight));
  mark_->setFrame(Rect(b.width() - kMarkSide - 5, 5, kMarkSide, kMarkSide));
}

// Clears the old picture, or a recycled cell would show another item's picture until its own
// thumbnail came.
void MediaPickerCell::prepareForReuse() {
  CollectionViewCell::prepareForReuse();
  configure(nullptr, false, 0, 0, false);
}

// ---- screen ----

MediaPickerGridViewController::MediaPickerGridViewController(MediaPickerConfiguration configuration)
    : config_(std::move(configuration)) {}

MediaPickerGridViewController::~MediaPickerGridViewController() = default;

void MediaPickerGridViewController::loadView() {
  auto root = View::create(Screen::main().bounds());
  root->setBackgroundColor(Color::whiteColor());
  setView(root);

  layout_ = CollectionViewFlowLayout::create();
  layout_->setMinimumInteritemSpacing(kSpacing);
  layout_->setMinimumLineSpacing(kSpacing);
  collection_ = CollectionView::create(root->bounds(), layout_);
  collection_->setBackgroundColor(Color::whiteColor());
  collection_->setAlwaysBounceVertical(true);
  collection_->registerClassForCellWithReuseIdentifier([] { return MediaPickerCell::create(); }, kCellIdentifier);
  // With this off, collectionViewDidSelectItemAtIndexPath() picks at once and `selection_` stays
  // empty.
  collection_->setAllowsMultipleSelection(config_.multipleSelection);
  root->addSubview(collection_);

  message_ = Label::create();
  message_->setFont(Font::boldSystemFont(20));
  message_->setTextAlignment(TextAlignment::Center);
  message_->setTextColor(Color::white(0.2));
  message_->setHidden(true);
  root->addSubview(message_);
  details_ = Label::create();
  details_->setFont(Font::systemFont(14));
  details_->setNumberOfLines(0);
  details_->setLineBreakMode(LineBreakMode::WordWrapping);
  details_->setTextAlignment(TextAlignment::Center);
  details_->setTextColor(Color::white(0.45));
  details_->setHidden(true);
  root->addSubview(details_);

  spinner_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::Large);
  spinner_->setColor(Color::white(0.4));
  root->addSubview(spinner_);

  bar_ = View::create();
  bar_->setBackgroundColor(Color::white(0.97));
  hairline_ = View::create();
  hairline_->setBackgroundColor(Color::white(0.78));
  bar_->addSubview(hairline_);
  title_ = Label::create();
  title_->setFont(Font::boldSystemFont(17));
  title_->setTextAlignment(TextAlignment::Center);
  bar_->addSubview(title_);
  subtitle_ = Label::create();
  subtitle_->setFont(Font::systemFont(12));
  subtitle_->setTextColor(Color::white(0.45));
  subtitle_->setTextAlignment(TextAlignment::Center);
  bar_->addSubview(subtitle_);

  // The buttons belong to this screen, so their actions hold it weakly to avoid a cycle.
  Weak<MediaPickerGridViewController> weak = selfGrid();
  // The action is a pointer to a member function, called on the screen only if it still exists at
  // the tap.
  auto barButton = [&](const std::string& title, bool bold, void (MediaPickerGridViewController::*action)()) {
    auto button = Button::create(ButtonType::System);
    button->setTitle(title);
    button->setTitleColor(Color::white(0.7), ControlStateDisabled);
    button->titleLabel()->setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    button->addTarget([weak, action](Control&) {
      if (auto self = weak.lock()) ((*self).*action)();
    }, ControlEventTouchUpInside);
    bar_->addSubview(button);
    return button;
  };
  cancel_ = barButton("Cancel", false, &MediaPickerGridViewController::cancelTapped);
  done_ = barButton("Done", true, &MediaPickerGridViewController::doneTapped);
  camera_ = barButton("Camera", false, &MediaPickerGridViewController::cameraTapped);
  // Added last, so the bar lies above the grid, the messages and the spinner.
  root->addSubview(bar_);
}

void MediaPickerGridViewController::viewDidLoad() {
  // A title from the configuration wins; otherwise the text follows what is offered.
  title_->setText(!config_.title.empty() ? config_.title : offersVideos() ? "Photos and Videos" : "Photos");
  Weak<MediaPickerGridViewController> weak = selfGrid();
  // A thumbnail arrives under its file's path, and `indexOfPath_` turns that into a place in the
  // grid. When the item has no cell at the moment nothing is done, as configureCell() looks in the
  // cache when one is made.
  thumbnails_ = MediaPickerThumbnails::create(1, [weak](const std::string& path) {
    auto self = weak.lock();
    if (!self || !self->collection_) return;
    auto it = self->indexOfPath_.find(path);
    if (it == self->indexOfPath_.end()) return;
    auto cell = std::dynamic_pointer_cast<MediaPickerCell>(
        self->collection_->cellForItemAtIndexPath({0, int64_t(it->second)}));
    if (cell) self->configureCell(*cell, it->second);
  });
  collection_->setDataSource(Weak<CollectionViewDataSource>(std::static_pointer_cast<CollectionViewDataSource>(selfGrid())));
  collection_->setDelegate(Weak<CollectionViewDelegate>(std::static_pointer_cast<CollectionViewDelegate>(
      std::static_pointer_cast<CollectionViewDelegateFlowLayout>(selfGrid()))));
  refreshBar();
  // showUnavailable() sets the flag before it loads the view, so a screen that has nothing to show
  // does not scan.
  if (!unavailable_) startScan();
}

void MediaPickerGridViewController::viewDidLayoutSubviews() {
  auto root = viewIfLoaded();
  if (!root) return;
  Rect b = root->bounds();
  // Always full screen: the screen's safe area (status bar, home indicator) applies.
  EdgeInsets safe = Screen::main().safeAreaInsets();
  // The bar's background reaches up under the status bar, while its buttons and titles start below
  // the safe area.
  const double barBottom = safe.top + kBarHeight;
  bar_->setFrame(Rect(0, 0, b.width(), barBottom));
  hairline_->setFrame(Rect(0, barBottom - 0.5, b.width(), 0.5));
  const double buttonWidth = 96;
  cancel_->setFrame(Rect(safe.left + 4, safe.top, buttonWidth, kBarHeight));
  cancel_->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
  cancel_->setContentEdgeInsets({0, 12, 0, 0});
  // Placed before Camera, whose position is taken from this frame when Done is showing.
  done_->setFrame(Rect(b.width() - safe.right - 4 - buttonWidth, safe.top, buttonWidth, kBarHeight));
  done_->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Right);
  done_->setContentEdgeInsets({0, 0, 0, 12});
  // Camera at the right, or left of Done when that is shown.
  const double cameraRight = done_->isHidden() ? b.width() - safe.right - 4 : done_->frame().minX();
  camera_->setFrame(Rect(cameraRight - buttonWidth, safe.top, buttonWidth, kBarHeight));
  camera_->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Right);
  camera_->setContentEdgeInsets({0, 0, 0, 12});
  // The title is centred, so both sides give up the width of the wider one. With Done and Camera
  // showing in 800 points without insets, it gets 800 - 2 * (2 * 96 + 8) = 400. Cancel is on the
  // left in any case, so at least one button's width is kept free: 800 - 2 * 104 = 592.
  const int rightButtons = int(!done_->isHidden()) + int(!camera_->isHidden());
  const double titleWidth =
      std::max(0.0, b.width() - 2 * (std::max(1, rightButtons) * buttonWidth + 8 + std::max(safe.left, safe.right)));
  const bool twoLines = !subtitle_->isHidden();
  // With a subtitle the title takes 22 points from 4 down, and the subtitle follows at 25. Alone,
  // it fills the bar's height.
  title_->setFrame(Rect((b.width() - titleWidth) / 2, safe.top + (twoLines ? 4 : 0), titleWidth, twoLines ? 22 : kBarHeight));
  subtitle_->setFrame(Rect((b.width() - titleWidth) / 2, safe.top + 25, titleWidth, 15));

  collection_->setFrame(Rect(0, barBottom, b.width(), std::max(0.0, b.height() - barBottom)));
  // The grid runs to the bottom edge, and the inset lets its last row scroll clear of the home
  // indicator.
  collection_->setContentInset({0, 0, safe.bottom, 0});
  // Needs the collection view's new frame, as it works from its width.
  layoutGrid();

  const double margin = 32;
  Rect area(margin, barBottom, std::max(0.0, b.width() - 2 * margin), std::max(0.0, b.height() - barBottom - safe.bottom));
  const double headline = 28, gap = 10;
  // The height the wrapped text needs at this width, but no more than there is.
  const double h = std::min(area.height(), details_->sizeThatFits({area.width(), 0}).height);
  // Centres headline, gap and details as one block, then lifts it by 20. In an area 600 high with
  // details of 60, that is (600 - 28 - 10 - 60) / 2 - 20 = 231 below the area's top. The max keeps
  // a tall block from starting above the area.
  const double top = area.y() + std::max(0.0, (area.height() - headline - gap - h) / 2 - 20);
  message_->setFrame(Rect(area.x(), top, area.width(), headline));
  details_->setFrame(Rect(area.x(), top + headline + gap, area.width(), h));
  spinner_->setFrame(Rect(b.width() / 2 - 20, barBottom + (b.height() - barBottom) / 2 - 20, 40, 40));
}

void MediaPickerGridViewController::layoutGrid() {
  const double width = collection_->bounds().width();
  // Before the first real layout there is no width to divide.
  if (width <= 0) return;
  // n columns need n sides and n - 1 gaps, so adding one gap to the width makes it a plain
  // division. If the target side were 100 and the gap 2, a width of 409 would give 411 / 102, so 4
  // columns.
  columns_ = std::max(kMinimumColumns, int((width + kSpacing) / (kTargetSide + kSpacing)));
  // Rounded down to whole points, so that a row cannot be wider than the view. In the same example
  // (409 - 6) / 4 = 100.75 becomes 100.
  const double side = std::floor((width - (columns_ - 1) * kSpacing) / columns_);
  // What rounding left over is split between the two margins: 409 - 400 - 6 = 3 gives 1 on the
  // left and 2 on the right.
  const double leftover = width - columns_ * side - (columns_ - 1) * kSpacing;
  const double left = std::floor(leftover / 2);
  // refreshBar() asks for a layout at each change of selection, so the grid is reloaded only when
  // the side really changed.
  if (side != side_) {
    side_ = side;
    layout_->setItemSize({side, side});
    layout_->setSectionInset({0, left, kSpacing, leftover - left});
    // Thumbnails are made in pixels: a side of 100 points on a screen of scale 2 asks for 200.
    thumbnails_->setSide(int(std::ceil(side * Screen::main().scale())));
    // Until the scan is done there is nothing to reload; scanFinished() does it then.
    if (loaded_) collection_->reloadData();
  }
}

// ---- scanning ----

void MediaPickerGridViewController::startScan() {
  scanning_ = true;
  spinner_->startAnimating();
  std::vector<std::string> folders = config_.folders;
  const bool videos = offersVideos();
  Weak<MediaPickerGridViewController> weak = selfGrid();
  // Works on copies and holds the screen weakly, so the picker may go away during a long scan.
  DispatchQueue::global().async([weak, folders, videos]() mutable {
    // The default folders are looked up here, off the main thread, and handed back with the assets
    // for the "Looked in:" text.
    if (folders.empty()) folders = MediaPickerLibrary::searchFolders();
    auto assets = MediaPickerLibrary::scan(folders, videos);
    MainQueue::async([weak, folders = std::move(folders), assets = std::move(assets)]() mutable {
      if (auto self = weak.lock()) self->scanFinished(std::move(folders), std::move(assets));
    });
  });
}

void MediaPickerGridViewController::scanFinished(std::vector<std::string> folders,
                                                 std::vector<MediaPickerAsset> assets) {
  scanning_ = false;
  loaded_ = true;
  spinner_->stopAnimating();
  folders_ = std::move(folders);
  // Filled once, before anything can be selected, and not reordered later. The indices in
  // `selection_` and `indexOfPath_` depend on that: a second scan would have to clear or translate
  // the selection.
  assets_ = std::move(assets);
  indexOfPath_.clear();
  for (size_t i = 0; i < assets_.size(); ++i) indexOfPath_[assets_[i].path] = i;
  if (assets_.empty()) {
    std::string details = "Looked in:";
    for (const auto& f : folders_) details += "\n" + f;
    details += offersVideos() ? "\n\nPictures (PNG, JPEG) and videos (MP4, MOV, M4V) put there appear here."
                              : "\n\nPNG and JPEG pictures put there appear here.";
    showMessage(offersVideos() ? "No photos or videos" : "No photos", details);
  }
  // Tells the collection view of the new count, and must come after `assets_` is replaced, since
  // its data source methods read from it.
  collection_->reloadData();
  refreshBar();
}

void MediaPickerGridViewController::showMessage(const std::string& headline, const std::string& details) {
  message_->setText(headline);
  details_->setText(details);
  message_->setHidden(false);
  details_->setHidden(false);
  // The block's position depends on the height of the new text, which is measured during layout.
  if (auto root = viewIfLoaded()) root->setNeedsLayout();
}

void MediaPickerGridViewController::showUnavailable(const std::string& title, const std::string& message) {
  // Set before the view loads, because viewDidLoad() reads it to decide whether to scan.
  unavailable_ = true;
  loaded_ = true;
  loadViewIfNeeded();
  spinner_->stopAnimating();
  collection_->setHidden(true);
  // Comes after the load, since viewDidLoad() sets a title of its own. A title of "Videos" gives
  // the headline "No Videos".
  title_->setText(title);
  showMessage(title.empty() ? "Unavailable" : "No " + title, message);
  refreshBar();
}

void MediaPickerGridViewController::setCameraHandler(std::function<void()> handler) {
  cameraHandler_ = std::move(handler);
  // Shows or hides the Camera button. Before the view has loaded this does nothing, and
  // viewDidLoad() does it later.
  refreshBar();
}

bool MediaPickerGridViewController::isBusy() const {
  // `thumbnails_` is null until the view has loaded.
  return scanning_ || picking_ || (thumbnails_ && !thumbnails_->idle());
}

// ---- grid ----

int64_t MediaPickerGridViewController::collectionViewNumberOfItemsInSection(CollectionView&, int64_t) {
  return unavailable_ ? 0 : int64_t(assets_.size());
}

Ref<CollectionViewCell> MediaPickerGridViewController::collectionViewCellForItemAtIndexPath(CollectionView& cv,
                                                                                          const IndexPath& ip) {
  auto cell = cv.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellIdentifier, ip);
  // An index outside the assets still gets a cell, left as the dequeue returned it.
  if (auto picker = std::dynamic_pointer_cast<MediaPickerCell>(cell); picker && ip.item >= 0 &&
                                                                       size_t(ip.item) < assets_.size())
    configureCell(*picker, size_t(ip.item));
  return cell;
}

void MediaPickerGridViewController::configureCell(MediaPickerCell& cell, size_t index) {
  const auto& asset = assets_[index];
  const auto* entry = thumbnails_->cached(asset);
  // The cell shows its placeholder for now; the callback set in viewDidLoad() configures it again
  // when the thumbnail is there.
  if (!entry) thumbnails_->request(asset);
  int number = 0;
  bool dimmed = false;
  if (config_.multipleSelection) {
    // The place in `selection_` is the number shown. With {7, 2, 9} selected, item 2 gets 2 and
    // item 4 gets -1, an empty ring. If the maximum is 3, item 4 is dimmed too, as it cannot be
    // added.
    auto it = std::find(selection_.begin(), selection_.end(), index);
    number = it == selection_.end() ? -1 : int(it - selection_.begin()) + 1;
    dimmed = number < 0 && int64_t(selection_.size()) >= maximum();
  }
  cell.configure(entry ? entry->image : nullptr, asset.kind == MediaPickerItem::Kind::Video,
                 entry ? entry->duration : 0, number, dimmed);
}

// One tap can change several cells: removing an item renumbers those chosen after it, and reaching
// or leaving the maximum changes the dimming of the rest.
void MediaPickerGridViewController::refreshVisibleCells() {
  for (const auto& cell : collection_->visibleCells()) {
    auto ip = collection_->indexPathForCell(*cell);
    auto picker = std::dynamic_pointer_cast<MediaPickerCell>(cell);
    if (ip && picker && size_t(ip->item) < assets_.size()) configureCell(*picker, size_t(ip->item));
  }
}

void MediaPickerGridViewController::collectionViewDidEndDisplayingCellForItemAtIndexPath(CollectionView&,
                                                                                        CollectionViewCell&,
                                                                                        const IndexPath& ip) {
  // The cell has left the screen. If it comes back, configureCell() asks again unless the
  // thumbnail is cached.
  if (ip.item >= 0 && size_t(ip.item) < assets_.size()) thumbnails_->forget(assets_[size_t(ip.item)].path);
}

bool MediaPickerGridViewController::collectionViewShouldSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) {
  // No choice is taken while a pick is being decoded or after the report.
  if (finished_ || picking_ || ip.item < 0 || size_t(ip.item) >= assets_.size()) return false;
  if (!config_.multipleSelection) return true;
  bool selected = std::find(selection_.begin(), selection_.end(), size_t(ip.item)) != selection_.end();
  // At the maximum only items already selected pass; a new one is refused until another is given
  // up.
  return selected || int64_t(selection_.size()) < maximum();
}

void MediaPickerGridViewController::collectionViewDidSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
  const size_t index = size_t(ip.item);
  if (!config_.multipleSelection) {
    // Not left selected, so that the same item can be tapped again if reading it fails.
    cv.deselectItemAtIndexPath(ip, false);
    pick({index});
    return;
  }
  // An index may be in the list only once, or the item would be picked twice.
  if (std::find(selection_.begin(), selection_.end(), index) == selection_.end()) selection_.push_back(index);
  refreshVisibleCells();
  refreshBar();
}

void MediaPickerGridViewController::collectionViewDidDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) {
  if (!config_.multipleSelection) return;
  // The order of the others is kept, so they move up: taking 7 out of {7, 2, 9} makes item 2
  // number 1 and item 9 number 2.
  selection_.erase(std::remove(selection_.begin(), selection_.end(), size_t(ip.item)), selection_.end());
  refreshVisibleCells();
  refreshBar();
}

std::optional<Rect> MediaPickerGridViewController::frameOfItemInWindow(size_t index) {
  if (!collection_ || index >= assets_.size()) return std::nullopt;
  // Pending layout is done first, or the frame could belong to an earlier size.
  if (auto root = viewIfLoaded()) root->layoutIfNeeded();
  IndexPath ip{0, int64_t(index)};
  auto attributes = collection_->layoutAttributesForItemAtIndexPath(ip);
  if (!attributes) return std::nullopt;
  // Item frames are in content coordinates, so the visible part starts at the scroll offset.
  Rect visible(collection_->contentOffset(), collection_->bounds().size);
  // An item that is only partly visible is scrolled to as well. The scroll is not animated, so the
  // frame converted below is final.
  if (!visible.contains(attributes->frame)) {
    collection_->scrollToItemAtIndexPath(ip, CollectionViewScrollPositionCenteredVertically, false);
    collection_->layoutIfNeeded();
  }
  // A null view stands for the window.
  return collection_->convertRectToView(attributes->frame, nullptr);
}

// ---- bar ----

void MediaPickerGridViewController::refreshBar() {
  // setCameraHandler() may come here before the view has loaded.
  if (!bar_) return;
  const bool multiple = config_.multipleSelection && !unavailable_;
  done_->setHidden(!multiple);
  const size_t count = selection_.size();
  done_->setTitle(count > 0 ? "Done (" + std::to_string(count) + ")" : "Done");
  // Off while a pick runs, so that Done cannot start another, and after the report. The minimum is
  // compared with the number of items selected.
  done_->setEnabled(multiple && !picking_ && !finished_ && int64_t(count) >= minimum());
  camera_->setHidden(!cameraHandler_ || unavailable_);
  subtitle_->setHidden(!multiple);
  subtitle_->setText("Select up to " + std::to_string(maximum()));
  // Hiding or showing a button moves Camera and changes the width left for the title.
  if (auto root = viewIfLoaded()) root->setNeedsLayout();
}

// ---- picking ----

void MediaPickerGridViewController::setWorking(bool working) {
  picking_ = working;
  // The scan uses the same spinner, so the end of a pick leaves it turning while a scan still
  // runs.
  if (working)
    spinner_->startAnimating();
  else if (!scanning_)
    spinner_->stopAnimating();
  refreshBar();
}

// Decodes the chosen items in the given order and reports them all, or none if one fails. A budget
// of 160 million pixels is divided by their number, with a floor of 4 million each and
// kMaxPickedPixels as the ceiling: 100 items would get 1.6 million and are raised to 4 million.
void MediaPickerGridViewController::pick(std::vector<size_t> indices) {
  if (finished_ || picking_ || indices.empty()) return;
  std::vector<MediaPickerAsset> chosen;
  // Copies the assets out, so that the background work does not touch `assets_`.
  for (size_t i : indices)
    if (i < assets_.size()) chosen.push_back(assets_[i]);
  if (chosen.empty()) return;
  setWorking(true);
  // Names this pick. cancelTapped() raises the counter, so a result that carries an older number
  // is dropped.
  const uint64_t generation = ++pickGeneration_;
  // Several photos share one memory allowance.
  const int64_t maxPixels = std::clamp<int64_t>(160'000'000 / int64_t(chosen.size()), 4'000'000,
                                                MediaPickerLibrary::kMaxPickedPixels);
  Weak<MediaPickerGridViewController> weak = selfGrid();
  DispatchQueue::global().async([weak, chosen, generation, maxPixels] {
    std::vector<MediaPickerItem> items;
    std::string failed;
    for (const auto& asset : chosen) {
      MediaPickerItem item;
      item.kind = asset.kind;
      item.path = asset.path;
      if (asset.kind == MediaPickerItem::Kind::Photo) {
        auto photo = MediaPickerLibrary::photo(asset.path, maxPixels);
        if (!photo) {
          kit::log("Picker: " + photo.error());
          // The first file that cannot be read ends the loop. The items decoded before it are not
          // reported.
          failed = asset.path;
          break;
        }
        item.image = *photo;
      } else {
        // A video is not decoded in full: it gets one still picture and its length, and the caller
        // reads the file through `path`.
        auto poster = MediaPickerLibrary::video(asset.path, kPosterSide);
        if (!poster) {
          kit::log("Picker: " + poster.error());
          failed = asset.path;
          break;
        }
        item.image = poster->image;
        item.duration = poster->duration;
      }
      items.push_back(std::move(item));
    }
    MainQueue::async([weak, generation, items = std::move(items), failed]() mutable {
      auto self = weak.lock();
      // The screen may be gone, or the user may have cancelled while the files were being decoded.
      if (!self || generation != self->pickGeneration_ || self->finished_) return;
      // Comes before either outcome, so that after a failure the grid accepts taps and Done again.
      self->setWorking(false);
      if (!failed.empty())
        self->pickFailed(failed);
      else
        self->finish(std::move(items), false);
    });
  });
}

// The picker stays open and the selection is kept, so the user can drop the bad item and press
// Done again.
void MediaPickerGridViewController::pickFailed(const std::string& path) {
  auto alert = AlertController::create("Cannot Open", "\"" + fileName(path) + "\" could not be read. Choose another one.");
  alert->addAction(AlertAction::create("OK", AlertActionStyle::Cancel));
  presentViewController(alert, true);
}

// Returns whether there was anything to cancel, which is false once the picker has reported.
bool MediaPickerGridViewController::cancelOperation() {
  if (finished_) return false;
  cancelTapped();
  return true;
}

void MediaPickerGridViewController::cancelTapped() {
  if (finished_) return;
  ++pickGeneration_;  // a decode still running is dropped
  finish({}, true);
}

// Ignored during a pick, whose result would otherwise arrive behind the camera screen.
void MediaPickerGridViewController::cameraTapped() {
  if (cameraHandler_ && !finished_ && !picking_) cameraHandler_();
}

void MediaPickerGridViewController::doneTapped() {
  // Checks the minimum itself as well, so it holds even when the call does not come from an
  // enabled button.
  if (!config_.multipleSelection || int64_t(selection_.size()) < minimum()) return;
  pick(selection_);
}

void MediaPickerGridViewController::finish(std::vector<MediaPickerItem> items, bool cancelled) {
  if (finished_) return;
  // Set before the handler is called, so that a Cancel or a late decode reaching this screen from
  // then on reports nothing more.
  finished_ = true;
  picking_ = false;
  spinner_->stopAnimating();
  refreshBar();
  // Calls a copy, so the handler may replace itself while it runs.
  if (auto handler = finish_) handler(items, cancelled);
}

}  // namespace kit
