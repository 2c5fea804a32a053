/*
 * Runs the project gallery: a carousel whose page 0 is the tile for a new project and whose page i
 * shows the folder drawings_[i - 1]. The list is read again at each appearance, and pages fill
 * their thumbnails through the image loader's cache or a background read. A tap on a project
 * inspects its files off the main queue, and finishOpening then starts the segue whose preparation
 * hands the editor its identifier and delegate. The editor reports back when it saves, cancels or
 * deletes, and those handlers close it, remove the working copies and restore the gallery. The
 * shared members are touched from the main queue, while background blocks work on copies.
 */
#include "Quillmark/app/QKDrawingsViewController.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Quillmark/canvas/CurrentDeviceCheck.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "Quillmark/editor/QKStateFiles.h"
#include "Quillmark/panels/LottieReusableAnimationView.h"
#include "Quillmark/panels/QKBackgroundVideo.h"
#include "Quillmark/panels/QKImageLoader.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFiles.h"
#include "kit/foundation/OwnedFolder.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/services/ReviewPrompt.h"
#include "kit/services/TemporaryFiles.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/StoryboardSegue.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

// Lets populateCarouselViewForIndex find the outline again on a reused page. It has to differ from
// kPictureTag, as both are looked up with viewWithTag on the same page.
constexpr int kOutlineTag = 3;
// The corner radius of a project's thumbnail, in the picture's own pixels.
constexpr double kThumbnailCornerRadius = 10;

// Chosen at each call rather than stored; frames, pictures and allowed orientations all branch on
// it.
bool isPad() { return kit::Device::current().idiom == kit::UserInterfaceIdiom::Pad; }

// The segue sender as a position; anything that is not a whole number counts as 0.
int64_t senderPosition(const std::any& sender) {
  // any_cast matches the exact type, so each integer type needs its own line. performEditorSegue
  // sends a uint64_t, which is tried first. A value above INT64_MAX gives 0 instead of wrapping to
  // a negative number, and prepareForSegue takes 0 as a new project.
  if (auto v = std::any_cast<uint64_t>(&sender)) return *v > uint64_t(INT64_MAX) ? 0 : int64_t(*v);
  if (auto v = std::any_cast<int64_t>(&sender)) return *v;
  if (auto v = std::any_cast<int>(&sender)) return *v;
  if (auto v = std::any_cast<unsigned>(&sender)) return int64_t(*v);
  return 0;
}

// The rectangle a w x h picture takes when fitted into `box`, centred.
kit::Rect aspectFit(kit::Size picture, const kit::Rect& box) {
  // An empty picture would divide by zero below, so it takes the whole box.
  if (picture.width <= 0 || picture.height <= 0) return box;
  // The smaller ratio wins, so both sides fit. A 1080 x 1920 picture in a 340 x 430 box has ratios
  // of about 0.315 and 0.224; it becomes about 241.9 x 430 and starts about 49 points from the
  // box's left edge.
  const double f = std::min(box.width() / picture.width, box.height() / picture.height);
  const kit::Size s{picture.width * f, picture.height * f};
  return kit::Rect(box.x() + (box.width() - s.width) / 2, box.y() + (box.height() - s.height) / 2, s.width, s.height);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The group table of the templates panel.

const char* QKDrawingsViewController::groupStripLabel(int64_t group) {
  // The range check goes by kGroupCount and not by the table's length, so a change of that count
  // needs a matching change here and in groupPanelTitle, in the same order. An unknown group gives
  // an empty string, never a null pointer.
  static const char* const labels[] = {"Best of All", "Modern", "All Day", "Chilling", "Enjoying Life"};
  return group >= 0 && group < kGroupCount ? labels[group] : "";
}

const char* QKDrawingsViewController::groupPanelTitle(int64_t group) {
  static const char* const titles[] = {"Best of All Templates", "Modern Templates", "All Day Templates",
                                       "Chilling Templates", "Enjoying Life Templates"};
  return group >= 0 && group < kGroupCount ? titles[group] : "";
}

int64_t QKDrawingsViewController::groupTemplateCount(int64_t group) {
  // Group 0 holds more templates than the others. An index outside the table gives 0, so a loop
  // over the result does nothing.
  if (group == 0) return 12;
  return group > 0 && group < kGroupCount ? 8 : 0;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

QKDrawingsViewController::QKDrawingsViewController() = default;
QKDrawingsViewController::~QKDrawingsViewController() = default;

// Builds the parts that last as long as the view. The project list is left empty here, and steps
// that rely on the delays below run through selfGallery on this controller.
void QKDrawingsViewController::viewDidLoad() {
  groupCount_ = kGroupCount;
  templateCount_ = 8;
  defaultProjectSize_ = 480;
  auto v = view();
  const kit::Rect bounds = v->bounds();

  // The moving background and the drafting grid over it, under the pages.
  backgroundView_ = LottieReusableAnimationView::initWithFrame(kit::Rect(0, 0, bounds.width(), bounds.height()));
  // Neither the video nor the grid takes touches, so swipes and taps still reach the carousel they
  // lie in.
  backgroundView_->setUserInteractionEnabled(false);
  backgroundView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  carousel_->insertSubviewAtIndex(backgroundView_, 0);
  backgroundView_->createVideoBG();
  std::string blueprint;
  if (isPad()) {
    // The tile's picture in populateCarouselViewForIndex is chosen by the same device tests. The
    // two choices have to change together, or the tile would not match the grid behind it.
    blueprint = CurrentDeviceCheck::getIPadDeviceName() == "iPadProDevice11" ? "Blueprint_iPadPRO11" : "Blueprint_iPadPRO";
  } else {
    // The height test covers phones up to 667 points; iPhone6Plus is taller, so it is named
    // separately to get the same grid.
    blueprint = kit::Screen::main().bounds().height() <= 667 || CurrentDeviceCheck::getDeviceName() == "iPhone6Plus"
                    ? "Blueprint_iP8"
                    : "Blueprint0";
  }
  blueprintView_ = kit::ImageView::create(kit::Rect(0, 0, bounds.width(), bounds.height()));
  blueprintView_->setContentMode(kit::ContentMode::ScaleAspectFit);
  blueprintView_->setImage(kit::imageNamed(blueprint, "png"));
  blueprintView_->setUserInteractionEnabled(false);
  blueprintView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  carousel_->insertSubviewAboveSubview(blueprintView_, backgroundView_);
  // Each picture of the video changes only the video: on screen, what lies over it (the grid,
  // the pages) is kept as one image instead of being drawn again for every picture.
  kit::Renderer::keepRuns(carousel_, std::vector<kit::Ref<kit::View>>{backgroundView_});

  // The carousel starts empty; viewDidAppear fills it.
  drawings_.clear();
  carousel_->setType(RondelloType::Linear);
  kit::StatusOverlay::setDefaultStyle(kit::StatusOverlayStyle::Light);
  kit::StatusOverlay::setOffsetFromCenter({0, 20});
  // Leftovers of earlier runs go (working copies, thumbnails, unfinished writes); no project
  // is being edited now.
  cleanupOrphanedDrawings();
  kit::performAfterDelay<QKDrawingsViewController>(selfGallery(), 0.7, [](auto& s) { s.setUpLoadingHud(); });
  kit::UserDefaults::standard().setBool("isStartedEditing", false);
  kit::performAfterDelay<QKDrawingsViewController>(selfGallery(), 0.7, [](auto& s) { s.setupBGAnimation(); });
  // The add button over the tile's "Start creating".
  addButton_->setFrame(kit::Rect(0, v->center().y + 10, bounds.width(), 70));
  const std::string phone = CurrentDeviceCheck::getDeviceName();
  // These phones keep the width and height just set and move only the centre. In a view 667 points
  // high the button's centre goes from 378.5 (333.5 + 10 + 35) to about 410.2 (1.23 x 333.5).
  if (!isPad() && (phone == "iPhone6" || phone == "iPhone6Plus")) {
    addButton_->setCenter(kit::Point{addButton_->center().x, 1.23 * v->center().y});
  }
  if (isPad()) {
    const std::string pad = CurrentDeviceCheck::getIPadDeviceName();
    // On a pad the width comes from the frame set above, so this has to run after it; the top edge
    // and height are replaced.
    if (pad == "iPadSmallDevice" || pad == "iPadProDevice105" || pad == "iPadProDevice11") {
      addButton_->setFrame(kit::Rect(0, v->center().y + 40, addButton_->frame().width(), 100));
    } else {
      addButton_->setFrame(kit::Rect(0, v->center().y + 50, addButton_->frame().width(), 120));
    }
  }
  // Added to the controller's view and not to a page, so it does not scroll with the tile.
  // carouselCurrentItemIndexDidChange hides it on the other pages.
  v->addSubview(addButton_);
  // The settings icon and button move down by half the top inset.
  const double halfTop = (kit::Application::shared().keyWindow()
                              ? kit::Application::shared().keyWindow()->windowSafeAreaInsets().top
                              : kit::Screen::main().safeAreaInsets().top) /
                         2;
  // With a top inset of 44 points both views move down by 22. The shift is added to the present
  // centre, so running it twice would move them twice.
  if (halfTop != 0) {
    for (kit::Ref<kit::View> moved : {kit::Ref<kit::View>(carousel_->settingsIcon()),
                                      kit::Ref<kit::View>(carousel_->settingsButton())}) {
      if (moved) moved->setCenter(kit::Point{moved->center().x, moved->center().y + halfTop});
    }
  }
  wireNewProjectActions();
  layOutTemplatesPanel();
}

// Reading the folders at each appearance is what brings a project saved or deleted in the editor
// into the carousel, since the report handlers do not reload it.
void QKDrawingsViewController::viewDidAppear(bool) { populateDrawings(); }

void QKDrawingsViewController::viewWillAppear(bool) {
  // Resumes the video only if viewDidDisappear paused it; a video that had already stopped for
  // another reason stays stopped.
  if (!videoPausedWhileCovered_) return;
  videoPausedWhileCovered_ = false;
  QKBackgroundVideo::shared()->resume();
}

void QKDrawingsViewController::viewDidDisappear(bool) {
  auto video = QKBackgroundVideo::shared();
  // A rate of 0 means it is not playing. Leaving the flag unset then keeps viewWillAppear from
  // starting it.
  if (!video->player() || video->player()->rate() == 0) return;
  video->pause();
  videoPausedWhileCovered_ = true;
}

bool QKDrawingsViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
  // Pads refuse every orientation here; other devices accept the single value 1.
  return !isPad() && orientation == 1;
}

// ---------------------------------------------------------------------------------------------
// Review prompt, snapshot, background

void QKDrawingsViewController::displayReviewControllerX() {
  // The block captures nothing of the controller, so it still runs if the gallery has gone by
  // then. The counter returns to 0 whatever comes of the request.
  kit::MainQueue::after(2.0, [] {
    kit::ReviewPrompt::shared().requestReview();
    auto& defaults = kit::UserDefaults::standard();
    defaults.setInteger("rateValueCounter", 0);
    defaults.synchronize();
  });
}

// Covers the gallery with a still of the screen and hides the settings controls, which lie outside
// that still. removeScreenshot undoes both; closeProjectSizePicker follows after three seconds.
void QKDrawingsViewController::createScreenshot() {
  kit::StatusOverlay::show();
  screenshotView_->setHidden(false);
  screenshotView_->setImage(importController()->captureScreen());
  view()->addSubview(screenshotView_);
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(carousel_->settingsIcon()), kit::Ref<kit::View>(carousel_->settingsButton())}) {
    if (v) v->setAlpha(0);
  }
  kit::performAfterDelay<QKDrawingsViewController>(selfGallery(), 3.0, [](auto& s) { s.closeProjectSizePicker(); });
}

void QKDrawingsViewController::removeScreenshot() {
  // The picture is dropped as well as hidden, so the full-screen image is not held in memory. The
  // settings controls below are restored even when no still was showing.
  if (screenshotView_ && !screenshotView_->isHidden()) {
    screenshotView_->setImage(nullptr);
    screenshotView_->setHidden(true);
  }
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(carousel_->settingsIcon()), kit::Ref<kit::View>(carousel_->settingsButton())}) {
    if (v) v->setAlpha(1);
  }
}

void QKDrawingsViewController::setupBGAnimation() {
  // Must come first: it makes the settings controls visible again, and the block below hides them
  // once more if the dark view is still up.
  removeScreenshot();
  if (darkView_ && !darkView_->isHidden()) {
    view()->bringSubviewToFront(darkView_);
    for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(carousel_->settingsIcon()), kit::Ref<kit::View>(carousel_->settingsButton())}) {
      if (v) v->setAlpha(0);
    }
  }
}

void QKDrawingsViewController::setUpLoadingHud() { kit::StatusOverlay::setOffsetFromCenter({0, 20}); }

// ---------------------------------------------------------------------------------------------
// The projects

std::string QKDrawingsViewController::drawingsDirectory() {
  return kit::pathByAppendingComponent(kit::Paths::documents(), "drawings");
}

std::optional<double> QKDrawingsViewController::modDateForFileAtPath(const std::string& path) {
  auto attrs = kit::FileManager::defaultManager().attributesOfItemAtPath(path);
  // No attributes means no date, which callers can tell apart from a real date of 0.
  if (!attrs) return std::nullopt;
  return attrs->modificationDate;
}

bool QKDrawingsViewController::useNavigationController() {
  return kit::UserDefaults::standard().boolForKey("NAVIGATE_TO_DRAW");
}

std::string QKDrawingsViewController::editorSegueIdentifier() {
  // prepareForSegue tests for these same two names. A name changed in one place only would open
  // the editor without a project identifier or delegate.
  return useNavigationController() ? "ShowDrawingInNavSegue" : "ShowDrawingModalSegue";
}

void QKDrawingsViewController::populateDrawings() {
  // The list is built aside and then moved in, and the carousel is reloaded after that, so its
  // count and page requests see the new list. The order the store returns is the order of the
  // pages.
  std::vector<std::string> listed;
  for (const auto& id : QKProjectStore(drawingsDirectory()).projectIdentifiers()) {
    listed.push_back(kit::pathByAppendingComponent(drawingsDirectory(), id));
  }
  drawings_ = std::move(listed);
  if (carousel_) carousel_->reloadData();
}

// Gives nullopt if the layers file cannot be read or decoded, which the user sees as a project
// that cannot be opened. A project whose layers decode but whose size cannot be found still
// returns an opening, with the size fields left at their defaults. It uses no controller state, so
// it can run on a background queue.
std::optional<QKDrawingsViewController::ProjectOpening> QKDrawingsViewController::inspectProject(
    const std::string& folder) {
  auto& fm = kit::FileManager::defaultManager();
  auto archive = fm.contentsAtPath(kit::pathByAppendingComponent(folder, QKProjectStore::kLayersFileName),
                                   QKProjectStore::kLayersFileMaxSize);
  auto layers = archive ? QKDrawingLayer::layersFromArchive(std::move(*archive)) : std::nullopt;
  if (!layers) return std::nullopt;
  ProjectOpening opening;
  // Only the size is needed: the picture's header says it.
  auto flat = kit::Image::infoOfFile(kit::pathByAppendingComponent(folder, QKProjectStore::kFlatFileName));
  if (flat && flat->width > 0 && flat->height > 0) {
    opening.width = uint64_t(flat->width);
    opening.height = uint64_t(flat->height);
    return opening;
  }
  // No picture to take the size from: a layer placed over the whole canvas has the canvas's
  // size as its bounds, centred on the canvas's middle, untransformed. The state files are
  // read within the project's budget, each once.
  std::vector<std::string> names;
  names.reserve(layers->size());
  for (const auto& layer : *layers) names.push_back(layer->layerID());
  // Only the names are needed from here on, so the decoded layers are released before the state
  // files are loaded.
  layers->clear();
  std::vector<QKStateFiles::State> states = QKStateFiles::read(folder, names, 1);
  double bestArea = 0;
  std::set<const kit::ArchiveValue*> seen;
  for (const auto& state : states) {
    const auto* root = state.dictionary();
    // A repeated name reads the same state: it cannot give another size.
    if (!root || !seen.insert(state.root.get()).second) continue;
    // A missing key or a value of another kind reads as an empty string, so a damaged state is
    // judged by the checks below instead of failing here.
    auto text = [root](const char* key) -> std::string {
      auto it = root->find(key);
      return it == root->end() || it->second.kind() != kit::ArchiveValue::Kind::String ? std::string()
                                                                                       : it->second.string();
    };
    const kit::Rect bounds = kit::rectFromString(text("bounds"));
    const kit::Point center = kit::pointFromString(text("center"));
    const std::string transform = text("transform");
    const bool untransformed = transform.empty() || kit::affineTransformFromString(transform).isIdentity();
    const double w = bounds.width(), h = bounds.height();
    // Written as a negated range so that a NaN side fails it too. The limits also keep the
    // rounding to uint64_t in range.
    if (!(w >= 1 && h >= 1 && w <= 20000 && h <= 20000) || !untransformed) continue;
    // Bounds of 1080 x 1920 need a centre within half a point of (540, 960) on each axis. A layer
    // of that size centred at (600, 960) was moved off the middle and says nothing about the
    // canvas.
    if (std::fabs(center.x - w / 2) > 0.5 || std::fabs(center.y - h / 2) > 0.5) continue;
    // Among several fitting layers the largest area wins, as a small layer can also happen to sit
    // at its own half size. On a tie the first one stays.
    if (w * h > bestArea) {
      bestArea = w * h;
      // Sides are rounded to the nearest whole number, so 1079.6 gives 1080.
      opening.width = uint64_t(std::llround(w));
      opening.height = uint64_t(std::llround(h));
    }
  }
  return opening;
}

void QKDrawingsViewController::dismissDrawing() {
  kit::Ref<kit::ViewController> outer = self();
  while (auto p = outer->parentViewController()) outer = p;
  // A presented editor shows up on the outermost container and not necessarily on this controller,
  // hence the climb above. Without one, the editor can only be on the navigation stack, and it is
  // popped only while something other than this controller is on top. If neither holds, nothing
  // happens.
  if (outer->presentedViewController()) {
    dismissViewControllerAnimated(false);
  } else if (auto nav = navigationController(); nav && nav->topViewController() != self()) {
    nav->popViewControllerAnimated(false);
  }
}

// ---------------------------------------------------------------------------------------------
// Pages

int64_t QKDrawingsViewController::numberOfItemsInCarousel(Rondello&) { return int64_t(drawings_.size()) + 1; }

// The place a project's picture may fill on its page. The tests run from top to bottom and the
// first match returns, so their order matters.
kit::Rect QKDrawingsViewController::pictureFrame() const {
  double W, H;
  if (isPad()) {
    // A pad uses the view's own size once it is loaded and the screen's before that; asking
    // through viewIfLoaded avoids loading the view from here.
    W = viewIfLoaded() ? viewIfLoaded()->bounds().width() : kit::Screen::main().bounds().width();
    H = viewIfLoaded() ? viewIfLoaded()->bounds().height() : kit::Screen::main().bounds().height();
    if (CurrentDeviceCheck::getIPadDeviceName() == "iPadSmallDevice")
      return kit::Rect((W - W / 1.4) / 2, (H - H / 1.7) / 2, W / 1.4, H / 1.7);
    return kit::Rect((W - W / 1.4) / 2, (H - H / 1.65) / 2, W / 1.4, H / 1.65);
  }
  W = kit::Screen::main().bounds().width();
  H = kit::Screen::main().bounds().height();
  if (H <= 568) return kit::Rect(0, 100, W, H - 200);
  if (H == 667) return kit::Rect((W - 340) / 2, 118.5, 340, 430);
  if (H == 736) return kit::Rect(40, 138, W - 80, 460);
  if (H >= 812 && H <= 844) {
    // On a 390 x 844 screen 55% of the height is 464.2, capped to 450, which gives a frame of 270
    // x 450 at (60, 197).
    const double h = std::min(0.55 * H, 450.0);
    return kit::Rect(60, (H - h) / 2, W - 120, h);
  }
  if (H >= 896) {
    const double h = std::min(0.55 * H, 480.0);
    return kit::Rect(50, (H - h) / 2, W - 100, h);
  }
  // Heights that match none of the cases, such as 852, take 85% of the width and 60% of the
  // height, centred.
  return kit::Rect((W - 0.85 * W) / 2, (H - 0.6 * H) / 2, 0.85 * W, 0.6 * H);
}

kit::Rect QKDrawingsViewController::outlineFrame() {
  // Worked out once and kept, so later calls return the first result even if the view's size has
  // changed since.
  if (outlineFrame_) return *outlineFrame_;
  const kit::Rect P = pictureFrame();
  // The outline follows the shape of a new project, not that of the project shown, so it is the
  // same on all project pages.
  const kit::Rect F = aspectFit({double(kNewProjectWidth), double(kNewProjectHeight)}, kit::Rect({0, 0}, P.size));
  const std::string phone = CurrentDeviceCheck::getDeviceName();
  double m = 130;
  if (!isPad() && kit::Screen::main().bounds().height() <= 667) m = 85;
  else if (!isPad() && (phone == "iPhone6Plus" || phone == "iPhoneX")) m = 90;
  // The outline starts 20 points left of and above the fitted shape and is 40 wider, leaving 20 on
  // each side. The height grows by m, so m - 20 points remain below: 110 for 130, 65 for 85.
  outlineFrame_ = kit::Rect(P.x() + (P.width() - F.width()) / 2 - 20, P.y() + (P.height() - F.height()) / 2 - 20,
                            F.width() + 40, F.height() + m);
  return *outlineFrame_;
}

kit::Ref<kit::View> QKDrawingsViewController::carouselViewForItemAtIndexReusingView(Rondello&, int64_t index,
                                                                                    kit::Ref<kit::View> view) {
  // A null view, or one of another type, fails the cast and gets a fresh page. The picture view is
  // added once per page here, while populateCarouselViewForIndex runs for new and reused pages
  // alike.
  auto page = std::dynamic_pointer_cast<kit::ImageView>(view);
  if (!page) {
    page = kit::ImageView::create(this->view()->frame());
    initializeCarouselViewAtIndex(page, index);
  }
  populateCarouselViewForIndex(page, index);
  return page;
}

void QKDrawingsViewController::initializeCarouselViewAtIndex(const kit::Ref<kit::ImageView>& page, int64_t) {
  auto picture = kit::ImageView::create(pictureFrame());
  picture->setTag(kPictureTag);
  picture->setContentMode(kit::ContentMode::ScaleAspectFit);
  page->addSubview(picture);
}

void QKDrawingsViewController::populateCarouselViewForIndex(const kit::Ref<kit::ImageView>& page, int64_t index) {
  auto picture = std::dynamic_pointer_cast<kit::ImageView>(page->viewWithTag(kPictureTag));
  if (!picture) return;
  // A reused page still holds its last picture. Clearing it first keeps the wrong project from
  // showing while the new thumbnail loads, or for good if none arrives.
  picture->setImage(nullptr);
  // A page view comes back from the pool for any index: the tile's full-screen picture and a
  // project's framed one differ, so each fill sets its own.
  auto outline = page->viewWithTag(kOutlineTag);
  if (index == 0) {
    // The tile has no outline, so one left from use as a project page is taken off; it is made
    // again when the page next shows a project.
    if (outline) outline->removeFromSuperview();
    picture->setFrame(kit::Rect(0, 0, view()->bounds().width(), view()->bounds().height()));
    picture->layer().setCornerRadius(0);
    std::string tile;
    if (isPad()) {
      tile = CurrentDeviceCheck::getIPadDeviceName() == "iPadProDevice11" ? "Blueprint_iPadPRO11BTN.png"
                                                                           : "Blueprint_iPadPROBTN.png";
    } else {
      tile = kit::Screen::main().bounds().height() <= 667 || CurrentDeviceCheck::getDeviceName() == "iPhone6Plus"
                 ? "Blueprint_iP8BTN.png"
                 : "Blueprint0BTN.png";
    }
    picture->setImage(kit::imageNamed(tile));
    return;
  }
  // This has to precede loadThumbnail, which takes the picture's current frame as the box to fit
  // into. An earlier thumbnail shrank that frame to its own shape, and fitting into it again would
  // make the picture ever smaller.
  picture->setFrame(pictureFrame());
  picture->layer().setCornerRadius(0);
  if (!outline) {
    outline = kit::View::create(outlineFrame());
    outline->setTag(kOutlineTag);
    outline->setBackgroundColor(kit::Color::fromRGB24(0x202020));
    outline->layer().setCornerRadius(5);
    outline->setClipsToBounds(true);
    page->insertSubviewBelowSubview(outline, picture);
  }
  // Page 1 shows drawings_[0]. An index past the end of the list leaves the page with its outline
  // alone.
  if (index - 1 < int64_t(drawings_.size())) loadThumbnail(picture, drawings_[size_t(index - 1)]);
}

kit::Ref<kit::ImageView> QKDrawingsViewController::pictureOfPage(int64_t index) const {
  // Gives null if there is no carousel, no view for that index or no picture view on the page, so
  // callers have to check.
  auto page = carousel_ ? carousel_->itemViewAtIndex(index) : nullptr;
  return page ? std::dynamic_pointer_cast<kit::ImageView>(page->viewWithTag(kPictureTag)) : nullptr;
}

kit::Ref<kit::Image> QKDrawingsViewController::roundedThumbnail(const kit::Ref<kit::Image>& image) {
  // Rounded once per picture read (a clip on every frame costs more than the page's drawing).
  for (auto it = rounded_.begin(); it != rounded_.end();) {
    // The map is keyed by the image's address, which a new image can be given once the old one is
    // freed. Dropping expired entries before the lookup keeps such an image from getting another
    // project's thumbnail.
    if (it->second.source.expired()) it = rounded_.erase(it);
    else ++it;
  }
  if (auto it = rounded_.find(image.get()); it != rounded_.end()) return it->second.rounded;
  // The max keeps a picture that reports no pixel width from dividing by zero.
  const double radius = kThumbnailCornerRadius * image->size().width / std::max(1, image->pixelWidth()) * image->scale();
  // If the context or the finished image cannot be made, the square picture is used and
  // remembered, so the failed step is not tried again for it at each display.
  kit::Ref<kit::Image> out = image;
  if (auto ctx = kit::GraphicsContext::createImage(image->size(), false, image->scale())) {
    kit::Path clip;
    clip.addRoundedRect(kit::Rect({0, 0}, image->size()), radius);
    ctx->clipToPath(clip);
    ctx->drawImage(*image, kit::Rect({0, 0}, image->size()));
    if (auto made = ctx->makeImage()) out = made;
  }
  rounded_[image.get()] = {image, out};
  return out;
}

void QKDrawingsViewController::loadThumbnail(const kit::Ref<kit::ImageView>& picture, const std::string& folder) {
  // Copied before anything is shown, because showing the picture replaces its frame with the
  // fitted one.
  const kit::Rect box = picture->frame();
  // The picture takes the place it fills in the page's frame, as the project's rounded copy.
  kit::Weak<QKDrawingsViewController> weakSelf = selfGallery();
  auto show = [weakSelf, box](kit::ImageView& picture, const kit::Ref<kit::Image>& image) {
    auto self = weakSelf.lock();
    if (!self) return;
    picture.setFrame(aspectFit(image->size(), box));
    picture.setImage(self->roundedThumbnail(image));
  };
  // Read in the background at the size the page shows it, and kept while the file is
  // unchanged.
  const std::string flat = kit::pathByAppendingComponent(folder, QKProjectStore::kFlatFileName);
  const double scale = picturePixelsPerPoint();
  // The longer side in pixels, rounded up: a 270 x 450 box at 3 pixels per point asks for 1350. It
  // is passed to both the cache lookup and the load, so the two ask for the same size.
  const int side = int(std::ceil(std::max(box.width(), box.height()) * scale));
  auto& loader = QKImageLoader::shared();
  // A hit can carry a null image. The page then stays without a picture and no new read is
  // started.
  if (kit::Ref<kit::Image> cached; loader.cachedImage(flat, side, cached)) {
    if (cached) show(*picture, cached);
    return;
  }
  // The page may show another project by the time it arrives: it lands only where it still
  // belongs.
  kit::Weak<kit::ImageView> weakPicture = picture;
  // Holds the controller and the picture view weakly, so a slow read keeps neither alive; the
  // folder is held as a copy to compare with later.
  loader.loadImageAtPath(flat, side, [weakSelf, weakPicture, folder, show](kit::Ref<kit::Image> image) {
    auto self = weakSelf.lock();
    auto picture = weakPicture.lock();
    if (!self || !picture || !image) return;
    auto page = picture->superview();
    // The index is looked up afresh on arrival, because a deletion may have moved the page and the
    // pool may have reused it. The picture is shown only if the folder now listed at that index is
    // the one that was read.
    auto index = page && self->carousel_ ? self->carousel_->indexOfItemView(page.get()) : std::nullopt;
    if (index && *index > 0 && size_t(*index - 1) < self->drawings_.size() &&
        self->drawings_[size_t(*index - 1)] == folder) {
      show(*picture, image);
    }
  });
}

void QKDrawingsViewController::carouselCurrentItemIndexDidChange(Rondello& carousel) {
  // The add button and the options for a new project belong to the tile, so both are hidden on the
  // project pages.
  const bool tile = carousel.currentItemIndex() == 0;
  if (addButton_) addButton_->setHidden(!tile);
  if (newProjectOptions_) newProjectOptions_->setHidden(!tile);
}

// ---------------------------------------------------------------------------------------------
// Opening a project

void QKDrawingsViewController::carouselDidSelectItemAtIndex(Rondello&, int64_t index) {
  // The tile at index 0 is not opened from here. While opening_ is set further taps are ignored,
  // so two quick taps cannot start two editors.
  if (index <= 0 || opening_) return;
  if (size_t(index - 1) >= drawings_.size()) return;
  kit::StatusOverlay::show();
  opening_ = true;
  auto pending = std::make_shared<PendingOpening>();
  pending->index = index;
  // The pointer marks the opening in progress; finishOpening drops a call that comes with a
  // different one.
  pendingOpening_ = pending;
  // Reading a project's files can take a while: the window goes on meanwhile.
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  // The path is copied because the background block must not read drawings_, which the main queue
  // may change meanwhile.
  const std::string folder = drawings_[size_t(index - 1)];
  kit::DispatchQueue::global().async([weak, pending, folder] {
    auto opening = inspectProject(folder);
    // Back on the main queue before pending is written, so its fields need no lock.
    kit::MainQueue::async([weak, pending, opening] {
      pending->inspected = true;
      pending->opening = opening;
      if (auto self = weak.lock()) self->finishOpening(pending);
    });
  });
  // Keeps the status overlay up for at least a second, so a quick read does not make it flash.
  kit::performAfterDelay<QKDrawingsViewController>(selfGallery(), 1.0, [pending](QKDrawingsViewController& s) {
    pending->waited = true;
    s.finishOpening(pending);
  });
}

// Called twice for an opening, once when the read ends and once when the second has passed;
// whichever comes last goes through. A read of 0.2 seconds stops at the waited test and the
// timer's call opens the editor. A read of 3 seconds turns the timer's call away as not inspected,
// and its own call opens it.
void QKDrawingsViewController::finishOpening(const std::shared_ptr<PendingOpening>& pending) {
  if (pendingOpening_ != pending || !pending->inspected) return;
  if (!pending->opening) {
    // A failure is shown at once, without waiting out the second. Clearing the pointer makes the
    // timer's later call return at the first test, so the error appears once.
    pendingOpening_.reset();
    opening_ = false;
    // The list may have become shorter during the read, so the index is checked again before it is
    // used for the log.
    if (size_t(pending->index - 1) < drawings_.size()) {
      kit::log(std::string(kCannotOpenTitle) + ": " + drawings_[size_t(pending->index - 1)]);
    }
    kit::StatusOverlay::dismiss();
    showCannotOpen();
    return;
  }
  if (!pending->waited) return;
  pendingOpening_.reset();
  // The size has to be in place before the segue starts, as the editor is prepared within it.
  projectWidthValue_ = pending->opening->width;
  projectHeightValue_ = pending->opening->height;
  projectModeName_.clear();
  opening_ = false;
  performEditorSegue(uint64_t(pending->index));
}

void QKDrawingsViewController::showCannotOpen() {
  auto dialog = kit::AlertDialog::create();
  dialog->show(kit::AlertDialogStyle::Error, kCannotOpenTitle, kCannotOpenMessage, "OK");
}

void QKDrawingsViewController::performEditorSegue(uint64_t sender) {
  // Whatever the last project left in Documents is not this project's.
  removeWorkingCopies();
  performSegueWithIdentifier(editorSegueIdentifier(), std::any(sender));
}

void QKDrawingsViewController::prepareForSegue(kit::StoryboardSegue& segue, const std::any& sender) {
  if (segue.identifier() != "ShowDrawingModalSegue" && segue.identifier() != "ShowDrawingInNavSegue") return;
  // Sets the overlay back to its usual place first; the branch for a new project then moves it.
  setUpLoadingHud();
  auto editor = kit::cast<QKDrawingViewController>(segue.destinationViewController());
  if (!editor) return;
  editor->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
  const int64_t value = senderPosition(sender);
  const kit::Ref<QKDrawingViewControllerDelegate> me = selfGallery();
  // A project made from a template goes by newId_ and ignores the sender. The flag and the
  // identifier are cleared here so that the next segue does not open the same project again, and
  // the early return leaves picked images unassigned.
  if (templateProject_) {
    editor->setDrawingID(newId_);
    editor->setDelegate(me);
    templateProject_ = false;
    newId_.clear();
    return;
  }
  // Zero or less means a new project: no drawing identifier is set on the editor.
  if (value <= 0) {
    kit::StatusOverlay::setOffsetFromCenter({0, -50});
  } else if (size_t(value) <= drawings_.size()) {
    // Position 1 is drawings_[0], and the identifier is the folder's own name, the last part of
    // the path.
    editor->setDrawingID(kit::lastPathComponent(drawings_[size_t(value - 1)]));
  } else {
    kit::log("No project at position " + std::to_string(value) + ", a new one is opened");
  }
  editor->setDelegate(me);
  // Runs after the identifier and delegate are set, so the editor already has both when it
  // receives the pictures.
  if (!pickedImages_.empty()) handOverPickedImages(*editor);
}

// ---------------------------------------------------------------------------------------------
// The editor's reports

void QKDrawingsViewController::forwardReport(void (QKDrawingViewControllerDelegate::*report)(QKDrawingViewController&),
                                             QKDrawingViewController& editor) {
  // If this controller were its own delegate, the report would call the same handler again without
  // end. The weak pointer is locked for the call, so the delegate cannot go away during it.
  if (auto d = delegate_.lock(); d && d.get() != static_cast<QKDrawingViewControllerDelegate*>(this)) {
    ((*d).*report)(editor);
  }
}

void QKDrawingsViewController::viewControllerDidSaveDrawing(QKDrawingViewController& editor) {
  // The still and the editor go before the outer delegate hears of the save, so it finds the
  // gallery uncovered.
  removeScreenshot();
  dismissDrawing();
  removeWorkingCopies();
  forwardReport(&QKDrawingViewControllerDelegate::viewControllerDidSaveDrawing, editor);
  kit::StatusOverlay::setOffsetFromCenter({0, 20});
  // A save that had to make pictures smaller says so on the same card.
  std::string status = "Project saved";
  if (editor.picturesReducedBySave()) status += std::string("\n") + QKDrawingViewController::kPicturesReducedNotice;
  // The card waits half a second and uses a copy of the text, because the editor may be gone by
  // then.
  kit::performAfterDelay<QKDrawingsViewController>(selfGallery(), 0.5, [status](QKDrawingsViewController& s) {
    kit::StatusOverlay::setMinimumDismissTimeInterval(0);
    kit::StatusOverlay::showSuccessWithStatus(status);
    if (s.carousel_) s.carousel_->scrollToOffsetDuration(1, 0.6);
  });
  setupBGAnimation();
}

void QKDrawingsViewController::viewControllerDidCancelDrawing(QKDrawingViewController& editor) {
  // Unlike the other two reports, a cancel also sweeps up staging folders and thumbnails, on a
  // background queue. The working copies are removed here and again once the editor is dismissed.
  cleanupOrphanedDrawings();
  removeScreenshot();
  dismissDrawing();
  removeWorkingCopies();
  forwardReport(&QKDrawingViewControllerDelegate::viewControllerDidCancelDrawing, editor);
  kit::StatusOverlay::dismiss();
  kit::StatusOverlay::setOffsetFromCenter({0, 20});
  setupBGAnimation();
}

// Only closes the editor and tidies up after it; no project folder is removed in this handler. The
// page goes when the list is next read.
void QKDrawingsViewController::viewControllerDidDeleteDrawing(QKDrawingViewController& editor) {
  removeScreenshot();
  dismissDrawing();
  removeWorkingCopies();
  forwardReport(&QKDrawingViewControllerDelegate::viewControllerDidDeleteDrawing, editor);
  kit::StatusOverlay::dismiss();
  kit::StatusOverlay::setOffsetFromCenter({0, 20});
  setupBGAnimation();
}

// ---------------------------------------------------------------------------------------------
// Deleting from the carousel

bool QKDrawingsViewController::carouselViewControllerDidDeleteDrawing(Rondello&, int64_t index) {
  // The result tells the carousel whether to drop the page. The tile and an index past the list
  // give false and change nothing.
  if (index <= 0 || size_t(index - 1) >= drawings_.size()) return false;
  const std::string folder = drawings_[size_t(index - 1)];
  const std::string id = kit::lastPathComponent(folder);
  // Needed for a folder whose name is not a project identifier, which the store is not asked to
  // remove. It counts as deleted if the removal succeeds or if nothing is left at the path
  // afterwards, so a folder that was already gone also loses its page.
  auto& fm = kit::FileManager::defaultManager();
  // Through the store, so an interrupted save's leftovers of this project go with it.
  const bool removed = QKProjectStore::isProjectIdentifier(id)
                           ? QKProjectStore(drawingsDirectory()).removeProject(id)
                           : kit::logIfFailed(fm.removeItemAtPath(folder)) || !fm.fileExistsAtPath(folder);
  // A project that stays keeps its page, and the user learns why it is still there.
  if (!removed) {
    kit::log("Project not deleted, its folder stays: " + folder);
    kit::StatusOverlay::showErrorWithStatus("The project could not be deleted");
    return false;
  }
  // Page 3 removes drawings_[2], and the projects after it move up one place. This keeps page i on
  // drawings_[i - 1] without a new read, provided the carousel drops its page too.
  drawings_.erase(drawings_.begin() + (index - 1));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Clean-up

void QKDrawingsViewController::removeWorkingCopies() {
  // Only the copies the program made: a user's files of these names stay.
  const std::string documents = kit::Paths::documents();
  for (const char* name : {"VoiceOver.aif", "video.mov"}) kit::OwnedFiles::remove(kit::pathByAppendingComponent(documents, name));
}

void QKDrawingsViewController::cleanTempDirectory() {
  // The program's own temporary folder, but for the folders of hand-offs still under way and
  // the note of the files it wrote elsewhere.
  const std::string tmp = kit::Paths::temporary();
  kit::OwnedFolder::empty(tmp, [&tmp](const std::string& name) {
    // Answering true keeps an entry. The ledger has to survive, as it is the record of which files
    // elsewhere belong to the program.
    return name == kit::OwnedFiles::kLedgerName || kit::TemporaryFiles::isPending(kit::pathByAppendingComponent(tmp, name));
  });
}

// Returns false if a project write kept any step from running, and true otherwise, also when there
// was nothing to clean. It uses no controller state and is run on a background queue.
bool QKDrawingsViewController::cleanupOrphanedDrawingsNow() {
  auto& fm = kit::FileManager::defaultManager();
  const std::string drawings = drawingsDirectory();
  const QKProjectStore store(drawings);
  auto entries = fm.contentsOfDirectoryAtPath(drawings);
  bool complete = true;
  // Without a readable drawings folder the loop is skipped, but the temporary folder is still
  // emptied below.
  if (entries) {
    for (const auto& name : *entries) {
      const std::string path = kit::pathByAppendingComponent(drawings, name);
      // Only the application's own leftovers, each proven so: the layer thumbnails (made again
      // when needed) and the staging folders of writes that never finished, both marked as the
      // program's when made. A project folder, or anything the application did not make, stays
      // whatever it holds.
      const bool thumbnails = name == "layerPreview";
      const std::string suffix = QKProjectStore::kStagingSuffix;
      // The name must be longer than the suffix, and what precedes the suffix must be a valid
      // project identifier. A name that is the suffix alone, or any other text before it, is left
      // untouched. The length test also keeps the subtraction from wrapping around.
      const bool staging = name.size() > suffix.size() &&
                           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                           QKProjectStore::isProjectIdentifier(name.substr(0, name.size() - suffix.size()));
      if (!thumbnails && !staging) continue;
      // A plain file that happens to bear one of these names is not the program's folder, so it
      // stays.
      if (!fm.isDirectory(path)) continue;
      // Each removal asks for its own turn, so the guard is not held for the whole sweep and a
      // save can start between two folders.
      const bool stepped = QKProjectStore::runUnlessWriting([&] {
        if (thumbnails) {
          QKDrawingViewController::removeLayerPreviewDirectory();
        } else {
          // Once what a save cut off had moved into it is back in its project folder.
          store.removeStaging(name.substr(0, name.size() - suffix.size()));
        }
      });
      if (!stepped) {
        // The first refusal ends the loop, as a write is under way; what is left stays for a later
        // clean-up.
        complete = false;
        break;
      }
    }
  }
  // Tried even if the loop stopped early, since the write may have ended by now. A refusal here
  // also makes the result false.
  if (!QKProjectStore::runUnlessWriting([] { cleanTempDirectory(); })) complete = false;
  return complete;
}

void QKDrawingsViewController::cleanupOrphanedDrawings() {
  // The working copies go at once, here: an editor opened next copies its own in, and a
  // removal that ran later on the other thread could take those.
  removeWorkingCopies();
  // Captures nothing, so the sweep can outlast the controller, and file removal does not hold up
  // the window.
  kit::DispatchQueue::global().async([] {
    if (!cleanupOrphanedDrawingsNow()) kit::log("Clean-up stopped: a project is being written");
  });
}

}  // namespace quillmark
