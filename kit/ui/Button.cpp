/*
 * Keeps titles, colours and images in maps keyed by control state and shows the values for the
 * current state through a label and an image view. Setters and state or tint changes lead to
 * refresh, which creates the subviews when first needed, copies the current values into them and
 * asks for layout. layoutSubviews then places image and title side by side, while draw paints just
 * the background image. Size queries use the same values and work before the label exists.
 */
#include "kit/ui/Button.h"

#include <algorithm>

#include "kit/ui/TextDrawing.h"

namespace kit {

Button::Button() : Button(Rect()) {}
Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
  // Written straight into the map, because a setter would run refresh while the object is still
  // being constructed.
  if (type_ == ButtonType::System) titleColors_[ControlStateNormal] = Color::rgba(0, 122.0 / 255, 1);
  else titleColors_[ControlStateNormal] = Color::whiteColor();
}

// Tries the exact state, then selected if that bit is set, then normal. Highlighted and selected
// together can thus use three entries in turn, while highlighted alone goes straight to normal.
// The result points into the map, so callers copy it before the map changes; null means that not
// even normal has a value.
template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  auto it = m.find(state);
  if (it != m.end()) return &it->second;
  // Highlighted-and-selected falls back to selected, then to normal.
  if (state & ControlStateSelected) {
    it = m.find(ControlStateSelected);
    if (it != m.end()) return &it->second;
  }
  it = m.find(ControlStateNormal);
  return it != m.end() ? &it->second : nullptr;
}

void Button::setTitle(const std::string& title, unsigned state) {
  titles_[state] = title;
  refresh();
}
void Button::setTitleColor(const Color& color, unsigned state) {
  titleColors_[state] = color;
  refresh();
}
void Button::setImage(Ref<Image> image, unsigned state) {
  // A null image removes the entry instead of storing null, which lookup would find and return in
  // place of the fallback.
  if (image) images_[state] = std::move(image);
  else images_.erase(state);
  refresh();
}
void Button::setBackgroundImage(Ref<Image> image, unsigned state) {
  if (image) backgrounds_[state] = std::move(image);
  else backgrounds_.erase(state);
  refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
  auto p = lookup(titles_, state);
  return p ? std::optional<std::string>(*p) : std::nullopt;
}
std::optional<Color> Button::titleColorForState(unsigned state) const {
  auto p = lookup(titleColors_, state);
  return p ? std::optional<Color>(*p) : std::nullopt;
}
Ref<Image> Button::imageForState(unsigned state) const {
  auto p = lookup(images_, state);
  return p ? *p : nullptr;
}
Ref<Image> Button::backgroundImageForState(unsigned state) const {
  auto p = lookup(backgrounds_, state);
  return p ? *p : nullptr;
}

std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }
Color Button::currentTitleColor() const {
  if (type_ == ButtonType::System && titleColors_.size() <= 1 && titleColors_.count(ControlStateNormal))
    return tintColor();
  return titleColorForState(state()).value_or(Color::whiteColor());
}
Ref<Image> Button::currentImage() const { return imageForState(state()); }
Ref<Image> Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

Ref<Label> Button::titleLabel() {
  if (!titleLabel_) {
    // The member is set before refresh is called; refresh would otherwise find no label and call
    // back here without end.
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    addSubview(titleLabel_);
    refresh();
  }
  return titleLabel_;
}

Ref<ImageView> Button::imageView() {
  if (!imageView_) {
    imageView_ = ImageView::create();
    imageView_->setContentMode(ContentMode::Center);
    // Index 0 keeps the image beneath the title and any other subviews.
    insertSubviewAtIndex(imageView_, 0);
    refresh();
  }
  return imageView_;
}

void Button::setContentEdgeInsets(const EdgeInsets& e) {
  contentInsets_ = e;
  setNeedsLayout();
}
void Button::setTitleEdgeInsets(const EdgeInsets& e) {
  titleInsets_ = e;
  setNeedsLayout();
}
void Button::setImageEdgeInsets(const EdgeInsets& e) {
  imageInsets_ = e;
  setNeedsLayout();
}

// Brings the subviews up to date with the current state. When a subview is missing, its getter
// creates it and calls refresh again, and that inner call does all the work, so the outer one
// returns at once. A button that never had a title or image gets no subviews from here.
void Button::refresh() {
  std::string title = currentTitle();
  if (!title.empty() && !titleLabel_) {
    titleLabel();
    return;
  }
  auto image = currentImage();
  if (image && !imageView_) {
    imageView();
    return;
  }
  if (titleLabel_) {
    titleLabel_->setText(title);
    Color c = currentTitleColor();
    if (type_ == ButtonType::System && isHighlighted()) c = c.withAlpha(c.a * 0.2);
    // Comes after the highlight dimming so that the disabled grey wins when both apply.
    if (!isEnabled() && type_ == ButtonType::System) c = Color::white(0.5, 0.8);
    titleLabel_->setTextColor(c);
    titleLabel_->setHidden(title.empty());
  }
  if (imageView_) {
    Ref<Image> shown = image;
    // Only images in automatic mode become templates; one with an explicit rendering mode keeps
    // it, so a full-colour icon can stay as it is.
    if (shown && type_ == ButtonType::System && renderingModeOf(shown) == ImageRenderingMode::Automatic)
      shown = imageWithRenderingMode(shown, ImageRenderingMode::AlwaysTemplate);
    imageView_->setImage(shown);
    imageView_->setHidden(!shown);
    imageView_->setTintColor(tintColor());
    double alpha = 1;
    // While highlighted, a system button's image drops to 0.2 opacity and a custom one's to 0.7;
    // otherwise it returns to 1.
    if (isHighlighted() && adjustsImageWhenHighlighted_) alpha = type_ == ButtonType::System ? 0.2 : 0.7;
    imageView_->setAlpha(alpha);
  }
  // A new title or image can change the sizes that layoutSubviews works from, and the background
  // may differ for the new state.
  setNeedsLayout();
  setNeedsDisplay();
}

void Button::stateDidChange() { refresh(); }
void Button::tintColorDidChange() { refresh(); }

// Places the image and then the title as one group. With content 100 wide, an image of 20 and a
// title of 50, the group is 70 wide, starts at 15 when centred, and the title starts at 35. The
// edge insets are applied last and move or shrink each frame without affecting the other.
void Button::layoutSubviews() {
  Rect content = bounds().inset(contentInsets_);
  Size imgSize = imageView_ && imageView_->image() ? imageView_->image()->size() : Size{};
  Size titleSize{};
  if (titleLabel_ && !titleLabel_->text().empty()) {
    titleSize = titleLabel_->sizeThatFits({0, 0});
    // The image keeps its width and the title gives way: content 60 wide with an image of 20
    // leaves a 50 wide title 40. The max keeps the width from going negative when the image alone
    // is too wide.
    titleSize.width = std::min(titleSize.width, std::max(0.0, content.width() - imgSize.width));
  }
  double total = imgSize.width + titleSize.width;
  double x = content.x() + (content.width() - total) / 2;
  switch (contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::Left: x = content.x(); break;
    case ControlContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    default: break;
  }
  auto yFor = [&](double h) {
    switch (contentVerticalAlignment()) {
      case ControlContentVerticalAlignment::Top: return content.y();
      case ControlContentVerticalAlignment::Bottom: return content.maxY() - h;
      default: return content.y() + (content.height() - h) / 2;
    }
  };
  // Fill stretches the image only when there is no title; with a title the group is centred, as
  // the default case above leaves it.
  bool fill = contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill;
  if (imageView_) {
    Rect r = fill && titleSize.width == 0 ? content : Rect(x, yFor(imgSize.height), imgSize.width, imgSize.height);
    imageView_->setFrame(r.inset(imageInsets_));
    if (fill && titleSize.width == 0) imageView_->setContentMode(ContentMode::ScaleToFill);
  }
  if (titleLabel_) {
    Rect r(x + imgSize.width, yFor(titleSize.height), titleSize.width, titleSize.height);
    titleLabel_->setFrame(r.inset(titleInsets_));
  }
}

void Button::draw(GraphicsContext& ctx, const Rect&) {
  auto bg = currentBackgroundImage();
  if (!bg) return;
  if (renderingModeOf(bg) == ImageRenderingMode::AlwaysTemplate) {
    // A template background serves as a mask filled with the tint colour. Saving and restoring the
    // state keeps the clip and fill colour from affecting later drawing.
    ctx.saveGState();
    ctx.clipToMask(bounds(), *bg);
    ctx.setFillColor(tintColor());
    ctx.fillRect(bounds());
    ctx.restoreGState();
  } else {
    ctx.drawImage(*bg, bounds());
  }
}

Size Button::sizeThatFits(Size) const {
  Size t{};
  std::string title = currentTitle();
  if (!title.empty()) {
    uitext::Style st;
    // The same 15 point font that titleLabel() sets, so the size agrees before and after the label
    // is made.
    st.font = titleLabel_ ? titleLabel_->font() : Font::systemFont(15);
    t = uitext::measure(title, st, 0);
  }
  auto img = currentImage();
  Size i = img ? img->size() : Size{};
  // Widths add up and the taller height counts: a 50 by 18 title, a 20 by 24 image and content
  // insets of 10 on each side give 90 by 44. Title and image insets are not counted, and the
  // proposed size is ignored.
  return {t.width + i.width + contentInsets_.left + contentInsets_.right,
          std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({}); }

}  // namespace kit
