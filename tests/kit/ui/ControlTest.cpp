/*
 * Drives controls through a headless window and checks what they report, draw or hold. The touch
 * tests add a control to the root view, which fills the window, then send taps and drags in window
 * coordinates through the backend. Targets attached to the control append to local variables, and
 * those are compared after the gesture. Other tests need no touches: they read a button's state
 * directly, render an image view to pixels, or compute image placement with no window at all.
 */
#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TapGestureRecognizer.h"

using namespace kit;

namespace {

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root takes the window's bounds, so a frame given to a direct subview can be read as
    // window coordinates in the taps and drags below.
    root = View::create(backend.window()->bounds());
    backend.window()->addSubview(root);
  }
  HeadlessBackend backend;
  Ref<View> root;
};

TEST_F(ControlTest, ButtonSendsEventsByWhereTheTouchEnds) {
  auto button = Button::create(ButtonType::Custom, Rect(100, 100, 80, 40));
  root->addSubview(button);
  std::vector<unsigned> events;
  // Each target captures its own event by value, so the recorded list tells which events fired and
  // in what order.
  for (unsigned e : {ControlEventTouchDown, ControlEventTouchUpInside, ControlEventTouchUpOutside,
                     ControlEventTouchCancel})
    button->addTarget([&events, e](Control&) { events.push_back(e); }, e);
  backend.tap({140, 120});
  EXPECT_EQ(events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpInside}));
  events.clear();
  // The button covers x 100 to 180 and y 100 to 140. The touch starts at its centre and ends far
  // outside, so the release is reported as outside rather than as a cancel.
  backend.drag({140, 120}, {400, 500});
  EXPECT_EQ(events, (std::vector<unsigned>{ControlEventTouchDown, ControlEventTouchUpOutside}));
  // Removing the target's actions stops them; a disabled button sends nothing.
  events.clear();
  // A null target stands for whichever targets are registered for this event. The touch-up target
  // stays, as the next tap shows.
  button->removeTarget(nullptr, ControlEventTouchDown);
  backend.advance(1);
  backend.tap({140, 120});
  EXPECT_EQ(events, (std::vector<unsigned>{ControlEventTouchUpInside}));
  button->setEnabled(false);
  backend.advance(1);
  backend.tap({140, 120});
  // The list was not cleared, so the one entry is left from the previous tap and the disabled
  // button added none.
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(ControlTest, ATapRecogniserAboveDoesNotStealTheButtonsTap) {
  auto button = Button::create(ButtonType::Custom, Rect(100, 100, 80, 40));
  root->addSubview(button);
  int taps = 0, ups = 0;
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
  // The recogniser sits on the button's superview, so a tap on the button could reach both. The
  // button must win, and a tap at (20, 400), clear of the button, must still reach the recogniser.
  root->addGestureRecognizer(tap);
  button->addTarget([&](Control&) { ++ups; }, ControlEventTouchUpInside);
  backend.tap({140, 120});
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(taps, 0);
  backend.advance(1);
  backend.tap({20, 400});
  EXPECT_EQ(taps, 1);
}

TEST_F(ControlTest, ButtonStatesFallBackToNormal) {
  auto button = Button::create();
  button->setTitle("Save");
  button->setTitle("Saving", ControlStateSelected);
  button->setTitleColor(Color::red(), ControlStateHighlighted);
  EXPECT_EQ(button->currentTitle(), "Save");
  button->setHighlighted(true);
  // No title was set for the highlighted state, so the normal one shows, while the colour that was
  // set for that state is used. Each property falls back on its own.
  EXPECT_EQ(button->currentTitle(), "Save");
  EXPECT_EQ(button->currentTitleColor(), Color::red());
  button->setHighlighted(false);
  button->setSelected(true);
  EXPECT_EQ(button->currentTitle(), "Saving");
  EXPECT_EQ(button->titleLabel()->text(), "Saving");
}

TEST_F(ControlTest, TemplateImagesAreDrawnInTheTintColour) {
  PixelBuffer px(4, 4);
  // Green reads the same whether red or blue comes first in the pixel word, so the test does not
  // depend on that order.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px.row(y)[x] = 0xFF00FF00;  // opaque green
  auto image = Image::fromPixels(px, 1);
  auto view = ImageView::create(Rect(0, 0, 4, 4));
  view->setImage(imageWithRenderingMode(image, ImageRenderingMode::AlwaysTemplate));
  view->setTintColor(Color::red());
  auto img = renderViewToImage(*view, 1);
  EXPECT_EQ(img->colorAt(2, 2), (RGBA8{255, 0, 0, 255}));
  view->setImage(image);
  img = renderViewToImage(*view, 1);
  EXPECT_EQ(img->colorAt(2, 2), (RGBA8{0, 255, 0, 255}));
  // Making the template variant must leave the source image as it was, or the second drawing would
  // be tinted too.
  EXPECT_EQ(renderingModeOf(image), ImageRenderingMode::Automatic);
}

TEST(ImageViewLayout, ContentModesPlaceTheImage) {
  Rect b(0, 0, 100, 50);
  Size s{20, 20};
  struct Case {
    ContentMode mode;
    Rect expected;
  } cases[] = {
      {ContentMode::ScaleToFill, Rect(0, 0, 100, 50)},
      {ContentMode::ScaleAspectFit, Rect(25, 0, 50, 50)},
      {ContentMode::ScaleAspectFill, Rect(0, -25, 100, 100)},
      {ContentMode::Center, Rect(40, 15, 20, 20)},
      {ContentMode::TopLeft, Rect(0, 0, 20, 20)},
      {ContentMode::BottomRight, Rect(80, 30, 20, 20)},
  };
  // Aspect fit scales by the smaller of 100/20 and 50/20, so 2.5 gives 50x50 with (100 - 50) / 2 =
  // 25 to the left. Aspect fill takes the larger, 5, giving 100x100 with y = (50 - 100) / 2 = -25.
  // The other modes but ScaleToFill keep 20x20.
  for (auto& c : cases) EXPECT_EQ(ImageView::imageRectForContentMode(c.mode, s, b), c.expected) << int(c.mode);
}

TEST_F(ControlTest, SliderAndSwitchReportValueChanges) {
  auto slider = Slider::create(Rect(20, 100, 228, 30));
  slider->setMinimumValue(0);
  slider->setMaximumValue(100);
  root->addSubview(slider);
  std::vector<double> values;
  slider->addTarget([&](Control& c) { values.push_back(static_cast<Slider&>(c).value()); }, ControlEventValueChanged);
  // Drag the thumb from the left end to the right end.
  backend.drag({20 + 2 + Slider::kThumbSize / 2 - 2, 115}, {300, 115});
  // The drag ended at x = 300, past the slider's right edge at 248, so the value must stop at the
  // maximum.
  ASSERT_FALSE(values.empty());
  EXPECT_DOUBLE_EQ(slider->value(), 100);
  EXPECT_DOUBLE_EQ(values.back(), 100);
  slider->setValue(500);
  EXPECT_DOUBLE_EQ(slider->value(), 100);
  // Not continuous: one report at the end.
  values.clear();
  slider->setContinuous(false);
  backend.advance(1);
  // The value is 100, so the thumb is at the right end and the drag starts on it, at x = 248 - 16
  // = 232.
  backend.drag({slider->frame().maxX() - 16, 115}, {120, 115});
  EXPECT_EQ(values.size(), 1u);

  // The frame has no size, so the tap 20 points right of and 15 below its origin lands only if the
  // switch takes a size of its own.
  auto sw = Switch::create(Rect(20, 200, 0, 0));
  root->addSubview(sw);
  int changes = 0;
  sw->addTarget([&](Control&) { ++changes; }, ControlEventValueChanged);
  backend.advance(1);
  backend.tap({40, 215});
  EXPECT_TRUE(sw->isOn());
  EXPECT_EQ(changes, 1);
  sw->setOn(false);
  EXPECT_EQ(changes, 1) << "setting the value in code sends nothing";
}

TEST_F(ControlTest, TextAndKeysGoToTheFirstResponder) {
  struct Editor : View {
    using View::View;
    std::string text;
    bool canBecomeFirstResponder() const override { return true; }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override {
      // Calling pop_back on an empty string is undefined, so a backspace with no text must do
      // nothing.
      if (!text.empty()) text.pop_back();
    }
  };
  auto editor = std::make_shared<Editor>(Rect(0, 0, 10, 10));
  root->addSubview(editor);
  backend.typeText("lost");
  EXPECT_TRUE(editor->text.empty());
  EXPECT_TRUE(editor->becomeFirstResponder());
  EXPECT_TRUE(editor->isFirstResponder());
  backend.typeText("abc");
  backend.backspace();
  EXPECT_EQ(editor->text, "ab");
  // Leaving the window gives up the focus.
  editor->removeFromSuperview();
  EXPECT_FALSE(editor->isFirstResponder());
  // This view is in no window and does not override canBecomeFirstResponder, so it is refused the
  // focus.
  EXPECT_FALSE(View::create()->becomeFirstResponder());
}

}  // namespace
