/*
 * Exercises the one shared status overlay through its static functions, moving the backend's clock
 * to tell the kinds that stay from those that go by themselves. The overlay, its offset and its
 * default style are static and outlive a test, so the fixture puts them back afterwards. The last
 * test does without the fixture because it needs there to be no window.
 */
#include <gtest/gtest.h>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/StatusOverlay.h"
#include "kit/ui/Application.h"
#include "kit/ui/ViewController.h"

namespace {

class StatusOverlayTest : public ::testing::Test {
 protected:
  // The root controller and one step give the overlay a window to appear in.
  void SetUp() override {
    backend.setRootViewController(std::make_shared<kit::ViewController>());
    backend.step();
  }
  void TearDown() override {
    kit::StatusOverlay::dismiss();
    kit::StatusOverlay::setOffsetFromCenter({0, 0});
    kit::StatusOverlay::setDefaultStyle(kit::StatusOverlayStyle::Light);
  }
  kit::HeadlessBackend backend;
};

TEST_F(StatusOverlayTest, ProgressStaysUntilDismissed) {
  ASSERT_TRUE(kit::StatusOverlay::showWithStatus("Loading"));
  auto o = kit::StatusOverlay::shared();
  EXPECT_EQ(o->kind(), kit::StatusOverlayKind::Progress);
  EXPECT_EQ(o->superview(), backend.window());
  backend.advance(30);
  EXPECT_TRUE(kit::StatusOverlay::isVisible());
  // It takes the touches of the screen below.
  EXPECT_EQ(backend.hitTest({10, 10}), o);
  kit::StatusOverlay::dismiss();
  EXPECT_FALSE(kit::StatusOverlay::isVisible());
  EXPECT_FALSE(o->superview());
}

TEST_F(StatusOverlayTest, SuccessAndErrorDismissThemselves) {
  for (bool success : {true, false}) {
    SCOPED_TRACE(success);
    const std::string text = "Project saved";
    ASSERT_TRUE(success ? kit::StatusOverlay::showSuccessWithStatus(text) : kit::StatusOverlay::showErrorWithStatus(text));
    EXPECT_EQ(kit::StatusOverlay::shared()->kind(),
              success ? kit::StatusOverlayKind::Success : kit::StatusOverlayKind::Error);
    // The time depends on the text, so the test asks for it and probes 0.05 s on either side:
    // still visible just before, gone just after.
    const double shown = kit::StatusOverlay::displayDurationForString(text);
    EXPECT_GE(shown, kit::StatusOverlay::kMinimumDisplayTime);
    backend.advance(shown - 0.05);
    EXPECT_TRUE(kit::StatusOverlay::isVisible());
    backend.advance(0.1);
    EXPECT_FALSE(kit::StatusOverlay::isVisible());
  }
  // A progress shown over a pending success keeps showing.
  kit::StatusOverlay::showSuccessWithStatus("Done");
  // Showing progress must cancel the dismissal the success has scheduled, or that would take the
  // progress down within these 10 seconds.
  kit::StatusOverlay::show();
  backend.advance(10);
  EXPECT_TRUE(kit::StatusOverlay::isVisible());
}

TEST_F(StatusOverlayTest, OffsetAndStyle) {
  kit::StatusOverlay::setDefaultStyle(kit::StatusOverlayStyle::Light);
  kit::StatusOverlay::setOffsetFromCenter({0, 50});
  kit::StatusOverlay::showWithStatus("Please wait");
  backend.step();
  auto o = kit::StatusOverlay::shared();
  const kit::Rect w = backend.window()->bounds();
  EXPECT_NEAR(o->card()->frame().midX(), w.midX(), 1);  // rounded to whole points
  EXPECT_NEAR(o->card()->frame().midY(), w.midY() + 50, 1);
  EXPECT_EQ(o->style(), kit::StatusOverlayStyle::Light);
  // Samples 4 points in from the card's left edge at half height, to hit the card's background
  // rather than its content.
  const kit::RGBA8 inside = backend.pixelAt({o->card()->frame().x() + 4, o->card()->frame().midY()});
  EXPECT_GT(inside.r, 200) << "a light card";
}

TEST(StatusOverlayNoWindowTest, NothingToShowIn) {
  kit::StatusOverlay::dismiss();
  // The application object is shared by the whole process, so another test's window may still be
  // there. The refusal could not be observed then, hence a skip and not a failure.
  if (kit::Application::shared().keyWindow()) GTEST_SKIP() << "a window is left over";
  EXPECT_FALSE(kit::StatusOverlay::showWithStatus("x"));
  EXPECT_FALSE(kit::StatusOverlay::isVisible());
}

}  // namespace
