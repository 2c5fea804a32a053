#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

namespace kit {

// A toolbar for a text view's input accessory: a row of buttons and spaces, 44 points high.
// Buttons show their image in the bar's tint colour, or their title when there is no image.
class TextViewAccessoryBar : public View {
 public:
  struct Item {
    enum class Kind { Button, FixedSpace, FlexibleSpace };
    Kind kind = Kind::Button;
    std::string title;
    Ref<Image> image;
    std::function<void()> action;
    double width = 0;        // fixed spaces; 0 = the standard 8 points
    bool doneStyle = false;  // bold title
  };
  static Item button(std::string title, Ref<Image> image, std::function<void()> action, bool done = false);
  static Item fixedSpace(double width = 0);
  static Item flexibleSpace();

  TextViewAccessoryBar();
  explicit TextViewAccessoryBar(const Rect& frame);
  static Ref<TextViewAccessoryBar> create(const Rect& frame = {}) {
    return std::make_shared<TextViewAccessoryBar>(frame);
  }

  const std::vector<Item>& items() const { return items_; }
  void setItems(std::vector<Item> items);
  // Where each item lies in the bar's bounds.
  std::vector<Rect> itemFrames() const;
  // Runs a button's action as a tap on it does; false for spaces and indices out of range.
  bool sendActionOfItem(size_t index);
  // The same for the button with that title; false when there is none.
  bool sendActionOfItemTitled(const std::string& title);

  // The width asked for (or the screen's when none) and the bar's height.
  Size sizeThatFits(Size s) const override;
  void draw(GraphicsContext& ctx, const Rect& dirty) override;
  void tintColorDidChange() override { setNeedsDisplay(); }
  void touchesBegan(const TouchSet& touches, const Event* event) override;
  void touchesEnded(const TouchSet& touches, const Event* event) override;

  static constexpr double kHeight = 44;

 private:
  double buttonWidth(const Item& item) const;
  std::vector<Item> items_;
  int pressed_ = -1;
};

}  // namespace kit
