/*
 * Covers a view with a clear layer that centres a card holding a spinner and a label. The subviews
 * are made in build, which initWithView runs right after construction; setMode and layoutSubviews
 * use them without a null check, so an overlay has to come from initWithView. Showing and hiding
 * share hideTask_, the id of a pending delayed hide (0 for none), and each new request cancels the
 * one still waiting.
 */
#include "kit/components/InfoOverlay.h"

#include <algorithm>

#include "kit/graphics/Font.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"

namespace kit {

InfoOverlay::InfoOverlay(const Rect& frame) : View(frame) { setBackgroundColor(Color::clear()); }

// Subviews need the overlay to be owned already, so they come after construction.
void InfoOverlay::build() {
  card_ = View::create();
  card_->setBackgroundColor(Color::white(0.1, 0.85));
  card_->layer().setCornerRadius(10);
  addSubview(card_);
  spinner_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
  spinner_->setColor(Color::whiteColor());
  card_->addSubview(spinner_);
  label_ = Label::create();
  label_->setFont(Font::boldSystemFont(16));
  label_->setTextColor(Color::whiteColor());
  label_->setTextAlignment(TextAlignment::Center);
  label_->setNumberOfLines(0);
  card_->addSubview(label_);
  setMode(InfoOverlayMode::Indeterminate);
}

Ref<InfoOverlay> InfoOverlay::initWithView(const Ref<View>& view) {
  auto overlay = std::make_shared<InfoOverlay>(view ? view->bounds() : Rect{});
  overlay->build();
  overlay->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  if (view) view->addSubview(overlay);
  return overlay;
}

void InfoOverlay::setMode(InfoOverlayMode mode) {
  mode_ = mode;
  const bool spins = mode == InfoOverlayMode::Indeterminate;
  spinner_->setHidden(!spins);
  if (spins) spinner_->startAnimating();
  else spinner_->stopAnimating();
  setNeedsLayout();
}

void InfoOverlay::layoutSubviews() {
  const Rect b = bounds();
  // The floor of 80 also keeps the upper bound of the clamp below from falling under its lower
  // one. A view 200 wide gives 160, one 100 wide gives 80.
  const double maxW = std::max(80.0, std::min(b.width() - 40, 280.0));
  const bool spins = mode_ == InfoOverlayMode::Indeterminate;
  Size text = label_->text().empty() ? Size{0, 0} : label_->sizeThatFits({maxW - 32, 0});
  const double w = std::clamp(text.width + 32, spins ? 80.0 : 60.0, maxW);
  // The spinner ends at 53 and the label starts at 56, so text 20 high makes a card of 100 with
  // the spinner and 44 without.
  const double h = (spins ? 56 : 0) + (text.height > 0 ? text.height + 24 : 24);
  card_->setFrame(Rect((b.width() - w) / 2, (b.height() - h) / 2, w, h));
  spinner_->setFrame(Rect((w - 37) / 2, 16, 37, 37));
  label_->setFrame(Rect(16, spins ? 56 : 12, w - 32, text.height));
}

void InfoOverlay::showAnimated(bool animated) {
  if (hideTask_) RunLoop::main().cancel(hideTask_);
  hideTask_ = 0;
  setNeedsLayout();
  if (!animated) {
    setAlpha(1);
    return;
  }
  setAlpha(0);
  View::animate(kFadeDuration, [this] { setAlpha(1); });
}

void InfoOverlay::hideAnimated(bool animated) {
  if (hideTask_) RunLoop::main().cancel(hideTask_);
  hideTask_ = 0;
  // The strong reference keeps the overlay alive through the fade, up to its removal.
  auto me = std::static_pointer_cast<InfoOverlay>(self());
  auto done = [me](bool) {
    if (me->removeOnHide_) me->removeFromSuperview();
  };
  if (!animated) {
    setAlpha(0);
    done(true);
    return;
  }
  View::animate(kFadeDuration, [me] { me->setAlpha(0); }, done);
}

void InfoOverlay::hideAnimatedAfterDelay(bool animated, double delay) {
  if (hideTask_) RunLoop::main().cancel(hideTask_);
  Weak<View> weak = self();
  // Held weakly, so a waiting hide does not prolong the overlay's life.
  hideTask_ = RunLoop::main().after(delay, [weak, animated] {
    if (auto me = std::static_pointer_cast<InfoOverlay>(weak.lock())) {
      // The task is already running, so its id is cleared before hideAnimated could try to cancel
      // it.
      me->hideTask_ = 0;
      me->hideAnimated(animated);
    }
  });
}

}  // namespace kit
