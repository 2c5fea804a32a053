/*
 * Tests how a background video attaches to a view, plays and lets go of it, on a headless backend
 * whose clock the tests move by hand. Each fixture test starts with a view holding one label and a
 * fresh QKBackgroundVideo; a play call then puts a player layer and a darkness overlay into that
 * view. Playback times, followed sizes and pixels change as the backend runs, so the tests call
 * step(), runDue() or advance() before they check them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Quillmark/panels/QKBackgroundVideo.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/media/AudioSession.h"
#include "kit/ui/Renderer.h"

using namespace kit;
using quillmark::QKBackgroundVideo;

namespace {

class QKBackgroundVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto path = Bundle::main().pathForResource("video", "mp4");
    // A fatal failure here makes googletest skip the test body, so no test goes on without a clip.
    ASSERT_TRUE(path) << "the resource video.mp4 was not generated";
    clip = *path;
    view = View::create(Rect(0, 0, 207, 368));
    label = View::create(Rect(20, 20, 60, 30));
    label->setBackgroundColor(Color(1, 0, 0, 1));
    view->addSubview(label);
    backend.window()->addSubview(view);
    video = QKBackgroundVideo::create();
  }
  // The audio session is shared by the whole process; without the reset, the category and active
  // state set by one test would reach the next.
  void TearDown() override { AudioSession::sharedInstance().reset(); }

  // As the gallery plays it: with sound, no darkening, looping, ambient, display awake.
  void playGalleryStyle(const Ref<View>& v) { video->play(v, "video", "mp4", false, 0, true, true, true); }
  // Time of the picture on show, which moves in steps of 1/24 s; player()->currentTime() is the
  // playback position itself.
  double shownTime() const { return video->player()->currentImageTime(); }

  // Declared first, so it is built before the views and the video and destroyed after them.
  HeadlessBackend backend;
  std::string clip;
  Ref<View> view, label;
  Ref<QKBackgroundVideo> video;
};

}  // namespace

TEST_F(QKBackgroundVideoTest, GalleryStylePlayPutsTheVideoBehindTheViewsContent) {
  EXPECT_TRUE(video->isMuted());
  playGalleryStyle(view);
  backend.step();
  auto player = video->player();
  EXPECT_FALSE(player->isMuted()) << "the player follows the call";
  EXPECT_TRUE(video->isMuted()) << "the property is left alone";
  EXPECT_EQ(player->rate(), 1);
  EXPECT_EQ(player->actionAtItemEnd(), PlayerActionAtItemEnd::None);
  EXPECT_TRUE(player->preventsDisplaySleepDuringVideoPlayback());
  EXPECT_EQ(AudioSession::sharedInstance().category(), AudioSession::Category::Ambient);
  EXPECT_TRUE(AudioSession::sharedInstance().isActive());

  auto layer = video->playerLayer();
  ASSERT_FALSE(view->layer().sublayers().empty());
  EXPECT_EQ(view->layer().sublayers()[0], layer);
  EXPECT_EQ(layer->zPosition(), -1);
  EXPECT_EQ(layer->frame(), view->bounds());
  EXPECT_EQ(layer->videoGravity(), VideoGravity::ResizeAspectFill);
  EXPECT_TRUE(layer->needsDisplayOnBoundsChange());

  auto overlay = video->darknessOverlayView();
  ASSERT_EQ(view->subviews().size(), 2u);
  EXPECT_EQ(view->subviews()[0], overlay) << "the overlay is at the back";
  EXPECT_EQ(view->subviews()[1], label);
  EXPECT_EQ(overlay->alpha(), 0);
  EXPECT_EQ(overlay->autoresizingMask(), 18u);
  EXPECT_EQ(overlay->frame(), view->bounds());

  // On screen: the clip fills the view (aspect fill), the label stays on top.
  backend.advance(0.5);
  auto image = renderViewToImage(*view, 1);
  ASSERT_TRUE(image);
  // The label covers x 20 to 80 and y 20 to 50: this point is clear of it, and (50, 35) below is
  // its centre.
  RGBA8 middle = image->colorAt(103, 250);
  EXPECT_EQ(middle.a, 255);
  EXPECT_GT(middle.r + middle.g + middle.b, 40) << "the video shows";
  RGBA8 onLabel = image->colorAt(50, 35);
  EXPECT_EQ(onLabel.r, 255);
  EXPECT_EQ(onLabel.g, 0);
  if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) backend.screenshot(std::string(dir) + "/background-video.png", 2);
}

TEST_F(QKBackgroundVideoTest, DarknessDarkensOnlyForValuesUpToOne) {
  // The property keeps the value as given, while the overlay takes it only from 0 to 1: 1.5 gives
  // alpha 0, not a clamped 1.
  struct Case {
    double darkness, alpha;
  } cases[] = {{0, 0}, {1.5, 0}, {-0.2, 0}, {0.5, 0.5}, {1, 1}};
  for (const Case& c : cases) {
    // This overload takes the darkness right after the path, where the one for a named resource
    // has a flag after the extension. Swapped arguments would still compile, as bool and double
    // convert to each other.
    video->play(view, clip, c.darkness, true, true, false, false);
    EXPECT_EQ(video->darkness(), c.darkness);
    EXPECT_EQ(video->darknessOverlayView()->alpha(), c.alpha) << c.darkness;
    EXPECT_EQ(video->darknessOverlayView()->backgroundColor()->a, 1);
  }
  // The label and one overlay; if the five plays piled up their overlays there would be six
  // subviews.
  EXPECT_EQ(view->subviews().size(), 2u) << "each play replaces the overlay";
  video->setDarkness(0.3);
  EXPECT_EQ(video->darknessOverlayView()->alpha(), 0.3);
  backend.advance(0.2);
  RGBA8 dimmed = renderViewToImage(*view, 1)->colorAt(103, 250);
  video->setDarkness(1);
  RGBA8 black = renderViewToImage(*view, 1)->colorAt(103, 250);
  EXPECT_LT(black.r + black.g + black.b, 3);
  EXPECT_GT(dimmed.r + dimmed.g + dimmed.b, black.r + black.g + black.b);
}

TEST_F(QKBackgroundVideoTest, LoopsAtTheEndOnlyWhenAsked) {
  playGalleryStyle(view);
  backend.runDue();
  // The clip lasts 3 s at 24 pictures a second. At 3.1 s a looping player is 0.1 s into the second
  // round, and 0.1 * 24 = 2.4 shows picture 2.
  backend.advance(3.0 + 0.1);
  EXPECT_NEAR(shownTime(), 2 / 24.0, 1e-6) << "started again from 0 at 3 s";
  EXPECT_EQ(video->player()->rate(), 1);

  video->setWillLoopVideo(false);
  // From 0.1 s, another 3 s runs past the end; the 72 pictures count from 0, so the last is 71.
  backend.advance(3.0);
  EXPECT_NEAR(shownTime(), 71 / 24.0, 1e-6) << "stays on the last picture";
  double at = video->player()->currentTime().seconds();
  backend.advance(1.0);
  EXPECT_EQ(video->player()->currentTime().seconds(), at);

  video->restart();
  // 0.25 * 24 = 6, so playback began again at 0 and not at the end where it stood.
  backend.advance(0.25);
  EXPECT_NEAR(shownTime(), 6 / 24.0, 1e-6);
}

TEST_F(QKBackgroundVideoTest, ReturningToTheForegroundPlaysEvenAfterAPause) {
  playGalleryStyle(view);
  backend.advance(0.5);
  video->pause();
  EXPECT_EQ(video->player()->rate(), 0);
  backend.enterBackground();
  backend.advance(1.0);
  backend.enterForeground();
  EXPECT_EQ(video->player()->rate(), 1);
  double before = shownTime();
  backend.advance(0.5);
  // The shown time moves in whole pictures, hence the tolerance of one picture plus rounding.
  EXPECT_NEAR(shownTime() - before, 0.5, 1 / 24.0 + 1e-6);
  video->pause();
  video->resume();
  EXPECT_EQ(video->player()->rate(), 1);
}

TEST_F(QKBackgroundVideoTest, ItemsAreCachedPerURL) {
  std::filesystem::path copy = std::filesystem::path(::testing::TempDir()) / "qm-background-copy.mp4";
  // Same bytes under another path, so a cache keyed on content would fail the test; overwriting
  // keeps a copy left by an earlier run from throwing.
  std::filesystem::copy_file(clip, copy, std::filesystem::copy_options::overwrite_existing);
  video->play(view, clip, 0, true, true, false, false);
  auto first = video->player()->currentItem();
  video->play(view, clip, 0, true, true, false, false);
  EXPECT_EQ(video->player()->currentItem(), first) << "the same URL reuses its item";
  video->play(view, copy.string(), 0, true, true, false, false);
  EXPECT_NE(video->player()->currentItem(), first);
  EXPECT_EQ(video->cache().size(), 2u);
  EXPECT_EQ(video->cache().at(clip), first);
  std::filesystem::remove(copy);
}

TEST_F(QKBackgroundVideoTest, TheLayerFollowsTheViewsSizeOnTheNextPass) {
  playGalleryStyle(view);
  view->setFrame(Rect(0, 0, 300, 500));
  EXPECT_EQ(video->playerLayer()->frame().size, (Size{207, 368})) << "not yet";
  backend.runDue();
  EXPECT_EQ(video->playerLayer()->frame(), Rect(0, 0, 300, 500));
  EXPECT_EQ(video->darknessOverlayView()->frame(), Rect(0, 0, 300, 500)) << "the overlay resizes with the view";

  // After the clean-up the view's size is no longer followed.
  video->cleanUp();
  view->setFrame(Rect(0, 0, 100, 100));
  backend.runDue();
  EXPECT_EQ(video->playerLayer()->frame(), Rect(0, 0, 300, 500));
}

TEST_F(QKBackgroundVideoTest, AMissingResourceLeavesThePlayingVideoAlone) {
  playGalleryStyle(view);
  backend.advance(0.3);
  auto other = View::create(Rect(0, 0, 50, 50));
  // The flags and the darkness differ from those of the running play, so a lookup that failed only
  // after some were applied would show up in the checks below.
  video->play(other, "no-such-video", "mp4", true, 0.5, false, false, false);
  EXPECT_EQ(video->playerLayer()->superlayer().get(), &view->layer());
  EXPECT_EQ(video->darknessOverlayView()->superview(), view);
  EXPECT_TRUE(other->subviews().empty());
  EXPECT_EQ(video->player()->rate(), 1);
  EXPECT_FALSE(video->player()->isMuted());
}

TEST_F(QKBackgroundVideoTest, PlayingInAnotherViewLeavesNoTraceInTheFirst) {
  playGalleryStyle(view);
  auto second = View::create(Rect(0, 0, 100, 200));
  video->play(second, clip, 0, true, true, false, false);
  // The label is still in the view, so sublayers() does not count the layers of subviews; the
  // player's layer was its one entry.
  EXPECT_TRUE(view->layer().sublayers().empty());
  EXPECT_EQ(view->subviews().size(), 1u);
  EXPECT_EQ(second->layer().sublayers()[0], video->playerLayer());
  // The first view's size is no longer followed.
  view->setFrame(Rect(0, 0, 10, 10));
  // If the first view were still followed, this pass would shrink the layer to 10 x 10.
  backend.runDue();
  EXPECT_EQ(video->playerLayer()->frame(), Rect(0, 0, 100, 200));

  video->cleanUp();
  EXPECT_TRUE(second->layer().sublayers().empty());
  EXPECT_TRUE(second->subviews().empty());
  EXPECT_EQ(video->player()->rate(), 0);
}

TEST_F(QKBackgroundVideoTest, ThumbnailsAtATimeAndAReasonWhenThereIsNone) {
  auto thumb = video->getThumbnailImage(clip, MediaTime::make(3, 2));
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ((*thumb)->pixelWidth(), 360);
  // The same picture the player shows at 1.5 s.
  video->play(view, clip, 0, true, false, false, false);
  video->player()->seekToTime(MediaTime::make(3, 2));
  // Lets the seek take effect before the current picture is read.
  backend.runDue();
  auto shown = video->player()->currentImage();
  ASSERT_TRUE(shown);
  for (auto [x, y] : {std::pair{10, 10}, {180, 320}, {350, 630}}) EXPECT_EQ(shown->colorAt(x, y), (*thumb)->colorAt(x, y));

  auto none = video->getThumbnailImage(clip + ".missing", MediaTime::zero());
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("no such file"), std::string::npos);
}

TEST(QKBackgroundVideoSharedTest, OneInstance) {
  EXPECT_EQ(QKBackgroundVideo::shared(), QKBackgroundVideo::shared());
  // This test makes no play call: the observer is in place without one.
  EXPECT_NE(QKBackgroundVideo::shared()->applicationWillEnterForegroundObserver(), 0u);
}
