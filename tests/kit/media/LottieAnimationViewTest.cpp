/*
 * Loads the app's own Lottie files from the source tree and checks both the drawn frames and the
 * playback of `LottieAnimationView`. The fixture points the main bundle at the animations folder,
 * so names resolve there, and the headless backend's clock drives playback as each test advances
 * it. The completion calls are collected, which lets the tests check how often and when they come
 * as well as their value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/media/LottieAnimationView.h"

namespace {

using kit::LottieAnimation;
using kit::LottieAnimationView;
using kit::LottieLoopMode;

const std::string kAnimations = QM_SOURCE_DIR "/Quillmark/resources/animations";

class LottieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main bundle is shared by the whole process, so its paths are put back after each test.
    saved_ = kit::Bundle::main().searchPaths();
    kit::Bundle::main().setSearchPaths({kAnimations});
  }
  void TearDown() override { kit::Bundle::main().setSearchPaths(saved_); }
  kit::HeadlessBackend backend;

 private:
  std::vector<std::string> saved_;
};

TEST_F(LottieTest, LoadsByNameAndDrawsFrames) {
  auto anim = LottieAnimation::named("LoadingSuccess");
  ASSERT_TRUE(anim);
  EXPECT_DOUBLE_EQ(anim->frameRate(), 30);
  // May be off by one frame, 1/30 s, depending on whether the last frame's own time is counted.
  EXPECT_NEAR(anim->duration(), 2.0, 1.0 / 30 + 1e-9);
  EXPECT_EQ(anim->size(), (kit::Size{200, 200}));
  EXPECT_FALSE(LottieAnimation::named("NoSuchAnimation"));
  EXPECT_FALSE(LottieAnimation::named("../animations/LoadingSuccess")) << "names stay inside the resources";

  // The last frame shows the white tick on its green disc; the picture is drawn at the size asked.
  auto frame = anim->renderFrame(anim->totalFrames() - 1, 120, 120, 2);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixelWidth(), 120);
  // The last argument is the scale: 120 pixels at scale 2 make a picture 60 points wide.
  EXPECT_DOUBLE_EQ(frame->size().width, 60);
  int opaque = 0;
  for (int y = 0; y < 120; y += 4)
    for (int x = 0; x < 120; x += 4) opaque += frame->colorAt(x, y).a == 255;
  // Every fourth pixel each way gives 30 * 30 = 900 samples, so a blank or nearly blank picture
  // fails.
  EXPECT_GT(opaque, 50);
}

// Play once at speeds 1 and 2: the completion runs once, finished, at duration / speed.
TEST_F(LottieTest, PlaysOnceAtItsSpeed) {
  for (double speed : {1.0, 2.0}) {
    SCOPED_TRACE(speed);
    auto view = LottieAnimationView::create(kit::Rect(0, 0, 100, 100));
    view->setAnimation(LottieAnimation::named("LoadingSuccess", "", false));
    view->setAnimationSpeed(speed);
    const double d = view->animation()->duration() / speed;
    std::vector<bool> ends;
    view->play([&](bool finished) { ends.push_back(finished); });
    EXPECT_TRUE(view->isAnimationPlaying());
    backend.advance(d / 2);
    EXPECT_TRUE(ends.empty());
    EXPECT_GT(view->currentFrame(), 0u);
    EXPECT_LT(view->currentFrame(), view->animation()->totalFrames() - 1);
    // Stops 0.01 s short of the end, and the next step of 0.02 goes 0.01 s past it, which pins the
    // completion to that narrow window at either speed.
    backend.advance(d / 2 - 0.01);
    EXPECT_TRUE(ends.empty());
    backend.advance(0.02);
    EXPECT_EQ(ends, std::vector<bool>{true});
    EXPECT_FALSE(view->isAnimationPlaying());
    EXPECT_EQ(view->currentFrame(), view->animation()->totalFrames() - 1);
    backend.advance(5);
    EXPECT_EQ(ends.size(), 1u);
  }
}

TEST_F(LottieTest, LoopsUntilStopped) {
  auto view = LottieAnimationView::create(kit::Rect(0, 0, 100, 100));
  view->setAnimation(LottieAnimation::named("ChevronArrowBlue"));
  view->setLoopMode(LottieLoopMode::Loop);
  std::vector<bool> ends;
  view->play([&](bool finished) { ends.push_back(finished); });
  // Three and a half durations end in the middle of the fourth pass, so several wraps have
  // happened without a completion.
  backend.advance(view->animation()->duration() * 3.5);
  EXPECT_TRUE(ends.empty());
  EXPECT_TRUE(view->isAnimationPlaying());
  view->stop();
  // Stopping reports `false`, for not finished, and goes back to the first frame, whereas a
  // finished single play stays on its last.
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_EQ(view->currentFrame(), 0u);
  view->stop();
  EXPECT_EQ(ends.size(), 1u) << "a stopped view has nothing more to report";
}

TEST_F(LottieTest, NothingToPlayEndsAtOnce) {
  auto view = LottieAnimationView::create(kit::Rect(0, 0, 10, 10));
  // An optional tells "not called yet" apart from "called with false", which a plain bool could
  // not.
  std::optional<bool> end;
  view->play([&](bool finished) { end = finished; });
  EXPECT_FALSE(end.has_value()) << "not inside play itself";
  backend.runDue();
  EXPECT_EQ(end, false);
}

}  // namespace
