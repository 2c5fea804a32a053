/*
 * Shows progress and result messages on one shared view that moves into the key window on demand.
 * The static calls lead to present, which rebuilds the card for the new kind and style, attaches
 * the view and starts a timer for results, or to hideNow, which takes the view out again. showing_
 * tells whether it is up, and dismissTask_ holds the pending dismissal, 0 when there is none.
 */
#include "kit/components/StatusOverlay.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/Font.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Label.h"
#include "kit/ui/ShapeLayer.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

struct Settings {
  StatusOverlayStyle style = StatusOverlayStyle::Light;
  Point offset;
  double minimumDismiss = 0;
};

// Built on the first call, so the settings can be used whatever the order of static
// initialisation.
Settings& settings() {
  static Settings s;
  return s;
}

constexpr double kCardMin = 100;
constexpr double kCardMaxWidth = 240;
constexpr double kMarkSize = 36;

}  // namespace

StatusOverlay::StatusOverlay() : View(Rect{}) { setBackgroundColor(Color::clear()); }

// The static reference keeps the overlay alive while it is in no window.
Ref<StatusOverlay> StatusOverlay::shared() {
  static Ref<StatusOverlay> overlay = std::make_shared<StatusOverlay>();
  return overlay;
}

void StatusOverlay::setDefaultStyle(StatusOverlayStyle style) { settings().style = style; }
StatusOverlayStyle StatusOverlay::defaultStyle() { return settings().style; }
void StatusOverlay::setOffsetFromCenter(Point offset) {
  settings().offset = offset;
  // The offset is read at layout, so a visible card moves right away; a new style waits for the
  // next present.
  if (shared()->showing_) shared()->setNeedsLayout();
}
Point StatusOverlay::offsetFromCenter() { return settings().offset; }
void StatusOverlay::setMinimumDismissTimeInterval(double seconds) { settings().minimumDismiss = std::max(0.0, seconds); }
double StatusOverlay::minimumDismissTimeInterval() { return settings().minimumDismiss; }

bool StatusOverlay::show() { return shared()->present(StatusOverlayKind::Progress, ""); }
bool StatusOverlay::showWithStatus(const std::string& status) {
  return shared()->present(StatusOverlayKind::Progress, status);
}
bool StatusOverlay::showSuccessWithStatus(const std::string& status) {
  return shared()->present(StatusOverlayKind::Success, status);
}
bool StatusOverlay::showErrorWithStatus(const std::string& status) {
  return shared()->present(StatusOverlayKind::Error, status);
}
void StatusOverlay::dismiss() { shared()->hideNow(); }

void StatusOverlay::dismissWithDelay(double seconds) {
  auto o = shared();
  // With nothing showing no timer starts, as it could otherwise take down a later message.
  if (!o->showing_) return;
  if (o->dismissTask_) RunLoop::main().cancel(o->dismissTask_);
  o->dismissTask_ = RunLoop::main().after(seconds, [] {
    // Cleared first, so hideNow does not cancel the task it is running in.
    shared()->dismissTask_ = 0;
    shared()->hideNow();
  });
}

bool StatusOverlay::isVisible() { return shared()->showing_; }

double StatusOverlay::displayDurationForString(const std::string& status) {
  // The length is in bytes. 10 bytes give 1.1 s, raised to 1.5; 50 give 3.5 s; from 75 on it stays
  // at 5 s.
  return std::clamp(static_cast<double>(status.size()) * 0.06 + 0.5, kMinimumDisplayTime, kMaximumDisplayTime);
}

bool StatusOverlay::present(StatusOverlayKind kind, const std::string& status) {
  auto window = Application::shared().keyWindow();
  // Leaves before any state changes, so a message already up keeps its content and its timer.
  if (!window) return false;
  // A timer left from the previous message would cut the new one short.
  if (dismissTask_) {
    RunLoop::main().cancel(dismissTask_);
    dismissTask_ = 0;
  }
  kind_ = kind;
  status_ = status;
  style_ = settings().style;
  build();
  // Moves the overlay when the key window has changed; in the same window it only has to rise
  // above views added since.
  if (superview() != window) {
    removeFromSuperview();
    window->addSubview(self());
  } else {
    window->bringSubviewToFront(self());
  }
  setFrame(window->bounds());
  setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // Only a fresh appearance fades in; replacing the content of a visible overlay keeps its alpha.
  if (!showing_) {
    setAlpha(0);
    View::animate(kFadeDuration, [this] { setAlpha(1); });
  }
  // Has to be set before dismissWithDelay, which does nothing while this is false.
  showing_ = true;
  setNeedsLayout();
  if (kind != StatusOverlayKind::Progress)
    dismissWithDelay(std::max(displayDurationForString(status), settings().minimumDismiss));
  return true;
}

void StatusOverlay::hideNow() {
  if (dismissTask_) {
    RunLoop::main().cancel(dismissTask_);
    dismissTask_ = 0;
  }
  if (!showing_) return;
  showing_ = false;
  if (spinner_) spinner_->stopAnimating();
  removeFromSuperview();
}

void StatusOverlay::build() {
  // Loops over a copy, because each removal changes the list of subviews.
  for (auto& v : std::vector<Ref<View>>(subviews())) v->removeFromSuperview();
  const bool light = style_ == StatusOverlayStyle::Light;
  const Color fg = light ? Color::white(0.15) : Color::white(0.95);
  card_ = View::create();
  card_->setBackgroundColor(light ? Color::white(1, 0.95) : Color::white(0.1, 0.9));
  card_->layer().setCornerRadius(14);
  card_->layer().setShadowColor(Color::black());
  card_->layer().setShadowOpacity(light ? 0.15 : 0);
  card_->layer().setShadowRadius(8);
  card_->layer().setShadowOffset({0, 2});
  addSubview(card_);

  // After build just one of spinner_ and mark_ is set, and layoutSubviews picks the icon by that.
  spinner_.reset();
  mark_.reset();
  if (kind_ == StatusOverlayKind::Progress) {
    spinner_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::Large);
    spinner_->setColor(fg);
    spinner_->setFrame(Rect(0, 0, kMarkSize, kMarkSize));
    spinner_->startAnimating();
    card_->addSubview(spinner_);
  } else {
    mark_ = View::create(Rect(0, 0, kMarkSize, kMarkSize));
    auto glyph = ShapeLayer::create();
    glyph->setFrame(Rect(0, 0, kMarkSize, kMarkSize));
    Path p;
    if (kind_ == StatusOverlayKind::Success) {
      p.moveTo({7, 19});
      p.lineTo({15, 27});
      p.lineTo({30, 10});
    } else {
      p.moveTo({9, 9});
      p.lineTo({27, 27});
      p.moveTo({27, 9});
      p.lineTo({9, 27});
    }
    glyph->setPath(p);
    glyph->setFillColor(std::nullopt);
    glyph->setStrokeColor(fg);
    glyph->setLineWidth(3);
    glyph->setLineCap(LineCap::Round);
    glyph->setLineJoin(LineJoin::Round);
    mark_->layer().addSublayer(glyph);
    card_->addSubview(mark_);
  }
  label_ = Label::create();
  label_->setText(status_);
  label_->setFont(Font::systemFont(15));
  label_->setTextColor(fg);
  label_->setTextAlignment(TextAlignment::Center);
  label_->setNumberOfLines(0);
  label_->setLineBreakMode(LineBreakMode::WordWrapping);
  card_->addSubview(label_);
}

void StatusOverlay::layoutSubviews() {
  // A layout can come before the first build, when there are no subviews to place.
  if (!card_) return;
  const double pad = 16;
  Size text{0, 0};
  if (!status_.empty()) {
    text = label_->sizeThatFits(Size{kCardMaxWidth - 2 * pad, 400});
    text.width = std::ceil(text.width);
    text.height = std::ceil(text.height);
  }
  // Text 200 wide gives a card of 232; without text the 32 of padding is raised to 100.
  const double w = std::clamp(text.width + 2 * pad, kCardMin, kCardMaxWidth);
  // Text 36 high needs 16 + 36 + 10 + 36 + 16 = 114. Without text the sum is 68, so the card is
  // 100 high and the icon is centred at 32 from the top.
  const double h = std::max(kCardMin, pad + kMarkSize + (status_.empty() ? 0 : 10 + text.height) + pad);
  const Rect b = bounds();
  const Point off = settings().offset;
  card_->setFrame(Rect(std::round(b.midX() - w / 2 + off.x), std::round(b.midY() - h / 2 + off.y), w, h));
  const double top = status_.empty() ? (h - kMarkSize) / 2 : pad;
  Ref<View> icon = spinner_ ? Ref<View>(spinner_) : mark_;
  if (icon) icon->setFrame(Rect((w - kMarkSize) / 2, top, kMarkSize, kMarkSize));
  label_->setFrame(Rect(pad, top + kMarkSize + 10, w - 2 * pad, text.height));
}

}  // namespace kit
