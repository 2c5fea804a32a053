/*
 * Runs Lottie animations in a host view on a virtual clock and checks when the host takes itself
 * out of its parent. A host is added to the parent first and started afterwards; from then on each
 * advance of the clock moves playback, the fade and the removal forward. The fixture points the
 * main bundle at the animation resources and puts the old paths back at the end. The background
 * video test stands apart from the fixture, with its own backend, and covers a mode in which the
 * host stays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillmark/panels/LottieReusableAnimationView.h"
#include "Quillmark/panels/QKBackgroundVideo.h"
#include "kit/media/AudioSession.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"

namespace {

using quillmark::LottieReusableAnimationView;

class OneShotAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The main bundle is shared by the whole process, so its paths are kept here for TearDown to
    // restore.
    saved_ = kit::Bundle::main().searchPaths();
    kit::Bundle::main().setSearchPaths({QM_SOURCE_DIR "/Quillmark/resources/animations"});
    parent = kit::View::create(kit::Rect(0, 0, 300, 300));
  }
  void TearDown() override { kit::Bundle::main().setSearchPaths(saved_); }

  // Returns a host that is already in the parent but not started; the test chooses which kind of
  // start to make.
  kit::Ref<LottieReusableAnimationView> host(const std::string& name, double speed = 1) {
    auto h = LottieReusableAnimationView::initWithFrame(kit::Rect(10, 10, 100, 100));
    h->setAnimationName(name);
    h->setAnimationSpeed(speed);
    parent->addSubview(h);
    return h;
  }
  // The animation's own length at speed 1.
  static double lengthOf(const std::string& name) { return kit::LottieAnimation::named(name)->duration(); }

  // Declared before parent, so the views are destroyed while the backend still exists.
  kit::HeadlessBackend backend;
  kit::Ref<kit::View> parent;

 private:
  std::vector<std::string> saved_;
};

TEST_F(OneShotAnimationTest, BothInitialisersGiveTheSameDefaults) {
  for (const auto& h : {LottieReusableAnimationView::initWithFrame(kit::Rect(0, 0, 50, 50)),
                        LottieReusableAnimationView::initWithCoder()}) {
    EXPECT_EQ(h->animationName(), std::optional<std::string>("ChevronArrowBlue"));
    EXPECT_DOUBLE_EQ(h->animationSpeed(), 1.0);
    ASSERT_TRUE(h->cellAnimationView());
    EXPECT_TRUE(h->subviews().empty()) << "nothing happens before a start";
  }
}

// Played once at speeds 1 and 2: the host goes by itself 0.2 s after the last frame.
TEST_F(OneShotAnimationTest, AOneTimeAnimationRemovesItsHost) {
  for (double speed : {1.0, 2.0}) {
    SCOPED_TRACE(speed);
    auto h = host("LoadingSuccess", speed);
    std::weak_ptr<LottieReusableAnimationView> weak = h;
    h->createOneTimeAnimation();
    h.reset();  // nobody else holds it: it lives until it is done
    // Speed divides the running time: an animation of 3 s is over after 1.5 s at speed 2.
    const double end = lengthOf("LoadingSuccess") / speed;
    // This strong reference keeps the player alive after its host is gone, so its alpha and
    // superview can still be read.
    auto player = weak.lock()->cellAnimationView();
    EXPECT_EQ(player->frame(), kit::Rect(0, 0, 100, 100));
    EXPECT_EQ(player->superview(), weak.lock());
    backend.advance(end + 0.01);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->superview(), parent) << "still fading out";
    // The alpha already reads as the fade's end value, although the host stays in place until the
    // fade has run.
    EXPECT_DOUBLE_EQ(player->alpha(), 0);
    backend.advance(LottieReusableAnimationView::kFadeOutDuration);
    EXPECT_TRUE(parent->subviews().empty());
    EXPECT_FALSE(player->superview());
    // An expired pointer shows that no timer or completion block still holds the host after the
    // parent let go of it.
    EXPECT_TRUE(weak.expired()) << "released once off the screen";
  }
}

TEST_F(OneShotAnimationTest, RemoveAnimationEndsALoopOrAOneTimeAnimationEarly) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "loop" : "once");
    auto h = host("ChevronArrowBlue");
    loop ? h->createAnimation() : h->createOneTimeAnimation();
    // The loop runs for three and a half lengths, long past the point where a one-time animation
    // would have gone; the other case is interrupted 0.1 s in.
    backend.advance(loop ? lengthOf("ChevronArrowBlue") * 3.5 : 0.1);
    EXPECT_EQ(h->superview(), parent);
    h->removeAnimation();
    backend.advance(LottieReusableAnimationView::kFadeOutDuration);
    EXPECT_FALSE(h->superview());
  }
}

TEST_F(OneShotAnimationTest, AHostCanBeStartedAgainAndAMissingAnimationGoesAtOnce) {
  auto h = host("LoadingSuccess");
  h->createOneTimeAnimation();
  // The extra 0.3 s covers the 0.2 s fade, so the first run is completely over before the host is
  // used again.
  backend.advance(lengthOf("LoadingSuccess") + 0.3);
  ASSERT_FALSE(h->superview());
  parent->addSubview(h);
  h->createOneTimeAnimation();
  // The first run left the player at alpha 0, so a new start has to reset it or the animation
  // would play unseen.
  EXPECT_DOUBLE_EQ(h->cellAnimationView()->alpha(), 1) << "visible again";
  EXPECT_EQ(h->cellAnimationView()->superview(), h);
  backend.advance(0.5);
  EXPECT_EQ(h->superview(), parent);

  auto missing = host("NoSuchAnimation");
  missing->createOneTimeAnimation();
  // With nothing to play there is no running time to wait for, only the fade.
  backend.advance(LottieReusableAnimationView::kFadeOutDuration + 0.01);
  EXPECT_FALSE(missing->superview());
  auto unnamed = host("x");
  unnamed->setAnimationName(std::nullopt);
  // Even the looping start ends by itself when the name is unset, so no empty host is left on the
  // screen.
  unnamed->createAnimation();
  backend.advance(LottieReusableAnimationView::kFadeOutDuration + 0.01);
  EXPECT_FALSE(unnamed->superview());
}

}  // namespace

namespace {

// The gallery's background mode: the shared background video behind the host's own content,
// with sound, looping, the display kept awake; the host stays.
TEST(OneShotAnimationBackground, PlaysTheBackgroundVideoWithSound) {
  kit::HeadlessBackend backend;
  auto parent = kit::View::create(kit::Rect(0, 0, 300, 500));
  auto host = quillmark::LottieReusableAnimationView::initWithFrame(kit::Rect(0, 0, 300, 500));
  auto content = kit::View::create(kit::Rect(10, 10, 50, 50));
  // The content goes in before the video starts, so finding it last among the subviews shows that
  // the video was put beneath it.
  host->addSubview(content);
  parent->addSubview(host);
  host->createVideoBG();
  auto video = quillmark::QKBackgroundVideo::shared();
  auto player = video->player();
  ASSERT_TRUE(player->currentItem()) << "the resource \"video\" of type \"mp4\" plays";
  EXPECT_FALSE(player->isMuted());
  EXPECT_TRUE(video->isMuted()) << "the property is not what the call sets";
  EXPECT_TRUE(video->willLoopVideo());
  EXPECT_TRUE(player->preventsDisplaySleepDuringVideoPlayback());
  EXPECT_EQ(kit::AudioSession::sharedInstance().category(), kit::AudioSession::Category::Ambient)
      << "it mixes with other sound";
  EXPECT_EQ(video->playerLayer()->superlayer().get(), &host->layer());
  EXPECT_EQ(host->subviews().back(), content) << "the video and its overlay lie behind the host's content";
  backend.advance(1);
  EXPECT_EQ(host->superview(), parent) << "the host is not removed";
  EXPECT_EQ(host->cellAnimationView()->frame(), kit::Rect(0, 0, 300, 500));
  // The video object is shared, so it is cleaned up here rather than left playing for whatever
  // uses it next.
  video->cleanUp();
}

}  // namespace
