/*
 * Builds a bottom panel with a horizontal row of preview pictures and reports the picked one
 * through user defaults and a weakly held delegate. The view made in loadView owns the controller
 * while it is in a window and forwards window changes, from which a panel without a parent gets
 * its appearance calls. The tab name decides the item count, resource names and cell shape, so it
 * and the height must be set before the grid asks for them. A separate timer chain alternates the
 * optional second title.
 */
#include "Quillmark/panels/QKBrushSettingsViewController.h"

#include <algorithm>
#include <cmath>

#include "Quillmark/canvas/HexColor.h"
#include "Quillmark/panels/QKImageLoader.h"
#include "Quillmark/panels/QKPanelSupport.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SwipeGestureRecognizer.h"

namespace quillmark {

namespace {

// The panel's root view. While it is in a window it keeps its controller alive: the opener
// holds only this view.
class DesignPickerView : public kit::View {
 public:
  using kit::View::View;
  kit::Weak<QKBrushSettingsViewController> controller;
  // Entering a window takes the strong reference first, so the controller outlives an opener that
  // keeps only the view. That makes a cycle of view and controller, which leaving the window
  // breaks.
  void didMoveToWindow() override {
    auto vc = controller.lock();
    if (window()) {
      owner_ = vc;
      if (vc) vc->viewDidMoveToWindow(true);
      return;
    }
    // The local reference keeps the controller alive through this call; owner_ is then handed to a
    // main queue task, so the last release cannot destroy the controller and its view while this
    // method is still running.
    if (vc) vc->viewDidMoveToWindow(false);
    // Let go after the current call has unwound.
    if (owner_) kit::MainQueue::async([keep = std::move(owner_)] {});
    owner_.reset();
  }

 private:
  kit::Ref<QKBrushSettingsViewController> owner_;
};

constexpr double kItemSpacing = 10;

}  // namespace

QKBrushSettingsViewController::~QKBrushSettingsViewController() { stopTitleCycle(); }

// Items count from 0 and resources from 1: item 0 of the wallpaper tab gives "prew-wp_1", item 102
// gives "prew-wp_103".
std::string QKBrushSettingsViewController::previewNameForItem(int64_t item) const {
  return (isWallpaperTab() ? "prew-wp_" : "prew-brandDesign") + std::to_string(item + 1);
}

std::string QKBrushSettingsViewController::designNameForItem(int64_t item) const {
  return (isWallpaperTab() ? "wp_" : "brandDesign") + std::to_string(item + 1);
}

// Empty until loadView has built the bar.
std::string QKBrushSettingsViewController::navigationTitle() const {
  return navigationBar_ ? navigationBar_->title() : std::string();
}

// ---- scene and life cycle ----

void QKBrushSettingsViewController::loadView() {
  const kit::Rect screen = kit::Screen::main().bounds();
  const double W = screen.width(), H = 300;
  auto root = std::make_shared<DesignPickerView>(kit::Rect(0, screen.height() - H, W, H));
  // Needs a controller already owned by a shared pointer, so loadView cannot run from a
  // constructor. The view's link back is weak; only owner_ holds strongly.
  root->controller = std::static_pointer_cast<QKBrushSettingsViewController>(shared_from_this());
  root->setBackgroundColor(kit::Color::fromRGB24(0x212121));
  // The controller owns the close button, so a strong capture in its action would keep the panel
  // alive for good.
  kit::Weak<kit::ViewController> weak = self();
  auto titleBar = makePanelTitleBar(W, "Wallpapers", [weak] {
    if (auto vc = std::static_pointer_cast<QKBrushSettingsViewController>(weak.lock())) vc->closeMenu();
  });
  navigationBar_ = titleBar.bar;
  closeButton_ = titleBar.close;
  root->addSubview(navigationBar_);
  root->addSubview(closeButton_);

  auto layout = kit::CollectionViewFlowLayout::create();
  layout->setScrollDirection(kit::CollectionViewScrollDirection::Horizontal);
  layout->setMinimumLineSpacing(kItemSpacing);
  layout->setMinimumInteritemSpacing(kItemSpacing);
  auto grid = kit::CollectionView::create(
      kit::Rect(0, kit::NavigationBar::kHeight, W, H - kit::NavigationBar::kHeight), layout);
  grid->setBackgroundColor(std::nullopt);
  grid->setOpaque(false);
  grid->setShowsHorizontalScrollIndicator(false);
  grid->setAlwaysBounceHorizontal(true);
  grid->registerCellClass<kit::CollectionViewCell>(kCellIdentifier);
  auto me = std::static_pointer_cast<QKBrushSettingsViewController>(shared_from_this());
  grid->setDataSource(kit::Weak<kit::CollectionViewDataSource>(me));
  root->addSubview(grid);
  collectionView_ = grid;
  setView(root);

  // The loading steps that follow the scene.
  const double N = navigationBar_->frame().height();
  // The main text has to be in place and sizetitle_ set before the first animateTitle, which sees
  // "Ad Templates" and switches to "Tap to edit".
  if (navigationLabel_) navigationLabel_->setText("Ad Templates");
  sizetitle_ = "Tap to edit";
  animateTitle();
  grid->setDelegate(kit::Weak<kit::CollectionViewDelegate>(me));
  // The height is read when the task runs, so an opener can still set it just after loading the
  // view. With a height of 400, a bar of 50 and a bottom inset of 30 the grid ends up 400 - 15 -
  // 50 = 335 high; a height too small for the bar gives 0, not a negative size.
  kit::MainQueue::after(0.01, [weak, N] {
    auto vc = std::static_pointer_cast<QKBrushSettingsViewController>(weak.lock());
    auto cv = vc ? vc->collectionView() : nullptr;
    if (!cv) return;
    const double w = vc->view()->frame().width(), h = double(vc->heightValue_);
    cv->setFrame(kit::Rect(0, 0, w, h - N));
    cv->setFrame(kit::Rect(0, N, w, std::max(0.0, h - keyWindowBottomInset() / 2 - N)));
  });
}

void QKBrushSettingsViewController::viewWillAppear(bool) {
  navigationBar_->setTitleTextColor(getUIColorObjectFromHexStringAlpha("ffffff", 1));
  navigationBar_->titleLabel()->setFont(kit::Font::systemFont(15));
  if (!isWallpaperTab()) navigationBar_->setTitle("Stickers");
  view()->setClipsToBounds(true);
  // The view can appear more than once; without removing the earlier recognizer, one swipe would
  // ask to close several times.
  if (swipe_) view()->removeGestureRecognizer(swipe_);
  kit::Weak<kit::ViewController> weak = self();
  swipe_ = std::make_shared<kit::SwipeGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto vc = std::static_pointer_cast<QKBrushSettingsViewController>(weak.lock())) vc->swipeDownMenuCloseCall(g);
  });
  swipe_->setDirection(kit::SwipeDirectionDown);
  swipe_->setDelegate(kit::Weak<kit::GestureRecognizerDelegate>(
      std::static_pointer_cast<QKBrushSettingsViewController>(shared_from_this())));
  view()->addGestureRecognizer(swipe_);
}

void QKBrushSettingsViewController::viewDidAppear(bool) {
  if (kit::StatusOverlay::isVisible()) kit::StatusOverlay::dismiss();
}

// Under a parent no appearance calls are made here, so they are not sent twice. The title cycle
// stops on leaving in both cases.
void QKBrushSettingsViewController::viewDidMoveToWindow(bool inWindow) {
  if (inWindow) {
    // Shown without a parent screen: the appearance calls come from here.
    if (!parentViewController()) {
      beginAppearance(true, false);
      endAppearance();
    }
    return;
  }
  if (!parentViewController()) {
    beginAppearance(false, false);
    endAppearance();
  }
  stopTitleCycle();
}

// ---- the grid ----

int64_t QKBrushSettingsViewController::collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) {
  return isWallpaperTab() ? kWallpaperCount : kBrandDesignCount;
}

kit::Ref<kit::CollectionViewCell> QKBrushSettingsViewController::collectionViewCellForItemAtIndexPath(
    kit::CollectionView& cv, const kit::IndexPath& ip) {
  auto cell = cv.dequeueReusableCellWithReuseIdentifierForIndexPath(kCellIdentifier, ip);
  cell->layer().setBorderColor(getUIColorObjectFromHexStringAlpha("#4F4F4F", 1));
  cell->layer().setBorderWidth(0);
  cell->layer().setCornerRadius(5);
  cell->setClipsToBounds(true);
  // A reused cell still carries its former item's content. It is cleared here so that no old
  // picture shows while the new one loads.
  removeSubViewsOfView(cell);
  cell->setBackgroundView(nullptr);
  // Must be set before the load starts: a cached picture is delivered inside the loadImageAtPath
  // call, and the completion compares this tag.
  cell->setTag(int(ip.item));
  const auto path = kit::Bundle::main().pathForResource(previewNameForItem(ip.item), "jpg");
  if (!path) {
    cell->setBackgroundView(kit::ImageView::create());
    return cell;
  }
  const kit::Size s = cell->bounds().size;
  // The loader limits the longer side in pixels, so the larger dimension in points is scaled up: a
  // 90 by 160 cell at scale 3 asks for 480.
  const int pixels = int(std::ceil(std::max(s.width, s.height) * kit::Screen::main().scale()));
  kit::Weak<kit::CollectionViewCell> weakCell = cell;
  const int item = int(ip.item);
  QKImageLoader::shared().loadImageAtPath(*path, pixels, [weakCell, item](kit::Ref<kit::Image> image) {
    auto c = weakCell.lock();
    // The cell may show another item by now.
    if (!c || c->tag() != item) return;
    auto picture = kit::ImageView::withImage(image);
    picture->setContentMode(kit::ContentMode::ScaleAspectFill);
    c->setBackgroundView(picture);
  });
  return cell;
}

// Wallpaper cells are 9:16 portrait, the others square, both sized from the height left under the
// bar. With a height of 300, a bar of 44 and a bottom inset of 34, A is 256. Off the pad a
// wallpaper is 256 - 30 - 17 = 209 high and about 117.6 wide, and a design is 256 - 60 - 34 = 162
// square. On the pad a design takes off only half the inset: 256 - 90 - 17 = 149.
std::optional<kit::Size> QKBrushSettingsViewController::collectionViewLayoutSizeForItemAtIndexPath(
    kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) {
  const double A = double(heightValue_) - (navigationBar_ ? navigationBar_->frame().height() : 0);
  const double b = keyWindowBottomInset();
  const bool pad = isPadIdiom();
  if (isWallpaperTab()) {
    const double h = std::max(0.0, (pad ? A - 60 : A - 30) - b / 2);
    return kit::Size{h * 0.5625, h};
  }
  const double side = std::max(0.0, pad ? A - 90 - b / 2 : A - 60 - b);
  return kit::Size{side, side};
}

std::optional<kit::EdgeInsets> QKBrushSettingsViewController::collectionViewLayoutInsetForSectionAtIndex(
    kit::CollectionView& cv, kit::CollectionViewLayout& layout, int64_t) {
  // The row sits in the middle of the grid's height.
  const auto item = collectionViewLayoutSizeForItemAtIndexPath(cv, layout, {0, 0});
  // Half the spare height goes above the row: a grid of 239 with items of 209 gets 15. All items
  // of a tab share one size, so asking for the first is enough.
  const double top = std::max(0.0, (cv.bounds().height() - item->height) / 2);
  return kit::EdgeInsets{top, kItemSpacing, 0, kItemSpacing};
}

void QKBrushSettingsViewController::collectionViewDidSelectItemAtIndexPath(kit::CollectionView& cv,
                                                                         const kit::IndexPath& ip) {
  // Both the new and the former selection are reloaded; tapping the selected item again lists it
  // just once.
  std::vector<kit::IndexPath> refresh{ip};
  if (selected_ && *selected_ != ip) refresh.push_back(*selected_);
  selected_ = ip;
  setUpAnimationIndexActiveCollectionView(ip.item, true, &cv);
  cv.reloadItemsAtIndexPaths(refresh);
}

void QKBrushSettingsViewController::setUpAnimationIndexActiveCollectionView(int64_t index, bool, kit::CollectionView*) {
  auto& defaults = kit::UserDefaults::standard();
  // The name is stored before the delegate is told, so the delegate can read it during the call.
  // It is stored even when the delegate is gone.
  defaults.setString("DESIGN_PATTERN_IMAGE_NAME", designNameForItem(index));
  defaults.synchronize();
  if (auto d = delegate()) d->viewControllerWasDismissed1(*this, true);
}

// ---- closing ----

void QKBrushSettingsViewController::swipeDownMenuCloseCall(kit::GestureRecognizer& g) {
  // The recognizer may report other states too; acting only on Ended sends a single close request
  // per swipe.
  if (g.state() != kit::GestureRecognizerState::Ended) return;
  if (auto d = delegate()) d->closePickers();
}

// The panel does not remove itself; taking its view away is left to the delegate.
void QKBrushSettingsViewController::closeMenu() {
  if (auto d = delegate()) d->closePickers();
}

// ---- the title cycle ----

void QKBrushSettingsViewController::animateTitle() {
  // The run that led here is used up, so no run counts as pending until the next one is scheduled
  // below.
  titleTask_ = 0;
  navigationBar_->removeAllAnimations();
  // During a hold the chain ends here, because nothing further is scheduled;
  // changeTitleforNewValue starts it again.
  if (stopTitleSwitch_) {
    reloadTitleSwitch_ = true;
    return;
  }
  // Whichever text is showing, the other comes next. Without a label the timer keeps running but
  // changes nothing visible.
  const bool showsMain = navigationLabel_ && navigationLabel_->text() == "Ad Templates";
  // The title fades over 2 s to its new text.
  if (navigationLabel_) {
    auto label = navigationLabel_;
    label->setAlpha(0.2);
    kit::View::animate(2, [label] { label->setAlpha(1); });
    label->setText(showsMain ? sizetitle_ : "Ad Templates");
  }
  // Weakly held: the cycle never keeps the panel alive.
  kit::Weak<kit::ViewController> weak = self();
  titleTask_ = kit::MainQueue::after(kTitleCycle, [weak] {
    if (auto vc = std::static_pointer_cast<QKBrushSettingsViewController>(weak.lock())) vc->animateTitle();
  });
}

// Shows sizetitle_ at once and holds it for 10 s. Calls during the hold only refresh the text,
// since reloadTitleSwitch_ is already set. A pending run fires within 5.1 s, finds the stop flag
// and ends, so the restart at 10 s does not leave two chains running.
void QKBrushSettingsViewController::changeTitleforNewValue() {
  if (navigationLabel_) navigationLabel_->setText(sizetitle_);
  if (reloadTitleSwitch_) return;
  stopTitleSwitch_ = true;
  reloadTitleSwitch_ = true;
  kit::Weak<kit::ViewController> weak = self();
  kit::MainQueue::after(10, [weak] {
    auto vc = std::static_pointer_cast<QKBrushSettingsViewController>(weak.lock());
    if (!vc) return;
    // Has to be cleared before animateTitle, which would otherwise return without scheduling a
    // run.
    vc->stopTitleSwitch_ = false;
    vc->animateTitle();
    vc->reloadTitleSwitch_ = false;
  });
}

// Zero means no pending run, so repeated calls do nothing, as when the panel leaves its window and
// is then destroyed.
void QKBrushSettingsViewController::stopTitleCycle() {
  if (titleTask_) kit::RunLoop::main().cancel(titleTask_);
  titleTask_ = 0;
}

// ---- helpers ----

void QKBrushSettingsViewController::removeSubViewsOfView(const kit::Ref<kit::View>& v) {
  if (!v) return;
  // Iterates over a copy, because each removal changes the view's own list.
  for (auto& sub : std::vector<kit::Ref<kit::View>>(v->subviews())) sub->removeFromSuperview();
}

kit::Color QKBrushSettingsViewController::getUIColorObjectFromHexStringAlpha(const std::string& hex, double alpha) const {
  return colorFromHexString(hex, alpha);
}

uint32_t QKBrushSettingsViewController::intFromHexString(const std::string& hex) { return hexColorValue(hex); }

}  // namespace quillmark
