#include "kit/ui/NavigationBar.h"

namespace kit {

Ref<Label> NavigationBar::titleLabel() {
  if (!title_) {
    title_ = Label::create();
    title_->setTextAlignment(TextAlignment::Center);
    title_->setFont(Font::boldSystemFont(17));
    addSubview(title_);
  }
  return title_;
}

void NavigationBar::setTitle(const std::string& t) {
  titleLabel()->setText(t);
  setNeedsLayout();
}
std::string NavigationBar::title() const { return title_ ? title_->text() : std::string(); }
void NavigationBar::setBarTintColor(std::optional<Color> c) {
  barTint_ = c;
  setNeedsDisplay();
}
void NavigationBar::setBackgroundImage(Ref<Image> image) {
  background_ = std::move(image);
  setNeedsDisplay();
}
void NavigationBar::setTitleTextColor(const Color& c) { titleLabel()->setTextColor(c); }

void NavigationBar::layoutSubviews() {
  if (!title_) return;
  Rect b = bounds();
  double h = std::min(kHeight, b.height());
  title_->setFrame(Rect(b.x() + 60, b.maxY() - h, std::max(0.0, b.width() - 120), h));
}

void NavigationBar::draw(GraphicsContext& ctx, const Rect&) {
  if (background_) {
    ctx.drawImage(*background_, bounds());
  } else {
    ctx.setFillColor(barTint_.value_or(Color::white(0.97, translucent_ ? 0.94 : 1)));
    ctx.fillRect(bounds());
  }
}

}  // namespace kit
