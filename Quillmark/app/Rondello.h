#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillmark/app/RondelloTransform.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

namespace kit {
class AlertDialog;
class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
class TapGestureRecognizer;
}  // namespace kit

namespace quillmark {

class Rondello;

// Layouts of the carousel; the gallery uses the straight row. Values past Custom lay the
// pages out as they stand and keep the wrap and drag settings they had.
enum class RondelloType : int64_t {
  Linear = 0,
  Rotary,
  InvertedRotary,
  Cylinder,
  InvertedCylinder,
  Wheel,
  InvertedWheel,
  CoverFlow,
  CoverFlow2,
  TimeMachine,
  InvertedTimeMachine,
  Custom,
};

// Tuning values the carousel asks its delegate for (0 is not used).
enum class RondelloOption : int {
  Wrap = 1,
  ShowBackfaces,
  OffsetMultiplier,
  VisibleItems,
  Count,
  Arc,
  Angle,
  Radius,
  Tilt,
  Spacing,
  FadeMin,
  FadeMax,
  FadeRange,
  FadeMinAlpha,
};

// Supplies the carousel's pages.
class RondelloDataSource {
 public:
  virtual ~RondelloDataSource() = default;
  virtual int64_t numberOfItemsInCarousel(Rondello& carousel) = 0;
  // The page for `index`, filled into `view` when one is given for reuse. No view gives an
  // empty page.
  virtual kit::Ref<kit::View> carouselViewForItemAtIndexReusingView(Rondello& carousel, int64_t index,
                                                                    kit::Ref<kit::View> view) = 0;
  virtual int64_t numberOfPlaceholdersInCarousel(Rondello&) { return 0; }
  virtual kit::Ref<kit::View> carouselPlaceholderViewAtIndexReusingView(Rondello&, int64_t, kit::Ref<kit::View>) {
    return nullptr;
  }
};

// Events of the carousel and its tuning; every message has a default answer.
class RondelloDelegate {
 public:
  virtual ~RondelloDelegate() = default;
  virtual void carouselWillBeginScrollingAnimation(Rondello&) {}
  virtual void carouselDidEndScrollingAnimation(Rondello&) {}
  virtual void carouselDidScroll(Rondello&) {}
  virtual void carouselCurrentItemIndexDidChange(Rondello&) {}
  virtual void carouselWillBeginDragging(Rondello&) {}
  virtual void carouselDidEndDraggingWillDecelerate(Rondello&, bool) {}
  virtual void carouselWillBeginDecelerating(Rondello&) {}
  virtual void carouselDidEndDecelerating(Rondello&) {}
  virtual bool carouselShouldSelectItemAtIndex(Rondello&, int64_t) { return true; }
  virtual void carouselDidSelectItemAtIndex(Rondello&, int64_t) {}
  virtual double carouselItemWidth(Rondello&) { return 0; }
  virtual RondelloTransform carouselItemTransformForOffsetBaseTransform(Rondello&, double,
                                                                        const RondelloTransform& base) {
    return base;
  }
  virtual double carouselValueForOptionWithDefault(Rondello&, RondelloOption, double value) { return value; }
  // The application's additions: the share, export and delete buttons of a project page.
  virtual void carouselSetUpShare(Rondello&, int64_t) {}
  virtual void carouselSetUpExport(Rondello&, int64_t) {}
  // Deletes what the page shows; false keeps the page (the receiver says why).
  virtual bool carouselViewControllerDidDeleteDrawing(Rondello&, int64_t) { return true; }
};

// The saved-projects carousel: a row of full-screen pages swiped sideways, with its own
// scrolling physics on the run loop's clock (drag, deceleration, bounce, snapping to pages),
// view recycling through pools and a family of layouts. On top of that it carries the
// application's additions: share, export and delete buttons on every project page (delete asks
// first), a one-off "swipe left" hint on the tile, device-dependent spacing and button
// metrics, and a settings button and icon that always stay in front.
class Rondello : public kit::View, public kit::GestureRecognizerDelegate {
 public:
  static constexpr int64_t kMaxVisibleItems = 30;
  static constexpr double kDefaultItemWidth = 250;
  static constexpr double kScrollDuration = 0.4;
  static constexpr double kInsertDuration = 0.4;
  static constexpr double kDecelerateThreshold = 0.1;
  static constexpr double kScrollSpeedThreshold = 2.0;
  static constexpr double kSpeedThreshold = 0.1;
  static constexpr double kScrollDistanceThreshold = 0.1;
  static constexpr double kDecelerationMultiplier = 30.0;
  static constexpr double kFloatErrorMargin = 0.000001;
  static constexpr double kTimerInterval = 1.0 / 60.0;
  // The tile's hint, and how many times it is shown.
  static constexpr const char* kInfoText = "<<  swipe left for saved projects  <<";
  static constexpr const char* kInfoCounterKey = "ShowInfoLabel";
  static constexpr int64_t kInfoShowLimit = 10;

  explicit Rondello(const kit::Rect& frame = {});
  ~Rondello() override;
  static kit::Ref<Rondello> create(const kit::Rect& frame = {});
  // As the storyboard makes it: set up, with the animation timer running once it has a
  // superview.
  static kit::Ref<Rondello> initWithCoder(const kit::Rect& frame = {});
  kit::Ref<Rondello> selfCarousel() { return std::static_pointer_cast<Rondello>(self()); }

  // ---- data ----
  kit::Ref<RondelloDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const kit::Weak<RondelloDataSource>& dataSource);
  kit::Ref<RondelloDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Weak<RondelloDelegate>& delegate);
  void reloadData();

  // ---- layout settings ----
  RondelloType type() const { return type_; }
  void setType(RondelloType type);
  bool isVertical() const { return vertical_; }
  void setVertical(bool vertical);
  double perspective() const { return perspective_; }
  void setPerspective(double perspective);
  kit::Size contentOffset() const { return contentOffset_; }
  void setContentOffset(kit::Size offset);
  kit::Size viewpointOffset() const { return viewpointOffset_; }
  void setViewpointOffset(kit::Size offset);
  double decelerationRate() const { return decelerationRate_; }
  void setDecelerationRate(double r) { decelerationRate_ = r; }
  double scrollSpeed() const { return scrollSpeed_; }
  void setScrollSpeed(double s) { scrollSpeed_ = s; }
  double bounceDistance() const { return bounceDistance_; }
  void setBounceDistance(double d) { bounceDistance_ = d; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool e) { scrollEnabled_ = e; }
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool e) { pagingEnabled_ = e; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool stopAtItemBoundary() const { return stopAtItemBoundary_; }
  void setStopAtItemBoundary(bool s) { stopAtItemBoundary_ = s; }
  bool scrollToItemBoundary() const { return scrollToItemBoundary_; }
  void setScrollToItemBoundary(bool s) { scrollToItemBoundary_ = s; }
  bool ignorePerpendicularSwipes() const { return ignorePerpendicularSwipes_; }
  void setIgnorePerpendicularSwipes(bool i) { ignorePerpendicularSwipes_ = i; }
  bool centerItemWhenSelected() const { return centerItemWhenSelected_; }
  void setCenterItemWhenSelected(bool c) { centerItemWhenSelected_ = c; }
  double autoscroll() const { return autoscroll_; }
  void setAutoscroll(double pagesPerSecond);
  bool isWrapEnabled() const { return wrapEnabled_; }
  double offsetMultiplier() const { return offsetMultiplier_; }
  double itemWidth() const { return itemWidth_; }
  double toggle() const { return toggle_; }
  int64_t numberOfItems() const { return numberOfItems_; }
  int64_t numberOfPlaceholders() const { return numberOfPlaceholders_; }
  int64_t numberOfVisibleItems() const { return numberOfVisibleItems_; }
  kit::Ref<kit::View> contentView() const { return contentView_; }

  // ---- motion state ----
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isScrolling() const { return scrolling_; }
  // The animation timer runs.
  bool isAnimating() const { return timer_ != nullptr; }
  // How long the current scroll or deceleration lasts.
  double scrollDuration() const { return scrollDuration_; }
  double startVelocity() const { return startVelocity_; }
  double endOffset() const { return endOffset_; }

  // ---- position ----
  double scrollOffset() const { return scrollOffset_; }
  void setScrollOffset(double offset);
  int64_t currentItemIndex() const;
  void setCurrentItemIndex(int64_t index) { setScrollOffset(double(index)); }
  void scrollByOffsetDuration(double offset, double duration);
  void scrollToOffsetDuration(double offset, double duration);
  void scrollByNumberOfItemsDuration(int64_t items, double duration);
  void scrollToItemAtIndexDuration(int64_t index, double duration) { scrollToOffsetDuration(double(index), duration); }
  void scrollToItemAtIndexAnimated(int64_t index, bool animated) {
    scrollToItemAtIndexDuration(index, animated ? kScrollDuration : 0);
  }
  // One page on (`direction` 1) or back (-1), as a swipe turns it; pages asked for while
  // turning add up. Not while a finger drags the pages.
  void turnPage(int64_t direction);
  // The wheel turns a page for each notch's worth of scrolling, either way along the pages
  // (the vertical wheel turns a horizontal row too; down or right is on).
  bool scrollByWheel(kit::Point delta) override;
  static constexpr double kWheelPageDistance = 48;

  // ---- items ----
  void removeItemAtIndexAnimated(int64_t index, bool animated);
  void insertItemAtIndexAnimated(int64_t index, bool animated);
  void reloadItemAtIndexAnimated(int64_t index, bool animated);
  kit::Ref<kit::View> itemViewAtIndex(int64_t index) const;
  kit::Ref<kit::View> currentItemView() const { return itemViewAtIndex(currentItemIndex()); }
  // The page index of a page view, or of any view inside a page; nothing when it is not in
  // one.
  std::optional<int64_t> indexOfItemView(const kit::View* view) const;
  std::optional<int64_t> indexOfItemViewOrSubview(const kit::View* view) const;
  std::vector<int64_t> indexesForVisibleItems() const;
  std::vector<kit::Ref<kit::View>> visibleItemViews() const;
  // The page under a point of the content view (the front-most when pages overlap).
  kit::Ref<kit::View> itemViewAtPoint(kit::Point point) const;
  // The container that carries page `index` (its transform, alpha and buttons).
  kit::Ref<kit::View> containerAtIndex(int64_t index) const;

  // ---- index arithmetic ----
  double offsetForItemAtIndex(int64_t index) const;
  int64_t clampedIndex(int64_t index) const;
  double clampedOffset(double offset) const;
  int64_t minScrollDistanceFromIndexToIndex(int64_t from, int64_t to) const;
  double minScrollDistanceFromOffsetToOffset(double from, double to) const;
  // The transform and alpha a page gets at `offset` pages from the centre.
  RondelloTransform transformForItemViewWithOffset(double offset);
  double alphaForItemWithOffset(double offset);
  double valueForOption(RondelloOption option, double value);

  // ---- the application's additions ----
  // Wraps a page: a screen-sized container, with share, export and delete buttons for project pages
  // and the hint for the tile.
  kit::Ref<kit::View> containViewAtIndex(const kit::Ref<kit::View>& view, int64_t index);
  // The share button of the page that holds `sender` (the current page when none is given).
  void shareAction(const kit::Ref<kit::View>& sender = nullptr);
  void shareEmoji(int64_t index);
  // The export button of the page that holds `sender` (the current page when none is given).
  void exportAction(const kit::Ref<kit::View>& sender = nullptr);
  // Asks before deleting the page that holds `sender` (the current page when none is given).
  void showDeletePopUp(const kit::Ref<kit::View>& sender = nullptr);
  // Deletes the page the last delete question was about.
  void deleteEmoji();
  void seeMoreApps();
  void removeInfoView();
  kit::Ref<kit::Button> settingsButton() const { return settingsButton_; }
  void setSettingsButton(kit::Ref<kit::Button> b) { settingsButton_ = std::move(b); }
  kit::Ref<kit::ImageView> settingsIcon() const { return settingsIcon_; }
  void setSettingsIcon(kit::Ref<kit::ImageView> v) { settingsIcon_ = std::move(v); }
  kit::Ref<kit::ImageView> infoImageView() const { return infoImageView_; }
  // The open delete question, if any.
  kit::Ref<kit::AlertDialog> deleteDialog() const { return deleteDialog_; }
  // The share, delete and export buttons of a loaded page (null for the tile or a page not
  // loaded).
  kit::Ref<kit::Button> shareButtonAtIndex(int64_t index) const;
  kit::Ref<kit::Button> deleteButtonAtIndex(int64_t index) const;
  kit::Ref<kit::Button> exportButtonAtIndex(int64_t index) const;
  // The hint label of the tile, while it shows.
  kit::Ref<kit::Label> infoLabel() const { return infoLabel_.lock(); }

  // ---- the view ----
  void layoutSubviews() override;
  void didMoveToSuperview() override;
  bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& g, const kit::Touch& touch) override;
  bool gestureRecognizerShouldBegin(kit::GestureRecognizer& g) override;
  kit::Ref<kit::PanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  kit::Ref<kit::TapGestureRecognizer> tapGestureRecognizer() const { return tap_; }

  // ---- the animation ----
  void startAnimation();
  void stopAnimation();
  // One tick of the animation timer (the timer calls it every 1/60 s).
  void step();

 private:
  void setUp();
  void layOutItemViews();
  // The wheel's scrolling not yet turned into pages, and when it last came.
  double wheelDistance_ = 0;
  double lastWheelTime_ = 0;
  void updateItemWidth();
  void updateNumberOfVisibleItems();
  int64_t circularCarouselItemCount();
  void loadUnloadViews();
  kit::Ref<kit::View> loadViewAtIndex(int64_t index, const kit::Ref<kit::View>& container = nullptr);
  void transformItemViews();
  void transformItemView(const kit::Ref<kit::View>& view, int64_t index);
  void depthSortViews();
  void didScroll();
  void startDecelerating();
  bool shouldDecelerate() const;
  bool shouldScroll() const;
  double decelerationDistance() const;
  void queueItemView(const kit::Ref<kit::View>& view);
  void queuePlaceholderView(const kit::Ref<kit::View>& view);
  kit::Ref<kit::View> dequeueItemView();
  kit::Ref<kit::View> dequeuePlaceholderView();
  void setItemViewForIndex(const kit::Ref<kit::View>& view, int64_t index);
  kit::Ref<kit::View> itemViewAtIndexInContainer(const kit::Ref<kit::View>& container) const;
  std::vector<int64_t> sortedLoadedIndexes() const;
  void didPan(kit::PanGestureRecognizer& pan);
  void didTap(kit::TapGestureRecognizer& tap);
  static bool viewHandlesItsOwnTouches(const kit::View* view, const kit::View* upTo);
  void addProjectButtons(const kit::Ref<kit::View>& container);
  void addInfoLabel(const kit::Ref<kit::View>& container);
  double spacingDefault();

  kit::Weak<RondelloDataSource> dataSource_;
  kit::Weak<RondelloDelegate> delegate_;
  RondelloType type_ = RondelloType::Linear;
  double perspective_ = -1.0 / 500.0;
  double decelerationRate_ = 0.95;
  double scrollSpeed_ = 1.0;
  double bounceDistance_ = 1.0;
  bool scrollEnabled_ = true;
  bool pagingEnabled_ = false;
  bool vertical_ = false;
  bool wrapEnabled_ = false;
  bool bounces_ = true;
  bool stopAtItemBoundary_ = true;
  bool scrollToItemBoundary_ = true;
  bool ignorePerpendicularSwipes_ = true;
  bool centerItemWhenSelected_ = true;
  double scrollOffset_ = 0;
  double offsetMultiplier_ = 1.0;
  int64_t numberOfItems_ = 0;
  int64_t numberOfPlaceholders_ = 0;
  int64_t numberOfVisibleItems_ = 0;
  int64_t numberOfPlaceholdersToShow_ = 0;
  double itemWidth_ = 0;
  kit::Size contentOffset_;
  kit::Size viewpointOffset_;
  kit::Ref<kit::View> contentView_;
  std::map<int64_t, kit::Ref<kit::View>> itemViews_;
  // The 3-D transform each container was given last (the depth order reads it).
  std::map<const kit::View*, RondelloTransform> containerTransforms_;
  std::vector<kit::Ref<kit::View>> itemViewPool_;
  std::vector<kit::Ref<kit::View>> placeholderViewPool_;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool scrolling_ = false;
  bool didDrag_ = false;
  double startOffset_ = 0;
  double endOffset_ = 0;
  double scrollDuration_ = 0;
  double startTime_ = 0;
  double lastTime_ = 0;
  double startVelocity_ = 0;
  double previousTranslation_ = 0;
  double previousScrollOffset_ = 0;
  int64_t previousItemIndex_ = 0;
  double toggle_ = 0;
  double toggleTime_ = 0;
  double autoscroll_ = 0;
  kit::Ref<kit::Timer> timer_;
  kit::Ref<kit::PanGestureRecognizer> pan_;
  kit::Ref<kit::TapGestureRecognizer> tap_;
  kit::Ref<kit::Button> settingsButton_;
  kit::Ref<kit::ImageView> settingsIcon_;
  kit::Ref<kit::ImageView> infoImageView_;
  kit::Weak<kit::Label> infoLabel_;
  kit::Ref<kit::AlertDialog> deleteDialog_;
  // The project page the open delete question is about, and the view it shows: the answer
  // acts on that page even when the row moved meanwhile.
  int64_t pendingDeleteIndex_ = -1;
  kit::Weak<kit::View> pendingDeleteView_;
  bool oneTimeBool_ = false;
  bool firstTimeSwipeInfo_ = false;
  bool cancelingDelete_ = false;
};

}  // namespace quillmark
