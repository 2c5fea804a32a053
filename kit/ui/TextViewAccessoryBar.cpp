/*
 * Lays out, draws and handles taps on a row of buttons and spaces. No positions are stored:
 * itemFrames derives them from the items and the current bounds whenever drawing or a touch needs
 * them, so the same geometry decides what is seen and what is hit. A touch that begins on a button
 * keeps that button's index, which makes draw dim it. Lift-off clears the index and, if the finger
 * is still near, runs the action through sendActionOfItem.
 */
#include "kit/ui/TextViewAccessoryBar.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/ImageRendering.h"
#include "kit/ui/Screen.h"

namespace kit {

namespace {
constexpr double kMargin = 16;
constexpr double kSpace = 8;
constexpr double kTitleSize = 17;
constexpr double kImageSide = 24;

AttributedString titleText(const TextViewAccessoryBar::Item& item, const Color& color) {
  TextAttributes a;
  a.font = item.doneStyle ? Font::boldSystemFont(kTitleSize) : Font::systemFont(kTitleSize);
  a.foregroundColor = color;
  return AttributedString(item.title, a);
}
}  // namespace

TextViewAccessoryBar::Item TextViewAccessoryBar::button(std::string title, Ref<Image> image,
                                                        std::function<void()> action, bool done) {
  Item item;
  item.title = std::move(title);
  item.image = std::move(image);
  item.action = std::move(action);
  item.doneStyle = done;
  return item;
}

TextViewAccessoryBar::Item TextViewAccessoryBar::fixedSpace(double width) {
  Item item;
  item.kind = Item::Kind::FixedSpace;
  item.width = width;
  return item;
}

TextViewAccessoryBar::Item TextViewAccessoryBar::flexibleSpace() {
  Item item;
  item.kind = Item::Kind::FlexibleSpace;
  return item;
}

TextViewAccessoryBar::TextViewAccessoryBar() : TextViewAccessoryBar(Rect{}) {}

TextViewAccessoryBar::TextViewAccessoryBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::white(0.97));
}

void TextViewAccessoryBar::setItems(std::vector<Item> items) {
  items_ = std::move(items);
  setNeedsDisplay();
}

double TextViewAccessoryBar::buttonWidth(const Item& item) const {
  // An image takes the place of the title here as it does in draw. A 24-point image gives 24 + 2 *
  // 8 = 40 points; narrower ones are counted as 24.
  if (item.image) return std::max(kImageSide, item.image->size().width) + 2 * kSpace;
  // Black is a placeholder, since the colour has no bearing on the width. Rounding up below keeps
  // a fraction of a point from being lost.
  const Rect r = TextLayout::boundingRect(titleText(item, Color::black()), {kUnboundedTextExtent, kUnboundedTextExtent},
                                          StringDrawing::UsesLineFragmentOrigin);
  return std::ceil(r.width()) + 2 * kSpace;
}

std::vector<Rect> TextViewAccessoryBar::itemFrames() const {
  const Rect b = bounds();
  double fixed = 0;
  int flexible = 0;
  for (const auto& item : items_) {
    switch (item.kind) {
      case Item::Kind::Button: fixed += buttonWidth(item); break;
      case Item::Kind::FixedSpace: fixed += item.width > 0 ? item.width : kSpace; break;
      case Item::Kind::FlexibleSpace: ++flexible; break;
    }
  }
  // What is left after both margins and the fixed widths is split evenly among the flexible
  // spaces. In a 320-point bar with two 40-point buttons around one flexible space, 320 - 32 - 80
  // = 208, so the buttons start at 16 and 264. When the items are too wide the spare is 0 and the
  // row runs on past the right margin.
  const double spare = std::max(0.0, b.width() - 2 * kMargin - fixed);
  const double flexWidth = flexible > 0 ? spare / flexible : 0;
  std::vector<Rect> frames;
  double x = b.x() + kMargin;
  for (const auto& item : items_) {
    double w = 0;
    switch (item.kind) {
      case Item::Kind::Button: w = buttonWidth(item); break;
      case Item::Kind::FixedSpace: w = item.width > 0 ? item.width : kSpace; break;
      case Item::Kind::FlexibleSpace: w = flexWidth; break;
    }
    frames.emplace_back(x, b.y(), w, b.height());
    x += w;
  }
  return frames;
}

bool TextViewAccessoryBar::sendActionOfItemTitled(const std::string& title) {
  // With duplicate titles the first button in order wins.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].kind == Item::Kind::Button && items_[i].title == title) return sendActionOfItem(i);
  return false;
}

bool TextViewAccessoryBar::sendActionOfItem(size_t index) {
  if (index >= items_.size() || items_[index].kind != Item::Kind::Button) return false;
  // Copy: the action may replace the items or remove the bar.
  auto action = items_[index].action;
  // The action may drop the last outside reference to the bar, so it is held until the action
  // returns. This needs a bar owned by a shared pointer, as create makes it.
  auto keep = shared_from_this();
  if (action) action();
  return true;
}

Size TextViewAccessoryBar::sizeThatFits(Size s) const {
  const double width = s.width > 0 ? s.width : Screen::main().bounds().width();
  return {width, kHeight};
}

void TextViewAccessoryBar::draw(GraphicsContext& ctx, const Rect&) {
  const Rect b = bounds();
  ctx.setFillColor(Color::white(0.75));
  ctx.fillRect(Rect(b.x(), b.y(), b.width(), 0.5));
  const auto frames = itemFrames();
  const Color tint = tintColor();
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (item.kind != Item::Kind::Button) continue;
    const Color color = int(i) == pressed_ ? tint.withAlpha(tint.a * 0.3) : tint;
    const Rect f = frames[i];
    if (item.image) {
      const Size is = item.image->size();
      // Shrinks to fit the 24-point square but does not enlarge: 48 x 24 gets min(1, 0.5, 1) = 0.5
      // and becomes 24 x 12. The inner max keeps an empty image from dividing by zero.
      const double scale = std::min({1.0, kImageSide / std::max(1.0, is.width), kImageSide / std::max(1.0, is.height)});
      const Size d{is.width * scale, is.height * scale};
      const Rect r(f.midX() - d.width / 2, f.midY() - d.height / 2, d.width, d.height);
      if (auto tinted = tintedImage(*item.image, color)) ctx.drawImage(*tinted, r);
      continue;
    }
    const AttributedString title = titleText(item, color);
    const Rect t = TextLayout::boundingRect(title, {kUnboundedTextExtent, kUnboundedTextExtent},
                                            StringDrawing::UsesLineFragmentOrigin);
    TextLayout::drawAtPoint(ctx, title, {f.midX() - t.width() / 2, f.midY() - t.height() / 2});
  }
}

void TextViewAccessoryBar::touchesBegan(const TouchSet& touches, const Event*) {
  // Reset first, so a touch on a space or margin leaves no button pressed.
  pressed_ = -1;
  if (touches.empty()) return;
  const Point p = touches.front()->locationInView(this);
  const auto frames = itemFrames();
  for (size_t i = 0; i < frames.size(); ++i)
    if (items_[i].kind == Item::Kind::Button && frames[i].contains(p)) pressed_ = int(i);
  setNeedsDisplay();
}

void TextViewAccessoryBar::touchesEnded(const TouchSet& touches, const Event*) {
  const int pressed = pressed_;
  pressed_ = -1;
  setNeedsDisplay();
  if (pressed < 0 || touches.empty()) return;
  const Point p = touches.front()->locationInView(this);
  const auto frames = itemFrames();
  // The index is checked again because the items may have been replaced during the touch. The
  // frame is grown by 8 points on each side, so a finger that slid slightly off still counts.
  if (size_t(pressed) < frames.size() && frames[size_t(pressed)].insetBy(-8, -8).contains(p))
    sendActionOfItem(size_t(pressed));
}

}  // namespace kit
