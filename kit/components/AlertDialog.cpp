/*
 * Shows a modal card with an icon, texts and buttons over a host view and takes it away again.
 * show stores the texts, appends the close entry, builds fresh views from entries_, joins the host
 * and animates in; layoutSubviews then sizes the card to its content. Taps, pressButton and
 * pressCloseButton all end in press, which hides the dialog before it runs the action. showing_
 * keeps show, hide and press from acting out of turn, and a shared list of weak references records
 * which dialogs are up. Buttons, appearance and close action have to be set before show, since
 * build reads them once per showing.
 */
#include "kit/components/AlertDialog.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ShapeLayer.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// Weak references, so the list never keeps a dialog alive. show appends and hide removes, which
// leaves the entries in the order of showing; entries of destroyed dialogs stay until the next
// show or hide drops them, so readers must lock each one.
std::vector<Weak<AlertDialog>>& shownDialogs() {
  static std::vector<Weak<AlertDialog>> dialogs;
  return dialogs;
}

// The glyph inside the circular icon, drawn in a 56-point square.
Path glyphForStyle(AlertDialogStyle style) {
  // The path is only stroked (build clears the fill), so open lines are enough.
  Path p;
  switch (style) {
    case AlertDialogStyle::Success:
      p.moveTo({16, 29});
      p.lineTo({25, 38});
      p.lineTo({41, 20});
      break;
    case AlertDialogStyle::Error:
      p.moveTo({19, 19});
      p.lineTo({37, 37});
      p.moveTo({37, 19});
      p.lineTo({19, 37});
      break;
    case AlertDialogStyle::Question:
      p.moveTo({21, 22});
      p.curveTo({21, 12}, {35, 12}, {35, 22});
      p.curveTo({35, 28}, {28, 28}, {28, 34});
      // A segment one point long: with the 4-point round-capped stroke set in build it comes out
      // as a dot. Info, Notice and Warning draw their dots the same way.
      p.moveTo({28, 40});
      p.lineTo({28, 41});
      break;
    case AlertDialogStyle::Info:
      p.moveTo({28, 16});
      p.lineTo({28, 17});
      p.moveTo({28, 24});
      p.lineTo({28, 40});
      break;
    case AlertDialogStyle::Edit:
      p.moveTo({18, 38});
      p.lineTo({36, 20});
      p.moveTo({18, 40});
      p.lineTo({38, 40});
      break;
    case AlertDialogStyle::Wait:
      p.addArc({28, 28}, 11, 0, 4.7, false);
      break;
    case AlertDialogStyle::Notice:
    case AlertDialogStyle::Warning:
      p.moveTo({28, 16});
      p.lineTo({28, 32});
      p.moveTo({28, 39});
      p.lineTo({28, 40});
      break;
    case AlertDialogStyle::Custom:
      // An empty path: the icon then shows just the custom image, if there is one.
      break;
  }
  return p;
}

}  // namespace

AlertDialog::AlertDialog() : View(Rect{}) {}

Color AlertDialog::colorForStyle(AlertDialogStyle style) {
  switch (style) {
    case AlertDialogStyle::Success:
      return Color::fromRGB24(0x22B573);
    case AlertDialogStyle::Error:
      return Color::fromRGB24(0xC1272D);
    case AlertDialogStyle::Notice:
      return Color::fromRGB24(0x727375);
    case AlertDialogStyle::Warning:
      return Color::fromRGB24(0xFFD110);
    case AlertDialogStyle::Info:
      return Color::fromRGB24(0x2866BF);
    case AlertDialogStyle::Edit:
      return Color::fromRGB24(0xA429FF);
    case AlertDialogStyle::Wait:
      return Color::fromRGB24(0xD62DA5);
    case AlertDialogStyle::Question:
      return Color::fromRGB24(0x727375);
    case AlertDialogStyle::Custom:
      break;
  }
  // Reached by Custom, which has no fixed colour; tintColor answers for Custom itself and does not
  // come here.
  return Color::fromRGB24(0x2866BF);
}

Color AlertDialog::tintColor() const { return style_ == AlertDialogStyle::Custom ? customColor_ : colorForStyle(style_); }

namespace {
// Relative luminance of an sRGB colour (0 black to 1 white).
double luminance(const Color& c) {
  // Undoes the sRGB transfer curve, since luminance adds up linear light: 0.5 becomes about 0.21.
  // The clamp keeps out-of-range components from pushing the result outside 0 to 1.
  auto channel = [](double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so white gives exactly the top of the range.
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
}  // namespace

double AlertDialog::contrastRatio(const Color& a, const Color& b) {
  const double la = luminance(a), lb = luminance(b);
  // Lighter over darker, so the order of the arguments does not matter. The 0.05 keeps the divisor
  // above zero: white on black is 1.05 / 0.05 = 21, equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color AlertDialog::textColorOn(const Color& background) {
  const Color white = Color::whiteColor(), black = Color::black();
  // A tie goes to white. The warning yellow has a luminance of about 0.67, so white reaches 1.05 /
  // 0.72 = 1.5 and black 0.72 / 0.05 = 14.4: black wins.
  return contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
}

void AlertDialog::addButton(const std::string& title, std::function<void()> action) {
  // Call this before show: the button view stays null until build makes it, and hide finds the
  // close entry by its being last.
  entries_.push_back({title, std::move(action), nullptr, false});
}

std::vector<std::string> AlertDialog::buttonTitles() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.title);
  return out;
}

Ref<Button> AlertDialog::buttonTitled(const std::string& title) const {
  // With duplicate titles the first one added wins. The result is also null for an entry that has
  // not been through build yet.
  for (const auto& e : entries_)
    if (e.title == title) return e.button;
  return nullptr;
}

bool AlertDialog::show(AlertDialogStyle style, const std::string& title, const std::string& subtitle,
                       const std::string& closeButtonTitle, const Ref<View>& inView) {
  // A call while the dialog is up changes nothing, neither texts nor style.
  if (showing_) return false;
  Ref<View> host = inView;
  if (!host) host = Application::shared().keyWindow();
  // The host is settled before any state changes, so a failed show leaves no stray close entry
  // behind.
  if (!host) return false;
  // A dialog shown again while its last hiding still plays.
  setAlpha(1);
  // hide switched touches off, and its completion handler leaves a dialog that is showing again
  // alone, so both settings are restored here.
  setUserInteractionEnabled(true);
  style_ = style;
  title_ = title;
  subtitle_ = subtitle;
  closeTitle_ = closeButtonTitle;
  // Appended after the added buttons and before build, so it gets a button at the bottom. The
  // action is copied: a setCloseAction during the showing takes effect at the next one. An empty
  // title means no close button.
  if (!closeTitle_.empty()) entries_.push_back({closeTitle_, closeAction_, nullptr, true});
  build();
  setFrame(host->bounds());
  setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // self() hands the host a shared reference, so the dialog has to be owned by a Ref, as create()
  // makes it.
  host->addSubview(self());
  showing_ = true;
  auto& shown = shownDialogs();
  shown.erase(std::remove_if(shown.begin(), shown.end(), [](const Weak<AlertDialog>& w) { return w.expired(); }),
              shown.end());
  // No duplicate can arise: show returns early while showing, and hide has removed the entry of
  // the last showing.
  shown.push_back(std::static_pointer_cast<AlertDialog>(self()));
  setNeedsLayout();
  // Comes last because the slide distances are taken from the bounds set above.
  animateIn();
  return true;
}

bool AlertDialog::showCustom(const Ref<Image>& image, const Color& color, const std::string& title,
                             const std::string& subtitle, const std::string& closeButtonTitle, const Ref<View>& inView) {
  // Repeats the check in show so that a refused call cannot overwrite the image and colour of the
  // dialog on screen.
  if (showing_) return false;
  customImage_ = image;
  customColor_ = color;
  return show(AlertDialogStyle::Custom, title, subtitle, closeButtonTitle, inView);
}

void AlertDialog::animateIn() {
  if (showAnimation_ == AlertDialogShowAnimation::SimplyAppear || !card_) return;
  // The card needs its final bounds and centre before it gets a transform; the animation then only
  // has to bring the transform back to identity.
  layoutIfNeeded();
  const Rect b = bounds();
  AffineTransform start = AffineTransform::identity();
  switch (showAnimation_) {
    // A slide starts one full dialog height or width away, so the card begins outside the dialog's
    // bounds.
    case AlertDialogShowAnimation::SlideInFromBottom: start = AffineTransform::translation(0, b.height()); break;
    case AlertDialogShowAnimation::SlideInFromTop: start = AffineTransform::translation(0, -b.height()); break;
    case AlertDialogShowAnimation::SlideInFromLeft: start = AffineTransform::translation(-b.width(), 0); break;
    case AlertDialogShowAnimation::SlideInFromRight: start = AffineTransform::translation(b.width(), 0); break;
    case AlertDialogShowAnimation::SlideInFromCenter: start = AffineTransform::scale(0.1, 0.1); break;
    case AlertDialogShowAnimation::SlideInToCenter: start = AffineTransform::scale(1.6, 1.6); break;
    // FadeIn keeps the identity transform, so only the alpha changes.
    default: break;
  }
  auto card = card_;
  auto icon = icon_;
  auto me = self();
  // The start state is set outside the animation block and the end state inside it. The icon is a
  // sibling of the card, not its child, and needs the same transform to move along.
  card->setTransform(start);
  if (icon) icon->setTransform(start);
  me->setAlpha(0);
  View::animate(kAnimationDuration, [me, card, icon] {
    me->setAlpha(1);
    card->setTransform(AffineTransform::identity());
    if (icon) icon->setTransform(AffineTransform::identity());
  });
}

void AlertDialog::build() {
  // Loops over a copy, because removing a view changes the list of subviews. Views from an earlier
  // showing go here, so a dialog can be shown again with other texts or style.
  for (auto& v : std::vector<Ref<View>>(subviews())) v->removeFromSuperview();
  setBackgroundColor(Color::white(0, 0.6));
  const Color tint = tintColor();

  card_ = View::create();
  card_->setBackgroundColor(Color::whiteColor());
  card_->layer().setCornerRadius(6);
  addSubview(card_);

  titleLabel_ = Label::create();
  titleLabel_->setText(title_);
  titleLabel_->setFont(Font::boldSystemFont(20));
  titleLabel_->setTextColor(Color::fromRGB24(0x4D4D4D));
  titleLabel_->setTextAlignment(TextAlignment::Center);
  titleLabel_->setNumberOfLines(1);
  // A long title shrinks to stay on its one line, down to 0.6 of 20 points, that is 12.
  titleLabel_->setAdjustsFontSizeToFitWidth(true);
  titleLabel_->setMinimumScaleFactor(0.6);
  card_->addSubview(titleLabel_);

  subtitleLabel_ = Label::create();
  subtitleLabel_->setText(subtitle_);
  subtitleLabel_->setFont(Font::systemFont(14));
  subtitleLabel_->setTextColor(Color::fromRGB24(0x4D4D4D));
  subtitleLabel_->setTextAlignment(TextAlignment::Center);
  subtitleLabel_->setNumberOfLines(0);
  subtitleLabel_->setLineBreakMode(LineBreakMode::WordWrapping);
  card_->addSubview(subtitleLabel_);

  // The dialog owns its buttons, so a strong reference in their handlers would form a cycle and
  // the dialog would never be freed.
  Weak<AlertDialog> weak = std::static_pointer_cast<AlertDialog>(self());
  for (size_t i = 0; i < entries_.size(); ++i) {
    auto b = Button::create(ButtonType::Custom);
    b->setTitle(entries_[i].title);
    // The style colours stay; the title takes whichever of white and black reads on them
    // (white on the warning yellow would be barely legible).
    const Color text = textColorOn(tint);
    b->setTitleColor(text);
    b->titleLabel()->setFont(Font::boldSystemFont(15));
    b->setBackgroundColor(tint);
    b->layer().setCornerRadius(4);
    // The handler keeps the index rather than the entry, because entries_ may reallocate. press
    // checks the index again.
    b->addTarget(
        this,
        [weak, i](Control&) {
          if (auto d = weak.lock()) d->press(i);
        },
        ControlEventTouchUpInside);
    entries_[i].button = b;
    card_->addSubview(b);
  }

  // Cleared first, or a dialog once shown with an icon would still reserve room for it in
  // layoutSubviews after the icon was turned off.
  icon_.reset();
  if (showIcon_) {
    icon_ = View::create(Rect(0, 0, kIconDiameter, kIconDiameter));
    icon_->setBackgroundColor(tint);
    icon_->layer().setCornerRadius(kIconDiameter / 2);
    icon_->layer().setBorderWidth(3);
    icon_->layer().setBorderColor(Color::whiteColor());
    auto glyph = ShapeLayer::create();
    glyph->setFrame(Rect(0, 0, kIconDiameter, kIconDiameter));
    glyph->setPath(glyphForStyle(style_));
    // Without this the open glyph lines could be filled as closed shapes.
    glyph->setFillColor(std::nullopt);
    glyph->setStrokeColor(iconTint_.value_or(Color::whiteColor()));
    glyph->setLineWidth(4);
    glyph->setLineCap(LineCap::Round);
    glyph->setLineJoin(LineJoin::Round);
    icon_->layer().addSublayer(glyph);
    if (style_ == AlertDialogStyle::Custom && customImage_) {
      // A 12-point margin leaves a 32-point square, whose corners lie about 23 points from the
      // centre and so inside the circle's radius of 28.
      auto picture = ImageView::create(Rect(12, 12, kIconDiameter - 24, kIconDiameter - 24));
      picture->setImage(customImage_);
      picture->setContentMode(ContentMode::ScaleAspectFit);
      picture->setBackgroundColor(std::nullopt);
      icon_->addSubview(picture);
    }
    // Added after the card so that it is drawn over the card's top edge.
    addSubview(icon_);
  }
}

void AlertDialog::layoutSubviews() {
  // Layout can run before the first build, when there are no views to place.
  if (!card_) return;
  const double pad = 12;
  const double inner = kCardWidth - 2 * pad;
  // The icon is centred on the card's top edge, so its lower half (28 points) covers the card; 8
  // more keep the title clear of it.
  double y = icon_ ? kIconDiameter / 2 + 8 : 18;
  titleLabel_->setFrame(Rect(pad, y, inner, 26));
  y += 26 + 6;
  Size sub = subtitleLabel_->sizeThatFits(Size{inner, 1000});
  // Rounded up so that a fraction of a point cannot cut off the last line. An empty subtitle takes
  // no height, though the gap after it stays.
  double subH = subtitle_.empty() ? 0 : std::ceil(sub.height);
  subtitleLabel_->setFrame(Rect(pad, y, inner, subH));
  y += subH + 14;
  for (auto& e : entries_) {
    if (!e.button) continue;
    e.button->setFrame(Rect(pad, y, inner, kButtonHeight));
    y += kButtonHeight + 8;
  }
  // y is now the card's height. With an icon, no subtitle and one button: 36 + 32 + 14 + 52 + 4 =
  // 138.
  y += 4;
  const Rect b = bounds();
  // Rounded so that the card's edges fall on whole points.
  const double x0 = std::round((b.width() - kCardWidth) / 2);
  const double y0 = std::round((b.height() - y) / 2);
  // By bounds and centre: the card may be under an animation's transform.
  card_->setBounds(Rect(0, 0, kCardWidth, y));
  card_->setCenter({x0 + kCardWidth / 2, y0 + y / 2});
  if (icon_) icon_->setCenter({x0 + kCardWidth / 2, y0});
}

void AlertDialog::hide() {
  if (!showing_) return;
  // Cleared before anything else, so a second hide or a late tap does nothing while the animation
  // plays.
  showing_ = false;
  auto& shown = shownDialogs();
  shown.erase(std::remove_if(shown.begin(), shown.end(),
                             [this](const Weak<AlertDialog>& w) {
                               // Drops this dialog and, on the way, those that no longer exist.
                               auto d = w.lock();
                               return !d || d.get() == this;
                             }),
              shown.end());
  // The close button was added for this showing only.
  if (!entries_.empty() && entries_.back().close) entries_.pop_back();
  auto keep = self();  // removing from the window may drop the last reference
  if (hideAnimation_ == AlertDialogHideAnimation::SimplyDisappear || !card_ || !superview()) {
    removeFromSuperview();
    return;
  }
  // Gone for the user at once (it takes no touch), off the screen once it has played.
  setUserInteractionEnabled(false);
  const Rect b = bounds();
  AffineTransform end = AffineTransform::identity();
  switch (hideAnimation_) {
    case AlertDialogHideAnimation::SlideOutToBottom: end = AffineTransform::translation(0, b.height()); break;
    case AlertDialogHideAnimation::SlideOutToTop: end = AffineTransform::translation(0, -b.height()); break;
    case AlertDialogHideAnimation::SlideOutToLeft: end = AffineTransform::translation(-b.width(), 0); break;
    case AlertDialogHideAnimation::SlideOutToRight: end = AffineTransform::translation(b.width(), 0); break;
    case AlertDialogHideAnimation::SlideOutToCenter: end = AffineTransform::scale(0.1, 0.1); break;
    case AlertDialogHideAnimation::SlideOutFromCenter: end = AffineTransform::scale(1.6, 1.6); break;
    default: break;
  }
  // Held by value: if the dialog is shown again during the animation, build replaces card_ and
  // icon_, and this animation must go on with the old views.
  auto card = card_;
  auto icon = icon_;
  View::animate(
      kAnimationDuration,
      [keep, card, icon, end] {
        keep->setAlpha(0);
        card->setTransform(end);
        if (icon) icon->setTransform(end);
      },
      [keep](bool) {
        // Shown again meanwhile: it stays.
        if (std::static_pointer_cast<AlertDialog>(keep)->isShowing()) return;
        keep->removeFromSuperview();
        // Puts back what the hiding changed, so the view is ready for its next use.
        keep->setAlpha(1);
        keep->setUserInteractionEnabled(true);
      });
}

void AlertDialog::press(size_t index) {
  if (!showing_ || index >= entries_.size()) return;
  // Copied before hide, which removes the close entry and its action with it.
  auto action = entries_[index].action;
  auto keep = self();
  // Hiding first lets the action show this same dialog again; the other way round, show would
  // refuse and hide would close the new showing.
  hide();
  if (action) action();
}

bool AlertDialog::pressButton(const std::string& title) {
  if (!showing_) return false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].title == title) {
      press(i);
      return true;
    }
  }
  return false;
}

bool AlertDialog::pressCloseButton() {
  // The check for an empty list comes before back(), and also makes the size() - 1 below valid.
  if (!showing_ || entries_.empty() || !entries_.back().close) return false;
  press(entries_.size() - 1);
  return true;
}

bool AlertDialog::cancelOperation() {
  if (!showing_) return false;
  pressCloseButton();
  return true;
}

std::vector<Ref<AlertDialog>> AlertDialog::visibleDialogs() {
  std::vector<Ref<AlertDialog>> out;
  for (const auto& w : shownDialogs())
    if (auto d = w.lock()) out.push_back(d);
  return out;
}

}  // namespace kit
