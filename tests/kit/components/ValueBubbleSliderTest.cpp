/*
 * Checks a slider that shows its value in a bubble: first the track and thumb rectangles as plain
 * geometry, then a drag sent as touches through the headless backend, and last the bubble's text,
 * which can be read without a window or a touch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/ui/ViewController.h"

namespace {

TEST(ValueBubbleSliderTest, ThickTrackGeometry) {
  auto s = kit::ValueBubbleSlider::create(kit::Rect(0, 0, 200, 31));
  const kit::Rect b = s->bounds();
  EXPECT_EQ(s->trackRectForBounds(b).height(), kit::Slider::kTrackHeight);
  s->setThickTrack(true);
  const kit::Rect track = s->trackRectForBounds(b);
  // Centred in the height of 31: (31 - 5) / 2 = 13.
  EXPECT_EQ(track.y(), 13);
  EXPECT_EQ(track.height(), 5);
  for (double v : {0.0, 0.5, 1.0}) {
    const kit::Rect thumb = s->thumbRectForBoundsTrackRectValue(b, track, v);
    EXPECT_DOUBLE_EQ(thumb.midY(), track.midY()) << v;
  }
}

// The bubble shows the value while the thumb is dragged and goes when it is let go.
TEST(ValueBubbleSliderTest, BubbleFollowsTheDrag) {
  kit::HeadlessBackend backend;
  auto vc = std::make_shared<kit::ViewController>();
  backend.setRootViewController(vc);
  auto s = kit::ValueBubbleSlider::create(kit::Rect(50, 300, 200, 31));
  s->setMinimumValue(0);
  s->setMaximumValue(100);
  s->setValue(0);
  s->setThickTrack(true);
  s->setBubbleColor(kit::Color::fromRGB24(0x212121, 0.9));
  vc->view()->addSubview(s);
  backend.step();
  EXPECT_FALSE(s->isBubbleVisible());

  // The thumb's place is computed for value 0, the value set above, so the touch lands on the
  // thumb itself.
  const kit::Rect thumb = s->thumbRectForBoundsTrackRectValue(s->bounds(), s->trackRectForBounds(s->bounds()), 0);
  const kit::Point start = s->convertPointToView(thumb.center(), nullptr);
  backend.touchDown(0, start);
  EXPECT_TRUE(s->isBubbleVisible());
  backend.touchMove(0, {start.x + 90, start.y});
  backend.step();
  // 90 of 200 points would be 45 of 100 if the thumb travelled the full width; the limit of 40
  // leaves some slack.
  EXPECT_GT(s->value(), 40);
  EXPECT_EQ(s->bubbleText(), std::to_string(static_cast<int>(std::lround(s->value()))));
  // The bubble stands above the thumb.
  const kit::Rect now = s->thumbRectForBoundsTrackRectValue(s->bounds(), s->trackRectForBounds(s->bounds()), s->value());
  EXPECT_NEAR(s->bubbleView()->frame().midX(), now.midX(), 1e-9);
  // y grows downwards, so the bubble's lower edge must have the smaller value.
  EXPECT_LT(s->bubbleView()->frame().maxY(), now.y());
  backend.touchUp(0, {start.x + 90, start.y});
  EXPECT_FALSE(s->isBubbleVisible());
}

TEST(ValueBubbleSliderTest, BubbleText) {
  auto s = kit::ValueBubbleSlider::create(kit::Rect(0, 0, 200, 31));
  s->setValue(0.25);
  EXPECT_EQ(s->bubbleText(), "0.25");  // a 0..1 range shows decimals
  // The text follows the range: with a maximum of 100 it is rounded to whole numbers, 42.4 giving
  // "42".
  s->setMaximumValue(100);
  s->setValue(42.4);
  EXPECT_EQ(s->bubbleText(), "42");
  // The formatter replaces the built-in text and receives the unrounded value; the cast here drops
  // the .4.
  s->setBubbleTextFormatter([](double v) { return std::to_string(static_cast<int>(v)) + "%"; });
  EXPECT_EQ(s->bubbleText(), "42%");
}

}  // namespace
