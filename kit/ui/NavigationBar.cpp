/*
 * Builds a bar whose title label is made on first use and whose buttons are made anew at each
 * setButtons() call. Item buttons pass taps to their BarButtonItem, while the back button runs the
 * stored back action. layoutSubviews() places the buttons first, moving a running edge inward from
 * either side, and the title gets what is left between equal margins. draw() paints only the
 * background, an image if set, else a colour.
 */
#include "kit/ui/NavigationBar.h"

#include <algorithm>

#include "kit/graphics/Font.h"

namespace kit {

namespace {

constexpr double kSideMargin = 8;
constexpr double kChevronWidth = 14;

// The back button: a chevron before the title, both in the tint colour.
class BackButton : public Button {
 public:
  BackButton() : Button(Rect(), ButtonType::System) {
    setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
    // The inset of 14 + 4 = 18 keeps the title clear of the chevron, whose points lie 2 to 10 from
    // the left edge.
    setContentEdgeInsets({0, kChevronWidth + 4, 0, 0});
    setOpaque(false);
    setBackgroundColor(std::nullopt);
  }
  void draw(GraphicsContext& ctx, const Rect&) override {
    const Rect b = bounds();
    Color c = tintColor();
    if (isHighlighted()) c = c.withAlpha(c.a * 0.2);
    ctx.saveGState();
    ctx.setStrokeColor(c);
    ctx.setLineWidth(2.5);
    ctx.setLineCap(LineCap::Round);
    ctx.setLineJoin(LineJoin::Round);
    ctx.beginPath();
    ctx.moveTo({b.minX() + 10, b.midY() - 9});
    ctx.addLineTo({b.minX() + 2, b.midY()});
    ctx.addLineTo({b.minX() + 10, b.midY() + 9});
    ctx.strokePath();
    ctx.restoreGState();
  }
};

}  // namespace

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

Ref<Button> NavigationBar::buttonFor(const Ref<BarButtonItem>& item) {
  if (!item) return nullptr;
  auto b = Button::create(ButtonType::System);
  b->setBackgroundColor(std::nullopt);
  b->setOpaque(false);
  if (item->image()) b->setImage(item->image());
  if (!item->title().empty()) b->setTitle(item->title());
  b->titleLabel()->setFont(item->style() == BarButtonItemStyle::Done ? Font::boldSystemFont(17)
                                                                      : Font::systemFont(17));
  b->setEnabled(item->isEnabled());
  Weak<BarButtonItem> weak = item;
  b->addTarget(
      [weak](Control&) {
        if (auto i = weak.lock()) i->trigger();
      },
      ControlEventTouchUpInside);
  addSubview(b);
  return b;
}

void NavigationBar::setButtons(const std::optional<std::string>& backTitle, Ref<BarButtonItem> left,
                               Ref<BarButtonItem> right, bool supplementBack) {
  // Old buttons leave the view tree before their references are dropped, or they would stay on the
  // bar beside the new ones.
  for (auto* b : {&back_, &left_, &right_}) {
    if (*b) (*b)->removeFromSuperview();
    b->reset();
  }
  if (backTitle && (!left || supplementBack)) {
    auto back = std::make_shared<BackButton>();
    back->setTitle(*backTitle);
    back->titleLabel()->setFont(Font::systemFont(17));
    // The bar owns this button, so a strong capture would form a cycle. The action is read at tap
    // time, so setBackAction() may come before or after.
    Weak<View> weakBar = self();
    back->addTarget(
        [weakBar](Control&) {
          auto bar = std::static_pointer_cast<NavigationBar>(weakBar.lock());
          if (bar && bar->backAction_) bar->backAction_();
        },
        ControlEventTouchUpInside);
    addSubview(back);
    back_ = back;
  }
  left_ = buttonFor(left);
  right_ = buttonFor(right);
  setNeedsLayout();
}

void NavigationBar::tintColorDidChange() {
  for (auto& b : {back_, left_, right_})
    if (b) b->tintColorDidChange();
}

void NavigationBar::layoutSubviews() {
  Rect b = bounds();
  const double h = std::min(kHeight, b.height());
  // A bar taller than kHeight keeps its controls at the bottom: with a height of 64, h is 44 and y
  // is 20 below the top.
  const double y = b.maxY() - h;
  double leftEdge = b.x() + kSideMargin, rightEdge = b.maxX() - kSideMargin;
  auto fit = [&](const Ref<Button>& btn, bool fromLeft) {
    if (!btn) return;
    // At least 44 wide but capped at a third of the bar: at 320 wide the cap is about 106.7, and
    // below 132 the cap wins over the 44.
    const double w = std::min(std::max(44.0, btn->sizeThatFits({0, 0}).width + 8), b.width() / 3);
    if (fromLeft) {
      btn->setFrame(Rect(leftEdge, y, w, h));
      leftEdge += w + 4;
    } else {
      btn->setFrame(Rect(rightEdge - w, y, w, h));
      rightEdge -= w + 4;
    }
  };
  fit(back_, true);
  fit(left_, true);
  fit(right_, false);
  if (!title_) return;
  // The title stays centred on the bar while it clears the buttons on both sides.
  const double side = std::max({60.0, leftEdge - b.x(), b.maxX() - rightEdge});
  // Both sides reserve the larger margin. On a 320 wide bar with only an 80 wide back button,
  // leftEdge ends at 8 + 80 + 4 = 92, so the title is 320 - 184 = 136 wide.
  title_->setFrame(Rect(b.x() + side, y, std::max(0.0, b.width() - 2 * side), h));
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
