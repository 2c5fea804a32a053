/*
 * Runs a round button whose icon buttons rest hidden at its centre and fly out onto an arc.
 * loadButtonsWithIcons builds the icons and works out the radius; open and close then animate them
 * between the centre and openCenterOfIcon. The flag open_ changes at once, ahead of the
 * animations, and layout, hit testing and the completion blocks all go by it.
 */
#include "kit/components/PopOutMenu.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/ImageRendering.h"

namespace kit {

namespace {

constexpr double kTwoPi = 2 * M_PI;
// Neighbouring icons keep this much of their side free between them.
constexpr double kIconGap = 0.18;

// A null icon passes through untouched, so an entry without an image still gets a button.
Ref<Image> tinted(const Ref<Image>& icon, bool tint) {
  return icon && tint ? imageWithRenderingMode(icon, ImageRenderingMode::AlwaysTemplate) : icon;
}

}  // namespace

PopOutMenu::PopOutMenu(const Rect& frame) : Button(frame, ButtonType::Custom) {
  setClipsToBounds(false);
  refreshCenterLook();
  addTarget(
      this,
      [this](Control&) { toggle(); }, ControlEventTouchUpInside);
}

void PopOutMenu::setCenterButtonSize(Size size) {
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  if (!(size.width > 0) || !(size.height > 0)) return;
  const Point c = center();
  setBounds(Rect({0, 0}, size));
  setCenter(c);
  refreshCenterLook();
  layoutRing();
}

void PopOutMenu::setCenterIconType(int type) {
  centerIconType_ = type;
  refreshCenterLook();
}

void PopOutMenu::setMainColor(const Color& color) {
  mainColor_ = color;
  refreshCenterLook();
  for (auto& item : items_) item->setBackgroundColor(mainColor_);
}

void PopOutMenu::setCenterIcon(Ref<Image> icon) {
  centerIcon_ = std::move(icon);
  refreshCenterLook();
}

void PopOutMenu::refreshCenterLook() {
  setBackgroundColor(mainColor_);
  layer().setCornerRadius(std::min(bounds().width(), bounds().height()) / 2);
  const bool tint = centerIconType_ != 0;
  setImage(tinted(centerIcon_, tint));
  if (tint) setTintColor(Color::whiteColor());
  layer().setBorderWidth(centerIconType_ == 2 ? 1.5 : 0);
  layer().setBorderColor(Color::white(1, 0.6));
}

void PopOutMenu::loadButtonsWithIcons(const std::vector<Ref<Image>>& icons, double startAngle, double layoutAngle) {
  // Closing first takes the open offset back off the menu before the old icons go.
  if (open_) close();
  for (auto& item : items_) item->removeFromSuperview();
  items_.clear();
  startAngle_ = startAngle;
  // An angle that is NaN or infinite counts as a full circle.
  layoutAngle_ = std::isfinite(layoutAngle) ? std::clamp(layoutAngle, 0.0, kTwoPi) : kTwoPi;
  for (size_t i = 0; i < icons.size(); ++i) {
    auto item = Button::create(ButtonType::Custom, Rect(0, 0, kIconButtonSide, kIconButtonSide));
    item->setBackgroundColor(mainColor_);
    item->layer().setCornerRadius(kIconButtonSide / 2);
    item->layer().setShadowOffset({0, 1});
    item->layer().setShadowRadius(2);
    item->layer().setShadowOpacity(0.4);
    item->setImage(tinted(icons[i], true));
    item->setTintColor(Color::whiteColor());
    item->setHidden(true);
    item->addTarget(
        this, [this, i](Control&) { pressed(i); }, ControlEventTouchUpInside);
    addSubview(item);
    items_.push_back(item);
  }
  // The radius that keeps neighbouring icons apart along the arc.
  const size_t n = items_.size();
  // On a full circle the last icon must not land on the first, so n icons make n steps; an open
  // arc has icons at both ends and n - 1 steps. Four icons stand 90 degrees apart on a full circle
  // and 60 degrees apart on a half one.
  const bool fullCircle = layoutAngle_ >= kTwoPi - 1e-6;
  const double steps = n <= 1 ? 1 : double(fullCircle ? n : n - 1);
  const double step = layoutAngle_ > 0 ? layoutAngle_ / steps : kTwoPi;
  const double apart = kIconButtonSide * (1 + kIconGap);
  // Two centres one step apart on the ring lie 2 * r * sin(step / 2) from each other, and this
  // solves for r. With 34 * 1.18 = 40.12 between centres and steps of 90 degrees, r is about 28.4.
  // Steps of half a turn or more leave the radius to the bound below.
  const double fromStep = step < M_PI ? apart / (2 * std::sin(step / 2)) : 0;
  // The second bound clears the centre button: one 60 wide needs at least 30 + 25.5 = 55.5, which
  // wins over the 28.4 above.
  radius_ = std::max({fromStep, std::max(bounds().width(), bounds().height()) / 2 + kIconButtonSide * 0.75});
  layoutRing();
}

Point PopOutMenu::openCenterOfIcon(size_t index) const {
  const size_t n = items_.size();
  if (index >= n) return bounds().center();
  const bool fullCircle = layoutAngle_ >= kTwoPi - 1e-6;
  const double steps = n <= 1 ? 1 : double(fullCircle ? n : n - 1);
  const double angle = startAngle_ + layoutAngle_ * double(index) / steps;
  const Point c = bounds().center();
  // Since y grows downwards, minus cosine puts angle 0 at the top, and a quarter turn lies to the
  // right.
  return {c.x + radius_ * std::sin(angle), c.y - radius_ * std::cos(angle)};
}

void PopOutMenu::layoutRing() {
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->setCenter(open_ ? openCenterOfIcon(i) : bounds().center());
}

Ref<Button> PopOutMenu::iconButtonAtIndex(size_t index) const {
  return index < items_.size() ? items_[index] : nullptr;
}

void PopOutMenu::toggle() {
  if (open_) close();
  else open();
}

void PopOutMenu::open() {
  if (open_) return;
  open_ = true;
  // close subtracts offset_ again, so the menu returns to its place only if the offset stays the
  // same while it is open.
  setCenter({center().x + offset_.x, center().y + offset_.y});
  const Point home = bounds().center();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto item = items_[i];
    // Stops a closing animation that may still be pulling the icon inwards.
    item->removeAllAnimations();
    item->setCenter(home);
    item->setTransform(AffineTransform::scale(0.2, 0.2));
    item->setHidden(false);
    const Point target = openCenterOfIcon(i);
    // With the stagger on, the icon at index 5 starts after 0.1 s and arrives at 0.3 s.
    View::animate(kPopOutDuration, oneByOne_ ? kPopOutStagger * double(i) : 0, AnimationOptionCurveEaseOut,
                  [item, target] {
                    item->setCenter(target);
                    item->setTransform(AffineTransform::identity());
                  });
  }
  if (opened_) opened_(true);
}

void PopOutMenu::close() {
  if (!open_) return;
  open_ = false;
  setCenter({center().x - offset_.x, center().y - offset_.y});
  const Point home = bounds().center();
  // Weak references let the menu or an icon go away before the completion runs.
  Weak<View> weak = self();
  for (auto& item : items_) {
    item->removeAllAnimations();
    Weak<Button> weakItem = item;
    View::animate(
        kCloseDuration, [item, home] { item->setCenter(home); },
        [weak, weakItem](bool) {
          auto menu = std::static_pointer_cast<PopOutMenu>(weak.lock());
          auto b = weakItem.lock();
          // Reopened meanwhile: the item stays out.
          if (menu && b && !menu->open_) b->setHidden(true);
        });
  }
  if (opened_) opened_(false);
}

void PopOutMenu::pressed(size_t index) {
  // Icons stay visible while they fly back, so a tap on one during the close is dropped here.
  if (!open_) return;
  close();
  if (clicked_) clicked_(int64_t(index));
}

// Open icons lie beyond the button's own bounds, so their frames are tested too; without this,
// taps on them would miss the menu.
bool PopOutMenu::pointInside(Point p, const Event* event) const {
  if (Button::pointInside(p, event)) return true;
  if (!open_) return false;
  for (auto& item : items_)
    if (!item->isHidden() && item->frame().contains(p)) return true;
  return false;
}

}  // namespace kit
