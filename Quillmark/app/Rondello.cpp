/*
 * Shows a row of pages as a carousel around one number, scrollOffset_, the fractional index of the
 * page in the middle. Touches, wheel turns and timer ticks change that number and then go through
 * didScroll, which limits it, loads and unloads pages, places them and tells the delegate. Each
 * page sits in its own container view, which carries the position, the alpha and the project
 * buttons. itemViews_ records the loaded pages by index, and containerTransforms_ keeps the full
 * transform of their containers for depth sorting. A data source supplies the pages, and the
 * delegate can replace nearly every layout number through valueForOption.
 */
#include "Quillmark/app/Rondello.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Quillmark/app/QKAppDelegate.h"
#include "Quillmark/canvas/CurrentDeviceCheck.h"
#include "kit/components/AlertDialog.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

// These tags are how shareButtonAtIndex and its two siblings find a button inside a container
// again, so they must stay distinct from one another and from the tags of views inside a page.
constexpr int kShareButtonTag = 5101;
constexpr int kDeleteButtonTag = 5102;
constexpr int kExportButtonTag = 5104;
constexpr int kButtonCaptionTag = 5103;

// Cubic ease in and out over 0 to 1: slow at both ends and 0.5 in the middle. A quarter of the
// time gives 0.5 * 0.5^3 = 0.0625 of the way, three quarters give 0.9375. Callers cap t at 1
// beforehand.
double ease(double t) {
  return t < 0.5 ? 0.5 * std::pow(t * 2.0, 3.0) : 0.5 * std::pow(t * 2.0 - 2.0, 3.0) + 1.0;
}

bool rondelloOnPad() { return kit::Device::current().idiom == kit::UserInterfaceIdiom::Pad; }

kit::EdgeInsets rondelloSafeArea() {
  if (auto w = kit::Application::shared().keyWindow()) return w->windowSafeAreaInsets();
  return {};
}

// The button metrics of a project page: side, caption size, half gap, distance from the bottom.
struct ButtonMetrics {
  double side, font, gap, bottom;
};

// The size tests run from the exact height 736 to smaller ones and then to the device name, so the
// name matters only on phones taller than 736. The last line serves the remaining tall phones.
ButtonMetrics buttonMetrics() {
  const kit::Size screen = kit::Screen::main().bounds().size;
  if (rondelloOnPad()) {
    const std::string pad = CurrentDeviceCheck::getIPadDeviceName();
    if (pad == "iPadSmallDevice") {
      double t = screen.width < 810 ? 130 : 153;
      const double b = rondelloSafeArea().bottom;
      // The home indicator's inset counts twice here: 810 points wide with an inset of 20 gives
      // 153 + 40 = 193.
      if (b != 0) t = std::floor(t + 2 * b);
      return {70, 10, 20, t};
    }
    if (pad == "iPadProDevice105") return {70, 10, 25, 145};
    if (pad == "iPadProDevice11") return {70, 10, 25, 158};
    return {75, 10, 25, 145};
  }
  if (screen.height == 736) return {50, 10, 10, 73};
  if (screen.height < 736) return {45, 10, 10, 68};
  if (CurrentDeviceCheck::getDeviceName() == "iPhoneX") return {45, 8, 15, 110};
  return {60, 10, 10, 150};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

Rondello::Rondello(const kit::Rect& frame) : kit::View(frame) {}

Rondello::~Rondello() {
  // The timer's callback holds only a weak reference and would end itself on its next tick; this
  // ends it at once.
  if (timer_) timer_->invalidate();
}

kit::Ref<Rondello> Rondello::create(const kit::Rect& frame) {
  // Made in two steps because setUp hands out references to the carousel through selfCarousel,
  // which needs a shared pointer that already owns the object. A carousel built by the constructor
  // alone has no content view and no gestures.
  auto carousel = std::make_shared<Rondello>(frame);
  carousel->setUp();
  return carousel;
}

kit::Ref<Rondello> Rondello::initWithCoder(const kit::Rect& frame) {
  auto carousel = create(frame);
  if (carousel->superview()) carousel->startAnimation();
  return carousel;
}

void Rondello::setUp() {
  contentView_ = kit::View::create(bounds());
  contentView_->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
  contentView_->setBackgroundColor(std::nullopt);
  // The handlers hold the carousel weakly. The carousel owns the recognizers, so a strong
  // reference in a handler would form a cycle and neither would ever be freed.
  kit::Weak<Rondello> weak = selfCarousel();
  pan_ = std::make_shared<kit::PanGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->didPan(static_cast<kit::PanGestureRecognizer&>(g));
  });
  tap_ = std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->didTap(static_cast<kit::TapGestureRecognizer&>(g));
  });
  const kit::Ref<kit::GestureRecognizerDelegate> asDelegate = selfCarousel();
  pan_->setDelegate(asDelegate);
  tap_->setDelegate(asDelegate);
  contentView_->addGestureRecognizer(pan_);
  contentView_->addGestureRecognizer(tap_);
  addSubview(contentView_);
  if (dataSource()) reloadData();
  setVertical(false);
}

void Rondello::didMoveToSuperview() {
  // A carousel taken off the screen stops its timer; put back, it moves on.
  if (!superview()) stopAnimation();
}

// ---------------------------------------------------------------------------------------------
// Data

void Rondello::setDataSource(const kit::Weak<RondelloDataSource>& dataSource) {
  auto current = dataSource_.lock();
  auto next = dataSource.lock();
  dataSource_ = dataSource;
  // Setting the same source again, or null, only stores the reference; the pages already loaded
  // stay as they are.
  if (next && next != current) reloadData();
}

void Rondello::setDelegate(const kit::Weak<RondelloDelegate>& delegate) {
  delegate_ = delegate;
  // The delegate answers the item width and the layout options, so a new one makes the current
  // layout out of date.
  if (delegate.lock() && dataSource()) setNeedsLayout();
}

// Starts afresh: takes the loaded containers off the content view, asks for the counts again and
// forgets the loaded and pooled views. The new pages are loaded by the layout requested here, not
// by this method itself.
void Rondello::reloadData() {
  for (auto& [index, view] : itemViews_) {
    // The container is removed rather than the page, because the page's buttons are in the
    // container too.
    if (auto container = view->superview()) container->removeFromSuperview();
  }
  auto ds = dataSource();
  if (!ds || !contentView_) return;
  numberOfVisibleItems_ = 0;
  // A negative count is taken as zero, since the index arithmetic tests for exactly zero to detect
  // an empty row.
  numberOfItems_ = std::max<int64_t>(0, ds->numberOfItemsInCarousel(*this));
  numberOfPlaceholders_ = std::max<int64_t>(0, ds->numberOfPlaceholdersInCarousel(*this));
  itemViews_.clear();
  containerTransforms_.clear();
  // The pools are emptied as well, so views made for the old data are not offered to the data
  // source for reuse.
  itemViewPool_.clear();
  placeholderViewPool_.clear();
  setNeedsLayout();
  // An empty row rests at offset -1, the value clampedOffset gives for no items. When the first
  // items arrive the row has to be brought to page 0.
  if (numberOfItems_ > 0 && scrollOffset_ < 0) scrollToItemAtIndexAnimated(0, numberOfPlaceholders_ > 0);
}

// ---------------------------------------------------------------------------------------------
// Layout settings

void Rondello::setType(RondelloType type) {
  if (type == type_) return;
  type_ = type;
  layOutItemViews();
}

void Rondello::setVertical(bool vertical) {
  if (vertical == vertical_) return;
  vertical_ = vertical;
  layOutItemViews();
}

void Rondello::setContentOffset(kit::Size offset) {
  if (offset == contentOffset_) return;
  contentOffset_ = offset;
  layOutItemViews();
}

// Perspective and viewpoint change only how loaded pages are drawn, so these setters recompute
// transforms and leave out the full layout, which could load pages or scroll.
void Rondello::setPerspective(double perspective) {
  perspective_ = perspective;
  transformItemViews();
}

void Rondello::setViewpointOffset(kit::Size offset) {
  if (offset == viewpointOffset_) return;
  viewpointOffset_ = offset;
  transformItemViews();
}

void Rondello::setAutoscroll(double pagesPerSecond) {
  autoscroll_ = pagesPerSecond;
  // Zero does not stop the timer here; step finds nothing left to do on a later tick and stops it
  // then.
  if (autoscroll_ != 0) startAnimation();
}

// The carousel's own number is offered as the default, and the delegate may return it or another.
// Without a delegate the default stands.
double Rondello::valueForOption(RondelloOption option, double value) {
  if (auto d = delegate()) return d->carouselValueForOptionWithDefault(*this, option, value);
  return value;
}

void Rondello::layoutSubviews() {
  contentView_->setBackgroundColor(std::nullopt);
  contentView_->setFrame(bounds());
  layOutItemViews();
  // Both are raised above the content view after each layout, but only as direct children of the
  // carousel; bringSubviewToFront has no meaning for a view that sits elsewhere.
  if (settingsIcon_ && settingsIcon_->superview().get() == this) bringSubviewToFront(settingsIcon_);
  if (settingsButton_ && settingsButton_->superview().get() == this) bringSubviewToFront(settingsButton_);
}

// Recomputes everything that depends on type, direction, size or delegate, then finishes through
// didScroll. The order matters: wrapping decides how many placeholders show, and both feed the
// visible count.
void Rondello::layOutItemViews() {
  if (!dataSource() || !contentView_) return;
  using enum RondelloType;
  const RondelloType t = type_;
  // The type tests here compare enum positions, so reordering the enumerators changes which types
  // wrap by default and which keep their earlier settings.
  const bool circular = t >= Rotary && t <= InvertedWheel;
  wrapEnabled_ = valueForOption(RondelloOption::Wrap, circular ? 1 : (t > Custom ? double(wrapEnabled_) : 0)) != 0;
  // A wrapping row has no ends, so there is nowhere for placeholders to stand.
  numberOfPlaceholdersToShow_ = wrapEnabled_ ? 0 : numberOfPlaceholders_;
  updateItemWidth();
  updateNumberOfVisibleItems();
  // Set before the correction below, so that didScroll reports to the delegate only a move made by
  // this layout.
  previousScrollOffset_ = scrollOffset_;
  offsetMultiplier_ =
      valueForOption(RondelloOption::OffsetMultiplier,
                     t == CoverFlow || t == CoverFlow2 ? 2.0 : (t > Custom ? offsetMultiplier_ : 1.0));
  // Only a row at rest is put back on a page or into range. Doing it during a scroll, a glide or
  // autoscroll would replace the target of the running movement.
  if (!scrolling_ && !decelerating_ && autoscroll_ == 0) {
    if (scrollToItemBoundary_ && currentItemIndex() != -1) {
      scrollToItemAtIndexAnimated(currentItemIndex(), true);
    } else {
      scrollOffset_ = clampedOffset(scrollOffset_);
    }
  }
  didScroll();
}

// Finds the width of one page, the unit by which offsets become points. A delegate answer of 0
// means no opinion and keeps the earlier width.
void Rondello::updateItemWidth() {
  if (auto d = delegate()) {
    const double w = d->carouselItemWidth(*this);
    if (w != 0) itemWidth_ = w;
  }
  if ((numberOfItems_ > 0 || numberOfPlaceholders_ > 0) && itemViews_.empty()) {
    // With nothing loaded yet, one page or placeholder is loaded at once, because
    // containViewAtIndex replaces a width of 0 with the default. The calculations that follow
    // divide by or multiply with this width.
    loadViewAtIndex(numberOfItems_ > 0 ? 0 : -1);
  }
}

// The number of places around a circular layout. The pages that fit across the carousel, times pi,
// approximate the circumference of a circle that wide; the result is at least 12 before the caps.
int64_t Rondello::circularCarouselItemCount() {
  const double w = itemWidth_ > 0 ? itemWidth_ : kDefaultItemWidth;
  const double length = vertical_ ? bounds().height() : bounds().width();
  const double spacing = valueForOption(RondelloOption::Spacing, 1.0);
  // A length of 1000 with pages 100 wide and spacing 1 gives 10 * pi = 31.4, so 31 places if the
  // maximum and the number of items allow it. A length of 375 with pages 200 wide gives 6.28,
  // raised to 12.
  double count = std::min<double>(double(kMaxVisibleItems), std::max(12.0, std::ceil(length / (spacing * w)) * M_PI));
  count = std::min(double(numberOfItems_ + numberOfPlaceholdersToShow_), std::floor(count));
  return int64_t(valueForOption(RondelloOption::Count, count));
}

// Decides how many pages may be loaded at once, by layout type. loadUnloadViews uses the result as
// the width of its window around the current page.
void Rondello::updateNumberOfVisibleItems() {
  const double w = itemWidth_ > 0 ? itemWidth_ : kDefaultItemWidth;
  switch (type_) {
    case RondelloType::Linear:
    case RondelloType::TimeMachine:
    case RondelloType::InvertedTimeMachine:
    case RondelloType::Custom:
      numberOfVisibleItems_ = kMaxVisibleItems;
      break;
    case RondelloType::Rotary:
    case RondelloType::Cylinder:
      numberOfVisibleItems_ = circularCarouselItemCount();
      break;
    case RondelloType::InvertedRotary:
    case RondelloType::InvertedCylinder:
      // The inverted circles load half of their places, rounded up: 31 places give 16.
      numberOfVisibleItems_ = int64_t(std::ceil(double(circularCarouselItemCount()) / 2.0));
      break;
    case RondelloType::Wheel:
    case RondelloType::InvertedWheel: {
      const int64_t n = circularCarouselItemCount();
      const double spacing = valueForOption(RondelloOption::Spacing, 1.0);
      const double arc = valueForOption(RondelloOption::Arc, 2 * M_PI);
      const double radius = valueForOption(RondelloOption::Radius, spacing * w * double(n) / arc);
      // If the wheel's inner edge is nearer than half the shorter side, the whole wheel may be in
      // view and all places count. Twelve pages 200 wide give a radius of 382, and 382 - 100 = 282
      // exceeds 187.5 in a 375 by 667 carousel, so 6 + 1 = 7 are enough.
      if (radius - w / 2.0 < std::min(bounds().width(), bounds().height()) / 2.0) {
        numberOfVisibleItems_ = n;
      } else {
        numberOfVisibleItems_ = int64_t(std::ceil(double(n) / 2.0)) + 1;
      }
      break;
    }
    case RondelloType::CoverFlow:
    case RondelloType::CoverFlow2: {
      const double spacing = valueForOption(RondelloOption::Spacing, 0.25);
      const double length = vertical_ ? bounds().height() : bounds().width();
      // Pages stand a quarter of their width apart: a length of 400 with pages 200 wide gives 400
      // / 50 = 8, plus one spare on each side, 10.
      numberOfVisibleItems_ = int64_t(std::ceil(length / (spacing * w))) + 2;
      break;
    }
    default:
      break;
  }
  numberOfVisibleItems_ = std::min(kMaxVisibleItems, numberOfVisibleItems_);
  // The delegate is asked after the built-in maximum is applied, so its answer may exceed that
  // maximum. The next line still holds it between 0 and the items and placeholders that exist.
  numberOfVisibleItems_ = int64_t(valueForOption(RondelloOption::VisibleItems, double(numberOfVisibleItems_)));
  numberOfVisibleItems_ = std::max<int64_t>(0, std::min(numberOfVisibleItems_, numberOfItems_ + numberOfPlaceholdersToShow_));
}

// ---------------------------------------------------------------------------------------------
// Index arithmetic

double Rondello::offsetForItemAtIndex(int64_t index) const {
  double offset = double(index) - scrollOffset_;
  if (wrapEnabled_) {
    const double n = double(numberOfItems_);
    // When wrapping, the shorter way round is used. With 10 items and the row at 9, index 0 is
    // first -9, then 1, so it appears right after the last page.
    if (offset > n / 2.0) offset -= n;
    else if (offset < -n / 2.0) offset += n;
  }
  return offset;
}

// Brings any index into the valid range: by wrapping round, or else by stopping at the first or
// last item. An empty row gives -1, which callers must not use as a page.
int64_t Rondello::clampedIndex(int64_t index) const {
  if (numberOfItems_ == 0) return -1;
  if (wrapEnabled_) {
    const int64_t n = numberOfItems_;
    // The floor makes negatives wrap too, where the % operator would keep the sign: -1 of 5 items
    // gives -1 + 5 = 4, and 7 gives 2.
    return index - int64_t(std::floor(double(index) / double(n))) * n;
  }
  return std::min(std::max<int64_t>(0, index), std::max<int64_t>(0, numberOfItems_ - 1));
}

// The same rule for fractional offsets. With 5 items, 5.2 becomes 0.2 when wrapping and 4
// otherwise. The gap between an offset and its clamped value is used elsewhere to measure how far
// the row is past its end.
double Rondello::clampedOffset(double offset) const {
  if (numberOfItems_ == 0) return -1;
  if (wrapEnabled_) {
    const double n = double(numberOfItems_);
    return offset - std::floor(offset / n) * n;
  }
  return std::min(std::max(0.0, offset), std::max(0.0, double(numberOfItems_) - 1.0));
}

// The nearest page to the middle. Rounding can reach one past the last item, which the clamp turns
// into page 0 when wrapping: 4.6 of 5 items rounds to 5, then 0.
int64_t Rondello::currentItemIndex() const { return clampedIndex(int64_t(std::llround(scrollOffset_))); }

// The signed number of steps between two pages, the shorter way round when wrapping. With 10
// items, 1 to 9 is -2 rather than 8, and 9 to 1 is 2. At equal lengths the direct way is kept.
// Both indexes must already be in range.
int64_t Rondello::minScrollDistanceFromIndexToIndex(int64_t from, int64_t to) const {
  const int64_t direct = to - from;
  if (wrapEnabled_) {
    const int64_t wrapped = std::min(to, from) + numberOfItems_ - std::max(to, from);
    if (from < to) {
      if (wrapped < std::abs(direct)) return -wrapped;
    } else if (wrapped < std::abs(direct)) {
      return wrapped;
    }
  }
  return direct;
}

// The same for offsets, so an animated scroll to a page near the seam does not run through the
// whole row.
double Rondello::minScrollDistanceFromOffsetToOffset(double from, double to) const {
  const double direct = to - from;
  if (wrapEnabled_) {
    const double wrapped = std::min(to, from) + double(numberOfItems_) - std::max(to, from);
    if (from < to) {
      if (wrapped < std::fabs(direct)) return -wrapped;
    } else if (wrapped < std::fabs(direct)) {
      return wrapped;
    }
  }
  return direct;
}

// ---------------------------------------------------------------------------------------------
// Page transforms

double Rondello::spacingDefault() {
  // The straight row's spacing by device, the delegate asked as the table needs.
  const double plain = valueForOption(RondelloOption::Spacing, 1.4);
  const kit::Size screen = kit::Screen::main().bounds().size;
  // Stays empty on a phone that matches no row of the table; then the delegate's answer to 1.4 is
  // used. Otherwise the delegate is asked a second time, with the device's number as the default,
  // and that answer wins.
  std::optional<double> device;
  if (rondelloOnPad()) {
    const std::string pad = CurrentDeviceCheck::getIPadDeviceName();
    if (pad == "iPadSmallDevice") device = screen.width >= 810 ? 3.25 : double(3.2f);
    else if (pad == "iPadProDevice105") device = 3.5;
    else if (pad == "iPadProDevice11") device = double(3.4f);
    else device = double(4.1f);
  } else {
    const std::string phone = CurrentDeviceCheck::getDeviceName();
    const double h = screen.height;
    if (h == 568 || phone == "iPhone6") device = double(1.55f);
    else if (phone == "iPhone6Plus") device = double(1.66f);
    else if (h == 812 || h == 896 || h == 844 || h == 926 || h == 852 || h == 932) device = double(1.67f);
  }
  return device ? valueForOption(RondelloOption::Spacing, *device) : plain;
}

// Opacity from the distance to the middle: full between the two limits, then falling over
// fadeRange to the minimum. Only the two time-machine layouts have a finite limit by default. In
// TimeMachine a page at 0.4 gets 0.6, and from 1 onwards it gets 0, so loadUnloadViews does not
// load it.
double Rondello::alphaForItemWithOffset(double offset) {
  const double fadeMin =
      valueForOption(RondelloOption::FadeMin, type_ == RondelloType::InvertedTimeMachine ? 0.0 : -INFINITY);
  const double fadeMax = valueForOption(RondelloOption::FadeMax, type_ == RondelloType::TimeMachine ? 0.0 : INFINITY);
  const double fadeRange = valueForOption(RondelloOption::FadeRange, 1.0);
  const double fadeMinAlpha = valueForOption(RondelloOption::FadeMinAlpha, 0.0);
  double factor = 0;
  if (offset > fadeMax) factor = offset - fadeMax;
  else if (offset < fadeMin) factor = fadeMin - offset;
  return 1.0 - std::min(factor, fadeRange) / fadeRange * (1.0 - fadeMinAlpha);
}

// Computes where a page stands for its distance from the middle, in three dimensions. The
// perspective and viewpoint go in first, so they apply to every layout, including the base
// transform handed to the delegate for a custom one.
RondelloTransform Rondello::transformForItemViewWithOffset(double offset) {
  RondelloTransform transform = RondelloTransform::identity();
  transform.m34 = perspective_;
  transform = transform.translated(-viewpointOffset_.width, -viewpointOffset_.height, 0);
  const double w = itemWidth_;
  const bool v = vertical_;
  // Moves along the row's direction, so the straight layouts serve horizontal and vertical rows
  // with the same arithmetic.
  auto along = [&](const RondelloTransform& t, double d, double z) {
    return v ? t.translated(0, d, z) : t.translated(d, 0, z);
  };
  switch (type_) {
    case RondelloType::Linear:
      return along(transform, offset * spacingDefault() * w, 0);
    case RondelloType::Rotary:
    case RondelloType::InvertedRotary: {
      const double spacing = valueForOption(RondelloOption::Spacing, 1.0);
      const double arc = valueForOption(RondelloOption::Arc, 2 * M_PI);
      const double n = double(circularCarouselItemCount());
      // The radius at which n pages side by side close the circle: 12 pages 200 wide give 100 /
      // tan(15 degrees) = 373. The lower bound of half a page matters for very few pages; with
      // two, the quotient falls to about 0.
      double radius = valueForOption(RondelloOption::Radius,
                                     std::max(w * spacing / 2.0, w * spacing / 2.0 / std::tan(arc / 2.0 / n)));
      double angle = valueForOption(RondelloOption::Angle, offset / n * arc);
      if (type_ == RondelloType::InvertedRotary) {
        // With both signs turned, the sideways position stays the same and the depth changes sign:
        // neighbours come towards the viewer. For 12 pages 200 wide, the next page is at 187
        // sideways and at +50 instead of -50 in depth.
        radius = -radius;
        angle = -angle;
      }
      return along(transform, radius * std::sin(angle), radius * std::cos(angle) - radius);
    }
    case RondelloType::Cylinder:
    case RondelloType::InvertedCylinder: {
      const double spacing = valueForOption(RondelloOption::Spacing, 1.0);
      const double arc = valueForOption(RondelloOption::Arc, 2 * M_PI);
      const double n = double(circularCarouselItemCount());
      double radius = valueForOption(RondelloOption::Radius, std::max(0.01, w * spacing / 2.0 / std::tan(arc / 2.0 / n)));
      double angle = valueForOption(RondelloOption::Angle, offset / n * arc);
      if (type_ == RondelloType::InvertedCylinder) {
        radius = -radius;
        angle = -angle;
      }
      // Moves to the cylinder's axis, turns, and moves out again, so the page turns about the axis
      // and not about its own middle. These steps cannot be swapped. The middle page ends at a
      // depth of 0.01.
      transform = transform.translated(0, 0, -radius);
      transform = v ? transform.rotated(angle, -1, 0, 0) : transform.rotated(angle, 0, 1, 0);
      return transform.translated(0, 0, radius + 0.01);
    }
    case RondelloType::Wheel:
    case RondelloType::InvertedWheel: {
      const double spacing = valueForOption(RondelloOption::Spacing, 1.0);
      const double arc = valueForOption(RondelloOption::Arc, 2 * M_PI);
      const double n = double(circularCarouselItemCount());
      double radius = valueForOption(RondelloOption::Radius, w * spacing * n / arc);
      // Here the delegate's angle is the step between two pages, multiplied by the offset
      // afterwards. For the rotary and cylinder layouts the same option is the page's whole angle.
      double angle = valueForOption(RondelloOption::Angle, arc / n) * offset;
      if (type_ == RondelloType::InvertedWheel) {
        radius = -radius;
        angle = -angle;
      }
      if (v) {
        transform = transform.translated(-radius, 0, 0);
        transform = transform.rotated(angle, 0, 0, 1);
        return transform.translated(radius, 0, offset * 0.01);
      }
      transform = transform.translated(0, radius, 0);
      transform = transform.rotated(angle, 0, 0, 1);
      // A wheel lies flat, so its pages would all share one depth. The small depth per page gives
      // depthSortViews a definite order.
      return transform.translated(0, -radius, offset * 0.01);
    }
    case RondelloType::CoverFlow:
    case RondelloType::CoverFlow2: {
      const double tilt = valueForOption(RondelloOption::Tilt, 0.9);
      const double spacing = valueForOption(RondelloOption::Spacing, 0.25);
      // Tilt and depth grow only up to one page from the middle; beyond that only the spacing adds
      // distance. With pages 200 wide, offset 1 stands at (0.45 + 0.25) * 200 = 140 and offset 2
      // at 190.
      double clamped = std::max(-1.0, std::min(1.0, offset));
      if (type_ == RondelloType::CoverFlow2) {
        // In the second cover flow the tilt follows toggle_ rather than the finger. With toggle_
        // at -0.4 the middle page has 0.4 and the one before it -0.6; as toggle_ returns to 0 they
        // reach 0 and -1.
        if (toggle_ > 0) {
          if (offset <= -0.5) clamped = -1.0;
          else if (offset <= 0.5) clamped = -toggle_;
          else if (offset <= 1.5) clamped = 1.0 - toggle_;
        } else {
          if (offset > 0.5) clamped = 1.0;
          else if (offset > -0.5) clamped = -toggle_;
          else if (offset > -1.5) clamped = -1.0 - toggle_;
        }
      }
      const double x = (clamped * 0.5 * tilt + offset * spacing) * w;
      const double z = std::fabs(clamped) * -w * 0.5;
      if (v) {
        transform = transform.translated(0, x, z);
        return transform.rotated(-clamped * M_PI_2 * tilt, -1, 0, 0);
      }
      transform = transform.translated(x, 0, z);
      return transform.rotated(-clamped * M_PI_2 * tilt, 0, 1, 0);
    }
    case RondelloType::TimeMachine:
    case RondelloType::InvertedTimeMachine: {
      const double tilt = valueForOption(RondelloOption::Tilt, 0.3);
      const double spacing = valueForOption(RondelloOption::Spacing, 1.0);
      // Pages recede in depth with a slight shift along the row. With pages 200 wide, offset 1
      // stands 60 along and 200 towards the viewer; the inverted form mirrors both.
      const double s = type_ == RondelloType::InvertedTimeMachine ? -offset * w : offset * w;
      return along(transform, tilt * s, spacing * s);
    }
    case RondelloType::Custom:
      if (auto d = delegate()) return d->carouselItemTransformForOffsetBaseTransform(*this, offset, transform);
      return RondelloTransform::zero();
    default:
      return transform;
  }
}

void Rondello::transformItemViews() {
  for (auto& [index, view] : itemViews_) transformItemView(view, index);
}

// Places one loaded page by applying alpha, centre and flattened transform to its container. A
// page that has no container is left alone.
void Rondello::transformItemView(const kit::Ref<kit::View>& view, int64_t index) {
  auto container = view ? view->superview() : nullptr;
  if (!container) return;
  const double offset = offsetForItemAtIndex(index);
  container->setAlpha(alphaForItemWithOffset(offset));
  container->setCenter(
      kit::Point(contentOffset_.width + bounds().width() / 2.0, contentOffset_.height + bounds().height() / 2.0));
  // With centring on selection, only the middle page receives touches of its own.
  container->setUserInteractionEnabled(!centerItemWhenSelected_ || index == currentItemIndex());
  view->setNeedsLayout();

  // The eased index change that the second cover-flow layout reads.
  const bool settling = decelerating_ || (scrolling_ && !dragging_ && !didDrag_) || (autoscroll_ != 0 && !dragging_) ||
                        (!wrapEnabled_ && (scrollOffset_ < 0 || scrollOffset_ >= double(numberOfItems_ - 1)));
  // toggle_ is set for this page immediately before its transform is computed, and each page
  // overwrites the last. The value is chosen so that the second cover flow gets back the page's
  // own offset: 0.7 gives 1 - 0.7 = 0.3, read there as 1 - 0.3 = 0.7. The tilt then follows the
  // movement smoothly.
  if (settling) {
    const double c = std::max(-1.0, std::min(1.0, offset));
    if (offset > 0) toggle_ = offset <= 0.5 ? -c : 1.0 - c;
    else toggle_ = offset > -0.5 ? -c : -1.0 - c;
  }

  const RondelloTransform transform = transformForItemViewWithOffset(offset);
  // The view keeps only a flat transform, which has no depth, so the full one is stored for
  // depthSortViews. The key is the container's raw address, hence an entry must go when its
  // container goes.
  containerTransforms_[container.get()] = transform;
  kit::AffineTransform flat;
  const bool visible = transform.affineAtAnchor(flat);
  container->setTransform(visible ? flat : kit::AffineTransform::identity());
  const bool showBackfaces =
      valueForOption(RondelloOption::ShowBackfaces, type_ == RondelloType::InvertedCylinder ? 0.0 : 1.0) != 0;
  // A page with no usable flat form is hidden, and so is one turned away from the viewer when
  // backs are not to be shown.
  container->setHidden(!visible || (!showBackfaces && transform.m33 <= 0.0));
}

// Orders the containers from far to near. itemViewAtPoint relies on this order to find the front
// page under a tap.
void Rondello::depthSortViews() {
  struct Entry {
    kit::Ref<kit::View> container;
    RondelloTransform transform;
  };
  std::vector<Entry> entries;
  for (auto& [index, view] : itemViews_) {
    auto container = view->superview();
    if (!container) continue;
    auto it = containerTransforms_.find(container.get());
    entries.push_back({container, it == containerTransforms_.end() ? RondelloTransform{} : it->second});
  }
  RondelloTransform current;
  if (auto cv = currentItemView(); cv && cv->superview()) {
    auto it = containerTransforms_.find(cv->superview().get());
    if (it != containerTransforms_.end()) current = it->second;
  }
  auto across = [this](const RondelloTransform& t) {
    return vertical_ ? t.m12 + t.m22 + t.m32 + t.m42 : t.m11 + t.m21 + t.m31 + t.m41;
  };
  // A stable sort, so pages equal in depth and distance keep their index order instead of swapping
  // places between calls.
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    const double za = a.transform.depth(), zb = b.transform.depth();
    if (za != zb) return za < zb;
    // Equal depth: the page farther from the current one goes behind.
    return std::fabs(across(a.transform) - across(current)) > std::fabs(across(b.transform) - across(current));
  });
  // Each is raised in turn, farthest first, so the nearest is raised last and ends on top.
  for (auto& e : entries) contentView_->bringSubviewToFront(e.container);
}

// ---------------------------------------------------------------------------------------------
// Loading and unloading pages

void Rondello::setItemViewForIndex(const kit::Ref<kit::View>& view, int64_t index) { itemViews_[index] = view; }

// Returns a copy of the keys, so loadUnloadViews can erase from itemViews_ while it goes through
// them.
std::vector<int64_t> Rondello::sortedLoadedIndexes() const {
  std::vector<int64_t> out;
  for (auto& [index, view] : itemViews_) out.push_back(index);
  return out;
}

// Pages that left the row wait here to be offered to the data source again. Placeholders have a
// pool of their own, so neither kind is offered in place of the other.
void Rondello::queueItemView(const kit::Ref<kit::View>& view) {
  if (view) itemViewPool_.push_back(view);
}
void Rondello::queuePlaceholderView(const kit::Ref<kit::View>& view) {
  if (view) placeholderViewPool_.push_back(view);
}
kit::Ref<kit::View> Rondello::dequeueItemView() {
  if (itemViewPool_.empty()) return nullptr;
  auto v = itemViewPool_.back();
  itemViewPool_.pop_back();
  return v;
}
kit::Ref<kit::View> Rondello::dequeuePlaceholderView() {
  if (placeholderViewPool_.empty()) return nullptr;
  auto v = placeholderViewPool_.back();
  placeholderViewPool_.pop_back();
  return v;
}

// Gets the view for an index from the data source, records it and puts it on screen. Without a
// container it makes a new one; with one it exchanges the page inside and keeps the container and
// its buttons. Without a data source it returns null and records nothing.
kit::Ref<kit::View> Rondello::loadViewAtIndex(int64_t index, const kit::Ref<kit::View>& container) {
  kit::Ref<kit::View> view;
  // Keeps a new page from appearing to fly in from its initial place when this runs inside someone
  // else's animation.
  kit::View::performWithoutAnimation([&] {
    auto ds = dataSource();
    if (!ds) return;
    const int64_t P = numberOfPlaceholdersToShow_;
    if (index < 0) {
      // Placeholders are numbered through from the left end to the right. With four of them, index
      // -2 is 0, -1 is 1, and the first index after the items is 2.
      view = ds->carouselPlaceholderViewAtIndexReusingView(*this, int64_t(std::ceil(double(P) / 2.0)) + index,
                                                           dequeuePlaceholderView());
    } else if (index >= numberOfItems_) {
      view = ds->carouselPlaceholderViewAtIndexReusingView(*this, index - numberOfItems_ + P / 2,
                                                           dequeuePlaceholderView());
    } else {
      view = ds->carouselViewForItemAtIndexReusingView(*this, index, dequeueItemView());
    }
    // An empty view stands in for a missing one, so the index counts as loaded and is not asked
    // for again on every scroll step.
    if (!view) view = kit::View::create();
    setItemViewForIndex(view, index);
    kit::Ref<kit::View> box = container;
    if (box) {
      // Reusing the page's own container: the old page goes back to its pool.
      auto old = itemViewAtIndexInContainer(box);
      // The record already points to the new view, so the lookup falls back on the container's
      // first subview, which is the old page. It was not in the pool when the data source was
      // asked, so it cannot have been handed back in this same call.
      if (old && old != view) {
        if (index < 0 || index >= numberOfItems_) queuePlaceholderView(old);
        else queueItemView(old);
        old->removeFromSuperview();
      }
      const kit::Rect b = box->bounds();
      box->setBounds(vertical_ ? kit::Rect(b.origin, {view->frame().width(), std::min(itemWidth_, view->frame().height())})
                               : kit::Rect(b.origin, {std::min(itemWidth_, view->frame().width()), view->frame().height()}));
      view->setCenter(kit::Point(box->bounds().width() / 2.0, box->bounds().height() / 2.0));
      // Position 0 keeps the page beneath the buttons, and the lookup of the old page depends on
      // it.
      box->insertSubviewAtIndex(view, 0);
    } else {
      box = containViewAtIndex(view, index);
      contentView_->addSubview(box);
    }
    box->setAlpha(0);
    transformItemView(view, index);
  });
  return view;
}

kit::Ref<kit::View> Rondello::itemViewAtIndexInContainer(const kit::Ref<kit::View>& container) const {
  for (auto& [index, view] : itemViews_) {
    if (view->superview() == container) return view;
  }
  return container && !container->subviews().empty() ? container->subviews().front() : nullptr;
}

// Keeps a window of numberOfVisibleItems_ pages around the current one loaded and drops the rest.
// Called on every scroll step, it touches only pages that enter or leave the window.
void Rondello::loadUnloadViews() {
  updateItemWidth();
  updateNumberOfVisibleItems();
  const int64_t V = numberOfVisibleItems_, P = numberOfPlaceholdersToShow_, N = numberOfItems_;
  int64_t start = currentItemIndex() - V / 2;
  if (!wrapEnabled_) {
    // At the ends the window is pushed back inside the row. With 10 items, no placeholders and 5
    // visible, page 9 asks for 7 onwards but gets 5 to 9. Placeholders widen the range on both
    // sides.
    start = std::max(-int64_t(std::ceil(double(P) / 2.0)), std::min(start, N + P / 2 - V));
  }
  std::set<int64_t> wanted;
  for (int64_t k = 0; k < V; ++k) {
    int64_t index = start + k;
    // When wrapping, a window that starts at -2 of 10 items takes 8 and 9. The set drops an index
    // that comes up twice.
    if (wrapEnabled_) index = clampedIndex(index);
    const double alpha = alphaForItemWithOffset(offsetForItemAtIndex(index));
    if (alpha != 0) wanted.insert(index);
  }
  // Unloading comes before loading, so views that leave can be reused at once for those that
  // enter.
  for (int64_t index : sortedLoadedIndexes()) {
    if (wanted.count(index)) continue;
    auto view = itemViews_[index];
    if (index < 0 || index >= N) queuePlaceholderView(view);
    else queueItemView(view);
    if (auto container = view->superview()) {
      // Erased along with the container; otherwise a later container at the same address would
      // find an old transform.
      containerTransforms_.erase(container.get());
      container->removeFromSuperview();
    }
    itemViews_.erase(index);
  }
  for (int64_t index : wanted) {
    if (!itemViews_.count(index)) loadViewAtIndex(index);
  }
}

// ---------------------------------------------------------------------------------------------
// Items

kit::Ref<kit::View> Rondello::itemViewAtIndex(int64_t index) const {
  auto it = itemViews_.find(index);
  return it == itemViews_.end() ? nullptr : it->second;
}

kit::Ref<kit::View> Rondello::containerAtIndex(int64_t index) const {
  auto view = itemViewAtIndex(index);
  return view ? view->superview() : nullptr;
}

std::optional<int64_t> Rondello::indexOfItemView(const kit::View* view) const {
  for (auto& [index, v] : itemViews_) {
    if (v.get() == view) return index;
  }
  return std::nullopt;
}

// Climbs from a touched view to the page it belongs to. The buttons are beside the page in the
// container, not inside it, so looking for the page alone would miss them.
std::optional<int64_t> Rondello::indexOfItemViewOrSubview(const kit::View* view) const {
  for (const kit::View* v = view; v && v != contentView_.get() && v != this; v = v->superview().get()) {
    if (auto index = indexOfItemView(v)) return index;
    // The container of a page (it carries the page's buttons).
    for (auto& [index, page] : itemViews_) {
      if (page->superview().get() == v) return index;
    }
  }
  return std::nullopt;
}

std::vector<int64_t> Rondello::indexesForVisibleItems() const { return sortedLoadedIndexes(); }

std::vector<kit::Ref<kit::View>> Rondello::visibleItemViews() const {
  std::vector<kit::Ref<kit::View>> out;
  for (auto& [index, view] : itemViews_) out.push_back(view);
  return out;
}

kit::Ref<kit::View> Rondello::itemViewAtPoint(kit::Point point) const {
  // Front-most first: the content view's subviews are in depth order.
  const auto containers = contentView_->subviews();
  for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
    const auto& container = *it;
    if (container->isHidden() || container->alpha() <= 0) continue;
    const kit::Point p = container->convertPointFromView(point, contentView_.get());
    if (!container->pointInside(p, nullptr)) continue;
    for (auto& [index, view] : itemViews_) {
      if (view->superview() == container) return view;
    }
  }
  return nullptr;
}

// Takes out a page and closes the gap. The index is clamped first, so one out of range removes the
// page it maps to. The data source is expected to have dropped the item already, as the count is
// lowered here without asking it.
void Rondello::removeItemAtIndexAnimated(int64_t index, bool animated) {
  if (numberOfItems_ <= 0) return;
  index = clampedIndex(index);
  auto itemView = itemViewAtIndex(index);
  auto container = itemView ? itemView->superview() : nullptr;
  // Renumbers the pages after the removed one: of 1, 2, 3, 4 without 2, the old 3 and 4 become 2
  // and 3. The offset is then set to a whole page that still exists, so removing the last page
  // leads to the one before it, and didScroll loads what moves into view.
  auto shift = [this, index] {
    std::map<int64_t, kit::Ref<kit::View>> shifted;
    for (auto& [i, v] : itemViews_) {
      if (i < index) shifted[i] = v;
      else if (i > index) shifted[i - 1] = v;
    }
    itemViews_ = std::move(shifted);
    numberOfItems_ -= 1;
    wrapEnabled_ = valueForOption(RondelloOption::Wrap, double(wrapEnabled_)) != 0;
    updateNumberOfVisibleItems();
    scrollOffset_ = double(currentItemIndex());
    didScroll();
  };
  if (animated) {
    kit::Weak<Rondello> weak = selfCarousel();
    if (container) {
      kit::View::animate(
          0.1, [container] { container->setAlpha(0); },
          [weak, container](bool) {
            container->removeFromSuperview();
            if (auto self = weak.lock()) self->containerTransforms_.erase(container.get());
          });
    }
    // The view is pooled only after the fade, since reuse before that would pull it out of the
    // container still on screen.
    kit::RunLoop::main().after(
        0.1,
        [weak, itemView] {
          if (auto self = weak.lock()) self->queueItemView(itemView);
        },
        this);
    // The page's record goes at once, so that nothing acts on it while it fades.
    itemViews_.erase(index);
    kit::View::animate(kInsertDuration, 0.1, 0, [weak, shift] {
      // shift uses a plain this, so it runs only while the weak reference can still be locked.
      if (weak.lock()) shift();
    }, [weak](bool) {
      if (auto self = weak.lock()) self->depthSortViews();
    });
  } else {
    kit::View::performWithoutAnimation([&] {
      queueItemView(itemView);
      if (container) {
        containerTransforms_.erase(container.get());
        container->removeFromSuperview();
      }
      itemViews_.erase(index);
      shift();
      depthSortViews();
    });
  }
}

// Opens a gap and loads the new page into it. The data source must already hold the item, because
// its view is requested here.
void Rondello::insertItemAtIndexAnimated(int64_t index, bool animated) {
  // The count grows before the index is clamped, so adding at the end works: a fourth item at
  // index 3 stays at 3, while with the old count it would be clamped to 2.
  numberOfItems_ += 1;
  wrapEnabled_ = valueForOption(RondelloOption::Wrap, double(wrapEnabled_)) != 0;
  updateNumberOfVisibleItems();
  index = clampedIndex(index);
  std::map<int64_t, kit::Ref<kit::View>> shifted;
  for (auto& [i, v] : itemViews_) shifted[i < index ? i : i + 1] = v;
  itemViews_ = std::move(shifted);
  loadViewAtIndex(index);
  if (itemWidth_ < kFloatErrorMargin) updateItemWidth();
  if (animated) {
    kit::Weak<Rondello> weak = selfCarousel();
    // Loading and unloading wait until the slide is over, so a page pushed out of the window stays
    // visible while it moves.
    kit::View::animate(kInsertDuration, [weak] {
      if (auto self = weak.lock()) self->transformItemViews();
    }, [weak](bool) {
      if (auto self = weak.lock()) self->didScroll();
    });
  } else {
    kit::View::performWithoutAnimation([this] { didScroll(); });
  }
  if (scrollOffset_ < 0) scrollToItemAtIndexAnimated(0, animated && numberOfPlaceholders_ > 0);
}

// Fills a loaded page anew in its own container. An index that is not loaded needs nothing, as the
// data source is asked anyway when it comes into view.
void Rondello::reloadItemAtIndexAnimated(int64_t index, bool animated) {
  auto container = containerAtIndex(index);
  if (!container) return;
  if (animated) {
    // A short cross-fade of the container while the page is filled again.
    container->setAlpha(0.6);
    kit::View::animate(kInsertDuration, [container] { container->setAlpha(1); });
  }
  loadViewAtIndex(index, container);
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void Rondello::didScroll() {
  if (wrapEnabled_ || !bounces_) {
    scrollOffset_ = clampedOffset(scrollOffset_);
  } else {
    // A bouncing row may pass its ends by bounceDistance_. With 5 items and a distance of 1 the
    // range is -1 to 5. At the limit the speed is dropped, so the row does not keep pushing
    // outwards.
    const double minimum = -bounceDistance_;
    const double maximum = std::max(double(numberOfItems_) - 1.0, 0.0) + bounceDistance_;
    if (scrollOffset_ < minimum) {
      scrollOffset_ = minimum;
      startVelocity_ = 0;
    } else if (scrollOffset_ > maximum) {
      scrollOffset_ = maximum;
      startVelocity_ = 0;
    }
  }
  // Measured from the new page back to the old one, so a step forward gives a negative number and
  // starts toggle_ at -1. step then brings it back to 0.
  const int64_t difference = minScrollDistanceFromIndexToIndex(currentItemIndex(), previousItemIndex_);
  if (difference != 0) {
    toggleTime_ = kit::RunLoop::main().now();
    toggle_ = difference < 0 ? -1.0 : 1.0;
    startAnimation();
  }
  loadUnloadViews();
  transformItemViews();

  auto d = delegate();
  if (std::fabs(scrollOffset_ - previousScrollOffset_) > kFloatErrorMargin && d) d->carouselDidScroll(*this);
  if (previousItemIndex_ != currentItemIndex() && d) d->carouselCurrentItemIndexDidChange(*this);
  // Stored last, since the comparisons above need the values of the previous call.
  previousScrollOffset_ = scrollOffset_;
  previousItemIndex_ = currentItemIndex();
}

// Jumps without animation and cancels any scroll or glide, which would otherwise overwrite the
// offset on the next tick.
void Rondello::setScrollOffset(double offset) {
  scrolling_ = false;
  decelerating_ = false;
  startOffset_ = offset;
  endOffset_ = offset;
  if (std::fabs(scrollOffset_ - offset) > 0.0) {
    scrollOffset_ = offset;
    didScroll();
    // Sorted on the pages' new places, so the nearest is in front at once.
    depthSortViews();
  }
}

// Starts an animated scroll that step carries out, or jumps when the duration is not positive.
void Rondello::scrollByOffsetDuration(double offset, double duration) {
  if (duration > 0.0) {
    decelerating_ = false;
    scrolling_ = true;
    startTime_ = kit::RunLoop::main().now();
    startOffset_ = scrollOffset_;
    scrollDuration_ = duration;
    endOffset_ = startOffset_ + offset;
    // When wrapping, the target may lie outside the row on purpose: from page 4 of 5 to page 0
    // runs from 4 to 5, and didScroll turns the 5 into 0. Clamping it here would send the row
    // backwards through all the pages.
    if (!wrapEnabled_) endOffset_ = clampedOffset(endOffset_);
    if (auto d = delegate()) d->carouselWillBeginScrollingAnimation(*this);
    startAnimation();
  } else {
    setScrollOffset(scrollOffset_ + offset);
  }
}

void Rondello::scrollToOffsetDuration(double offset, double duration) {
  scrollByOffsetDuration(minScrollDistanceFromOffsetToOffset(scrollOffset_, offset), duration);
}

void Rondello::scrollByNumberOfItemsDuration(int64_t items, double duration) {
  if (duration > 0.0) {
    double offset = 0;
    // Counts from the whole page already passed in the direction of travel: from 2.3, one forward
    // ends at 3 and one back ends at 2. Zero items settles on the nearest page.
    if (items > 0) offset = std::floor(scrollOffset_) + double(items) - scrollOffset_;
    else if (items < 0) offset = std::ceil(scrollOffset_) + double(items) - scrollOffset_;
    else offset = std::round(scrollOffset_) - scrollOffset_;
    scrollByOffsetDuration(offset, duration);
  } else {
    setScrollOffset(double(clampedIndex(previousItemIndex_ + items)));
  }
}

// Turns one page, +1 or -1 by the sign of direction. Without wrapping, two quick turns from page 2
// end at 4, even if the first has only reached 2.4.
void Rondello::turnPage(int64_t direction) {
  if (!scrollEnabled_ || dragging_ || numberOfItems_ <= 0 || direction == 0) return;
  // While a turn runs, the next page is counted from where it is going.
  const double from = scrolling_ ? endOffset_ : scrollOffset_;
  double target = std::round(from) + double(direction > 0 ? 1 : -1);
  if (!wrapEnabled_) target = clampedOffset(target);
  scrollByOffsetDuration(target - scrollOffset_, kScrollDuration);
}

// Collects wheel movement until it amounts to a page. The result is false only when the row cannot
// scroll just now, not when a movement was too small to turn a page.
bool Rondello::scrollByWheel(kit::Point delta) {
  if (!scrollEnabled_ || dragging_ || numberOfItems_ <= 0) return false;
  // A horizontal row also accepts a purely vertical movement, so an ordinary wheel can turn it.
  double along = vertical_ ? delta.y : (delta.x != 0 ? delta.x : delta.y);
  const double now = kit::RunLoop::main().now();
  // A pause ends a turn: what is left of it does not count towards the next.
  if (now - lastWheelTime_ > 0.5) wheelDistance_ = 0;
  lastWheelTime_ = now;
  wheelDistance_ += along;
  // One large movement can turn several pages: two and a half page distances turn two, and the
  // half is kept for the next event. The margin keeps a rounding error from withholding a turn.
  while (std::fabs(wheelDistance_) >= kWheelPageDistance - kFloatErrorMargin) {
    const int64_t direction = wheelDistance_ > 0 ? 1 : -1;
    wheelDistance_ -= double(direction) * kWheelPageDistance;
    turnPage(direction);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The animation

void Rondello::startAnimation() {
  if (timer_) return;
  kit::Weak<Rondello> weak = selfCarousel();
  lastTime_ = kit::RunLoop::main().now();
  timer_ = kit::Timer::scheduled(kTimerInterval, true, [weak](kit::Timer& t) {
    if (auto self = weak.lock()) self->step();
    else t.invalidate();
  });
}

void Rondello::stopAnimation() {
  if (!timer_) return;
  timer_->invalidate();
  timer_.reset();
}

// How far the row glides at its release speed under constant braking, by the rule v * v / (2 * a).
// The braking grows with the speed, so the distance is proportional to it and has its sign. A
// speed of 3 braked by 4.5 gives 9 / 9 = 1 page.
double Rondello::decelerationDistance() const {
  const double acceleration = -startVelocity_ * kDecelerationMultiplier * (1.0 - decelerationRate_);
  if (acceleration == 0) return 0;
  return -startVelocity_ * startVelocity_ / (2.0 * acceleration);
}

bool Rondello::shouldDecelerate() const {
  return std::fabs(startVelocity_) > kScrollSpeedThreshold && std::fabs(decelerationDistance()) > kDecelerateThreshold;
}

// For a release that does not glide but was still quick and away from a page: didPan then moves on
// to the next page instead of returning.
bool Rondello::shouldScroll() const {
  return std::fabs(startVelocity_) > kScrollSpeedThreshold &&
         std::fabs(scrollOffset_ - double(currentItemIndex())) > kScrollDistanceThreshold;
}

// Turns the release speed into a glide with a fixed end and duration. From 2.3 with a distance of
// 1.1, paging ends at 3, stopping at item boundaries ends at 4, and otherwise the end is 3.4.
void Rondello::startDecelerating() {
  double distance = decelerationDistance();
  startOffset_ = scrollOffset_;
  endOffset_ = startOffset_ + distance;
  if (pagingEnabled_) {
    endOffset_ = distance > 0 ? std::ceil(startOffset_) : std::floor(startOffset_);
  } else if (stopAtItemBoundary_) {
    endOffset_ = distance > 0 ? std::ceil(endOffset_) : std::floor(endOffset_);
  }
  if (!wrapEnabled_) {
    if (bounces_) {
      endOffset_ = std::max(-bounceDistance_, std::min(double(numberOfItems_) - 1.0 + bounceDistance_, endOffset_));
    } else {
      endOffset_ = clampedOffset(endOffset_);
    }
  }
  distance = endOffset_ - startOffset_;
  startTime_ = kit::RunLoop::main().now();
  // Under constant braking the mean speed is half the initial one, hence distance / (0.5 * speed):
  // 0.7 pages at speed 2 take 0.7 seconds. step uses the same relation, so the row arrives exactly
  // when its speed reaches zero.
  scrollDuration_ = std::fabs(distance / std::fabs(0.5 * startVelocity_));
  // If the row is already at its end point, decelerating_ stays false, and didPan settles the row
  // itself.
  if (distance != 0.0) {
    decelerating_ = true;
    startAnimation();
  }
}

// One timer tick. Exactly one kind of movement advances, in a fixed priority: scroll, glide,
// autoscroll, then the toggle. When none is left the timer stops.
void Rondello::step() {
  kit::View::performWithoutAnimation([this] {
    const double now = kit::RunLoop::main().now();
    const double delta = now - lastTime_;
    lastTime_ = now;
    if (scrolling_ && !dragging_) {
      const double time = scrollDuration_ > 0 ? std::min(1.0, (now - startTime_) / scrollDuration_) : 1.0;
      scrollOffset_ = startOffset_ + (endOffset_ - startOffset_) * ease(time);
      didScroll();
      if (time >= 1.0) {
        // Cleared before the delegate is told, so the delegate can start a new scroll from its
        // callback without having it cancelled.
        scrolling_ = false;
        depthSortViews();
        if (auto d = delegate()) d->carouselDidEndScrollingAnimation(*this);
      }
    } else if (decelerating_) {
      const double time = std::min(scrollDuration_, now - startTime_);
      const double acceleration = scrollDuration_ > 0 ? -startVelocity_ / scrollDuration_ : 0;
      // Distance under constant braking. At the end this is v * T - 0.5 * v * T, half the speed
      // times the duration, which is the distance startDecelerating planned.
      scrollOffset_ = startOffset_ + startVelocity_ * time + 0.5 * acceleration * time * time;
      didScroll();
      if (std::fabs(time - scrollDuration_) < kFloatErrorMargin) {
        decelerating_ = false;
        if (auto d = delegate()) d->carouselDidEndDecelerating(*this);
        // A glide may end between pages or beyond an end of the row. It then settles on the
        // nearest page, except under autoscroll, which keeps moving the row anyway.
        if ((scrollToItemBoundary_ || std::fabs(scrollOffset_ - clampedOffset(scrollOffset_)) > kFloatErrorMargin) &&
            autoscroll_ == 0) {
          if (std::fabs(scrollOffset_ - double(currentItemIndex())) < kFloatErrorMargin) {
            scrollToItemAtIndexDuration(currentItemIndex(), 0.01);
          } else {
            scrollToItemAtIndexAnimated(currentItemIndex(), true);
          }
        } else {
          double difference = std::round(scrollOffset_) - scrollOffset_;
          if (difference > 0.5) difference -= 1.0;
          else if (difference < -0.5) difference += 1.0;
          // The toggle branch takes its progress from the time, so the start is dated back by the
          // part already covered. Stopping at 2.3 leaves a difference of -0.3 and a toggle_ of
          // 0.3.
          toggleTime_ = now - kScrollDuration * std::fabs(difference);
          toggle_ = std::max(-1.0, std::min(1.0, -difference));
        }
      }
    } else if (autoscroll_ != 0 && !dragging_) {
      // A positive autoscroll lowers the offset. Multiplying by the elapsed time keeps the speed
      // the same when ticks are late.
      setScrollOffset(clampedOffset(scrollOffset_ - delta * autoscroll_));
    } else if (std::fabs(toggle_) > kFloatErrorMargin) {
      const double speed = startVelocity_ != 0 ? std::min(1.0, 1.0 / std::fabs(startVelocity_)) : 1.0;
      // Faster movement gives a shorter toggle: up to speed 1 it takes 0.4 seconds, at speed 4 it
      // takes 0.25.
      const double toggleDuration = 0.2 + 0.2 * speed;
      const double time = std::min(1.0, (now - toggleTime_) / toggleDuration);
      const double d = ease(time);
      // Only the sign of toggle_ is carried over from tick to tick; its size comes from the time.
      // It runs from -1 or 1 to 0, and the next tick then finds nothing to do.
      toggle_ = toggle_ < 0.0 ? d - 1.0 : 1.0 - d;
      didScroll();
    } else if (autoscroll_ == 0) {
      stopAnimation();
    }
  });
}

// ---------------------------------------------------------------------------------------------
// Touches

bool Rondello::viewHandlesItsOwnTouches(const kit::View* view, const kit::View* upTo) {
  // Controls track their own touches; so do scroll views.
  for (const kit::View* v = view; v && v != upTo; v = v->superview().get()) {
    if (dynamic_cast<const kit::Control*>(v) || dynamic_cast<const kit::ScrollView*>(v)) return true;
  }
  return false;
}

// Decides which touches the carousel takes. The tap leaves controls and scroll views inside a page
// to themselves, while the pan competes for them in a few cases.
bool Rondello::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& g, const kit::Touch& touch) {
  if (scrollEnabled_) {
    // A touch stops the row where it is.
    dragging_ = false;
    scrolling_ = false;
    decelerating_ = false;
  }
  auto touched = touch.view();
  if (&g == tap_.get()) {
    std::optional<int64_t> index = indexOfItemViewOrSubview(touched.get());
    // If a view outside the pages was touched, its front-most child is tried as well.
    if (!index && centerItemWhenSelected_ && touched && !touched->subviews().empty()) {
      index = indexOfItemViewOrSubview(touched->subviews().back().get());
    }
    if (index && viewHandlesItsOwnTouches(touched.get(), contentView_.get())) return false;
    return true;
  }
  if (&g == pan_.get()) {
    if (!scrollEnabled_) return false;
    if (!viewHandlesItsOwnTouches(touched.get(), contentView_.get())) return true;
    // The nearest scroll view decides: the carousel takes the drag only if that view cannot scroll
    // in the row's direction. This comes before the button test, so a button inside a scrolling
    // list does not turn pages.
    for (const kit::View* v = touched.get(); v && v != contentView_.get(); v = v->superview().get()) {
      if (auto scroll = dynamic_cast<const kit::ScrollView*>(v)) {
        const bool canScroll = scroll->isScrollEnabled() && (vertical_ ? scroll->contentSize().height > scroll->frame().height()
                                                                       : scroll->contentSize().width > scroll->frame().width());
        return !canScroll;
      }
    }
    for (const kit::View* v = touched.get(); v && v != contentView_.get(); v = v->superview().get()) {
      // A drag that starts on a button may still turn the page; one on another control, such as a
      // slider, belongs to that control.
      if (dynamic_cast<const kit::Button*>(v)) return true;
    }
    return false;
  }
  return true;
}

bool Rondello::gestureRecognizerShouldBegin(kit::GestureRecognizer& g) {
  if (&g == pan_.get() && ignorePerpendicularSwipes_) {
    const kit::Point t = pan_->translationInView(this);
    // Compares the first movement in both directions: 10 across and 4 down starts a horizontal row
    // and is refused by a vertical one. Equal amounts are accepted.
    return vertical_ ? std::fabs(t.y) >= std::fabs(t.x) : std::fabs(t.x) >= std::fabs(t.y);
  }
  return true;
}

// Follows the finger while it moves and decides on release whether the row glides, moves on a page
// or settles.
void Rondello::didPan(kit::PanGestureRecognizer& pan) {
  if (!scrollEnabled_) return;
  const double w = itemWidth_ > 0 ? itemWidth_ : kDefaultItemWidth;
  switch (pan.state()) {
    case kit::GestureRecognizerState::Began: {
      dragging_ = true;
      scrolling_ = false;
      decelerating_ = false;
      const kit::Point t = pan.translationInView(this);
      // The movement so far is taken as the starting point, so the row does not jump when the drag
      // is recognised.
      previousTranslation_ = vertical_ ? t.y : t.x;
      if (auto d = delegate()) d->carouselWillBeginDragging(*this);
      break;
    }
    case kit::GestureRecognizerState::Changed: {
      const kit::Point t = pan.translationInView(this);
      const kit::Point v = pan.velocityInView(this);
      const double translation = vertical_ ? t.y : t.x;
      const double velocity = vertical_ ? v.y : v.x;
      double factor = 1.0;
      if (!wrapEnabled_ && bounces_) {
        // Past an end the row follows more slowly: with a bounce distance of 1, a row at -0.25
        // moves at 0.75 of the usual rate.
        factor = 1.0 - std::min(std::fabs(scrollOffset_ - clampedOffset(scrollOffset_)), bounceDistance_) / bounceDistance_;
      }
      startVelocity_ = -velocity * factor * scrollSpeed_ / w;
      // Converts points to pages, with the sign turned because dragging towards the start brings
      // later pages in. A drag of -50 points on pages 200 wide adds 0.25 when the other factors
      // are 1.
      scrollOffset_ -= (translation - previousTranslation_) * factor * offsetMultiplier_ / w;
      previousTranslation_ = translation;
      didScroll();
      break;
    }
    case kit::GestureRecognizerState::Ended:
    case kit::GestureRecognizerState::Cancelled:
    case kit::GestureRecognizerState::Failed: {
      dragging_ = false;
      // Marks that a following scroll comes from a drag without a glide; transformItemView then
      // leaves toggle_ to the timer instead of deriving it from the offsets.
      didDrag_ = true;
      if (shouldDecelerate()) {
        didDrag_ = false;
        startDecelerating();
      }
      auto d = delegate();
      // Passes the field and not the result of shouldDecelerate, because startDecelerating may
      // find no distance to cover.
      if (d) d->carouselDidEndDraggingWillDecelerate(*this, decelerating_);
      if (decelerating_) {
        if (d) d->carouselWillBeginDecelerating(*this);
      } else if ((scrollToItemBoundary_ || std::fabs(scrollOffset_ - clampedOffset(scrollOffset_)) > kFloatErrorMargin) &&
                 autoscroll_ == 0) {
        if (std::fabs(scrollOffset_ - double(currentItemIndex())) < kFloatErrorMargin) {
          scrollToItemAtIndexDuration(currentItemIndex(), 0.01);
        } else if (shouldScroll()) {
          const int64_t direction = startVelocity_ > 0 ? 1 : -1;
          // A quick release at 2.2 towards later pages goes on to 3, although 2 is nearer.
          scrollToItemAtIndexAnimated(currentItemIndex() + direction, true);
        } else {
          scrollToItemAtIndexAnimated(currentItemIndex(), true);
        }
      } else {
        depthSortViews();
      }
      break;
    }
    default:
      break;
  }
}

// Finds the page under the tap, asks the delegate whether it may be selected, then centres it if
// needed and reports the selection.
void Rondello::didTap(kit::TapGestureRecognizer& tap) {
  const kit::Point inContent = tap.locationInView(contentView_.get());
  auto itemView = itemViewAtPoint(inContent);
  const std::optional<int64_t> index = itemView ? indexOfItemView(itemView.get()) : std::nullopt;
  if (!index) {
    // The touch has stopped the row, possibly between two pages, so a tap beside the pages brings
    // it back to the nearest.
    scrollToItemAtIndexAnimated(currentItemIndex(), true);
    return;
  }
  auto d = delegate();
  // Without a delegate every page may be selected.
  if (!d || d->carouselShouldSelectItemAtIndex(*this, *index)) {
    if ((*index != currentItemIndex() && centerItemWhenSelected_) ||
        (*index == currentItemIndex() && scrollToItemBoundary_)) {
      scrollToItemAtIndexAnimated(*index, true);
    }
    // The bottom sixth holds the page's buttons: a tap there opens nothing.
    const kit::Point inCarousel = tap.locationInView(this);
    if (d && inCarousel.y <= frame().height() / 1.2) d->carouselDidSelectItemAtIndex(*this, *index);
  } else if (scrollEnabled_ && scrollToItemBoundary_ && autoscroll_ != 0) {
    scrollToItemAtIndexAnimated(currentItemIndex(), true);
  }
}

// ---------------------------------------------------------------------------------------------
// The application's additions

kit::Ref<kit::View> Rondello::containViewAtIndex(const kit::Ref<kit::View>& view, int64_t index) {
  if (itemWidth_ == 0) itemWidth_ = kDefaultItemWidth;
  const kit::Size screen = kit::Screen::main().bounds().size;
  auto container = kit::View::create(kit::Rect(view->bounds().origin, screen));
  container->setBackgroundColor(kit::Color::white(1, 0));
  container->layer().setCornerRadius(10);
  container->addSubview(view);
  // Stays invisible until transformItemView gives it its real alpha and place.
  container->setAlpha(0);
  if (index > 0) addProjectButtons(container);
  if (index == 0 && numberOfItems_ >= 2 &&
      kit::UserDefaults::standard().integerForKey(kInfoCounterKey) <= kInfoShowLimit) {
    addInfoLabel(container);
  }
  return container;
}

// Adds share, export and delete to a container. Each button passes itself to its action, which
// finds the page from the button's position in the view tree, so the buttons stay correct when
// pages are renumbered.
void Rondello::addProjectButtons(const kit::Ref<kit::View>& container) {
  const ButtonMetrics m = buttonMetrics();
  const kit::Size size = container->bounds().size;
  kit::Weak<Rondello> weak = selfCarousel();
  auto makeButton = [&](const char* image, const char* title, int tag) {
    auto button = kit::Button::create(kit::ButtonType::Custom, kit::Rect(0, 0, m.side, m.side));
    button->setTag(tag);
    button->setImage(kit::imageNamed(image));
    button->imageView()->setContentMode(kit::ContentMode::ScaleAspectFit);
    button->layer().setCornerRadius(5);
    // The title sits under the picture, inside the button.
    button->setContentEdgeInsets({0, 0, m.font + 4, 0});
    // The caption is wider than the button by one gap on each side. With a side of 60, font 10 and
    // gap 10 it starts at -10, is 80 wide and takes the bottom 14 points, the same space the
    // insets above keep free of the picture.
    auto caption = kit::Label::create(kit::Rect(-m.gap, m.side - m.font - 4, m.side + 2 * m.gap, m.font + 4));
    caption->setTag(kButtonCaptionTag);
    caption->setText(title);
    caption->setFont(kit::Font::boldSystemFont(m.font));
    caption->setTextColor(kit::Color::whiteColor());
    caption->setTextAlignment(kit::TextAlignment::Center);
    caption->setBackgroundColor(std::nullopt);
    // Touches pass through the caption to the button beneath it.
    caption->setUserInteractionEnabled(false);
    button->addSubview(caption);
    container->addSubview(button);
    return button;
  };
  auto share = makeButton("carouselShare", "share", kShareButtonTag);
  auto send = makeButton("carouselExport", "export", kExportButtonTag);
  auto remove = makeButton("carouselDelete", "delete", kDeleteButtonTag);
  // This frame fixes only the height of the row; the horizontal place is set below with the
  // others. A side of 60 and a bottom of 150 on a height of 844 give a centre at 664.
  remove->setFrame(kit::Rect(0, size.height - m.side - m.bottom, m.side, m.side));
  const double y = remove->center().y;
  // Share, export, delete: one row under the picture, the destructive one last.
  const double step = 2 * m.gap + m.side;
  // With a side of 60 and a gap of 10 the step is 80, so on a width of 390 the centres are at 115,
  // 195 and 275.
  share->setCenter(kit::Point(size.width / 2 - step, y));
  send->setCenter(kit::Point(size.width / 2, y));
  remove->setCenter(kit::Point(size.width / 2 + step, y));
  send->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto self = weak.lock()) self->exportAction(c.self());
      },
      kit::ControlEventTouchUpInside);
  share->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto self = weak.lock()) self->shareAction(c.self());
      },
      kit::ControlEventTouchUpInside);
  remove->addTarget(
      this,
      [weak](kit::Control& c) {
        if (auto self = weak.lock()) self->showDeletePopUp(c.self());
      },
      kit::ControlEventTouchUpInside);
}

void Rondello::addInfoLabel(const kit::Ref<kit::View>& container) {
  const kit::Size size = container->bounds().size;
  auto label = kit::Label::create(kit::Rect(0, 0, size.width, 40));
  label->setText(kInfoText);
  label->setTextColor(kit::Color::whiteColor());
  label->setTextAlignment(kit::TextAlignment::Center);
  label->setBackgroundColor(std::nullopt);
  label->setCenter(kit::Point(size.width / 2, size.height / 1.35));
  label->layer().setShadowOffset({0, 0});
  label->layer().setShadowRadius(1);
  label->layer().setShadowOpacity(1);
  label->setUserInteractionEnabled(false);
  container->addSubview(label);
  infoLabel_ = label;
  // Held weakly during the wait, so a label that went away with its page is not kept alive for the
  // fade.
  kit::Weak<kit::Label> weakLabel = label;
  kit::RunLoop::main().after(6.0, [weakLabel] {
    auto l = weakLabel.lock();
    if (!l) return;
    kit::View::animate(2.0, [l] { l->setAlpha(0); }, [l](bool) { l->removeFromSuperview(); });
  });
  auto& defaults = kit::UserDefaults::standard();
  // Counts the showings across launches; containViewAtIndex compares this number with the limit.
  defaults.setInteger(kInfoCounterKey, defaults.integerForKey(kInfoCounterKey) + 1);
  defaults.synchronize();
}

// These lookups find a button only while its page is loaded, and give null otherwise, as they do
// for page 0.
kit::Ref<kit::Button> Rondello::shareButtonAtIndex(int64_t index) const {
  auto container = containerAtIndex(index);
  return container ? std::dynamic_pointer_cast<kit::Button>(container->viewWithTag(kShareButtonTag)) : nullptr;
}

kit::Ref<kit::Button> Rondello::deleteButtonAtIndex(int64_t index) const {
  auto container = containerAtIndex(index);
  return container ? std::dynamic_pointer_cast<kit::Button>(container->viewWithTag(kDeleteButtonTag)) : nullptr;
}

kit::Ref<kit::Button> Rondello::exportButtonAtIndex(int64_t index) const {
  auto container = containerAtIndex(index);
  return container ? std::dynamic_pointer_cast<kit::Button>(container->viewWithTag(kExportButtonTag)) : nullptr;
}

void Rondello::shareAction(const kit::Ref<kit::View>& sender) {
  // The page the button sits on, which is the page on screen; never a neighbour's index.
  const std::optional<int64_t> own = sender ? indexOfItemViewOrSubview(sender.get()) : std::nullopt;
  shareEmoji(own.value_or(currentItemIndex()));
}

void Rondello::shareEmoji(int64_t index) {
  if (auto d = delegate()) d->carouselSetUpShare(*this, index);
}

void Rondello::exportAction(const kit::Ref<kit::View>& sender) {
  const std::optional<int64_t> own = sender ? indexOfItemViewOrSubview(sender.get()) : std::nullopt;
  const int64_t index = own.value_or(currentItemIndex());
  // When the sender belongs to no page, the current page is used, which may be page 0 or -1 for an
  // empty row. Neither can be exported.
  if (index <= 0 || index >= numberOfItems_) return;
  if (auto d = delegate()) d->carouselSetUpExport(*this, index);
}

void Rondello::showDeletePopUp(const kit::Ref<kit::View>& sender) {
  const std::optional<int64_t> own = sender ? indexOfItemViewOrSubview(sender.get()) : std::nullopt;
  const int64_t index = own.value_or(currentItemIndex());
  if (index <= 0 || index >= numberOfItems_) return;
  // Both the index and the view are remembered, because pages can be renumbered while the question
  // is open. If page 1 goes while page 3 is asked about, the view is found at 2.
  pendingDeleteIndex_ = index;
  pendingDeleteView_ = itemViewAtIndex(index);
  // At most one question is open, so the remembered page belongs to the dialog on screen.
  if (deleteDialog_ && deleteDialog_->isShowing()) deleteDialog_->hide();
  auto dialog = kit::AlertDialog::create();
  deleteDialog_ = dialog;
  dialog->setShowCircularIcon(false);
  dialog->setIconTintColor(kit::Color::whiteColor());
  kit::Weak<Rondello> weak = selfCarousel();
  dialog->addButton("Delete", [weak] {
    if (auto self = weak.lock()) self->deleteEmoji();
  });
  dialog->show(kit::AlertDialogStyle::Warning, "Deleting Project", "Are you sure you want to delete your Project?",
               "Cancel");
}

// Carries out the confirmed deletion: finds where the page is now, lets the delegate delete the
// drawing, then removes the page.
void Rondello::deleteEmoji() {
  int64_t index = pendingDeleteIndex_ >= 0 ? pendingDeleteIndex_ : currentItemIndex();
  // The page asked about may have moved in the list (or gone) since the question.
  if (auto asked = pendingDeleteView_.lock()) {
    const std::optional<int64_t> now = indexOfItemView(asked.get());
    if (!now) {
      kit::log("Delete dropped: the page asked about is no longer shown");
      pendingDeleteIndex_ = -1;
      pendingDeleteView_.reset();
      return;
    }
    index = *now;
  }
  // Cleared before the delegate is called, so nothing of this question is left for a later one,
  // whatever the delegate answers.
  pendingDeleteIndex_ = -1;
  pendingDeleteView_.reset();
  if (index <= 0 || index >= numberOfItems_) return;
  // The page goes only once what it shows is gone.
  if (auto d = delegate(); d && !d->carouselViewControllerDidDeleteDrawing(*this, index)) return;
  removeItemAtIndexAnimated(index, true);
  if (numberOfItems_ <= 1) {
    kit::Weak<Rondello> weak = selfCarousel();
    // The reload is put off because it removes every loaded container and would cut off the
    // removal animation.
    kit::RunLoop::main().after(2.0, [weak] {
      if (auto s = weak.lock()) s->reloadData();
    });
  }
}

void Rondello::seeMoreApps() { kit::Application::shared().openURL(QKAppDelegate::kDeveloperPageAddress); }

void Rondello::removeInfoView() {
  if (!infoImageView_) return;
  infoImageView_->setImage(nullptr);
  infoImageView_->removeFromSuperview();
  infoImageView_->setUserInteractionEnabled(false);
}

}  // namespace quillmark
