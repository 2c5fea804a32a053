#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ClipMaker.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/media/VideoPlayback.h"
#include "kit/media/VideoPlayer.h"
#include "kit/media/VideoPlayerItem.h"
#include "kit/media/VideoPlayerLayer.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/ui/WindowFrame.h"

using namespace kit;
using cliptest::ClipSpec;
using cliptest::frameIndex;
using cliptest::ScratchDir;
using cliptest::writeClip;

namespace {

constexpr double kFrame = 1.0 / 24;

// Counts the end notifications of one item.
struct EndCounter {
  explicit EndCounter(const VideoPlayerItem* item, std::function<void()> then = nullptr) {
    id = NotificationCenter::defaultCenter().addObserverForName(
        VideoPlayerItemDidPlayToEndTimeNotification, item, [this, then](const Notification&) {
          ++count;
          if (then) then();
        });
  }
  ~EndCounter() { NotificationCenter::defaultCenter().removeObserver(id); }
  ObserverID id;
  int count = 0;
};

class VideoPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clip = dir.file("bars.mp4");
    ASSERT_EQ(writeClip(clip, ClipSpec{}), "");  // 48 pictures, 24 fps: 2 s
  }
  // The index of the picture the player shows (-1 for none).
  int shown(const VideoPlayer& p) const { return p.currentImage() ? frameIndex(*p.currentImage()) : -1; }

  HeadlessBackend backend;
  ScratchDir dir;
  std::string clip;
};

}  // namespace

TEST_F(VideoPlayerTest, ShowsTheFirstPictureAtOnceAndEachPictureAtItsTime) {
  auto player = VideoPlayer::playerWithURL(clip);
  ASSERT_EQ(player->currentItem()->status(), PlayerItemStatus::ReadyToPlay);
  EXPECT_NEAR(player->currentItem()->duration().seconds(), 2.0, 0.05);
  backend.runDue();
  EXPECT_EQ(shown(*player), 0) << "a paused player shows its first picture";
  backend.advance(0.5);
  EXPECT_EQ(shown(*player), 0) << "paused";
  EXPECT_NEAR(player->currentTime().seconds(), 0, 1e-9);

  player->play();
  const double start = backend.now();
  // Just before and at each picture's time.
  for (int k = 1; k < 48; ++k) {
    backend.advance(start + k * kFrame - 1e-4 - backend.now());
    ASSERT_EQ(shown(*player), k - 1) << "just before picture " << k;
    backend.advance(1e-4);
    ASSERT_EQ(shown(*player), k) << "at picture " << k;
  }
  EXPECT_NEAR(player->currentTime().seconds(), 47 * kFrame, 1e-3);

  // Paused in the middle: time and picture stand still; at rate 2 pictures come twice as fast.
  player->seekToTime(MediaTime::make(1, 2));
  player->pause();
  backend.advance(0.2);
  EXPECT_EQ(shown(*player), 12);
  player->setRate(2);
  backend.advance(0.25);
  EXPECT_EQ(shown(*player), 24);
  EXPECT_NEAR(player->currentTime().seconds(), 1.0, 1e-3);
}

TEST_F(VideoPlayerTest, LoopingFromTheEndNotificationHasNoSeam) {
  auto player = VideoPlayer::playerWithURL(clip);
  player->setActionAtItemEnd(PlayerActionAtItemEnd::None);
  EndCounter ends(player->currentItem().get(), [&] {
    player->seekToTime(MediaTime::zero());
    player->play();
  });
  backend.runDue();
  player->play();
  const double start = backend.now();
  // Watch at a fine step for three loops: which picture shows and since when.
  std::vector<std::pair<double, int>> changes;
  int last = -2;
  for (int step = 0; step < 3 * 2 * 240; ++step) {
    backend.advance(1.0 / 240);
    ASSERT_TRUE(player->currentImage()) << "no picture at " << backend.now() - start;
    int now = shown(*player);
    if (now != last) changes.emplace_back(backend.now() - start, now);
    last = now;
  }
  ASSERT_EQ(changes.size(), 3u * 48u);
  for (size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].second, int(i % 48)) << i;
    // Each picture shows for exactly its own time: the loop adds no gap and no repeat.
    EXPECT_NEAR(changes[i].first, i * kFrame, 1.0 / 240 + 1e-6) << "picture " << i % 48 << " of loop " << i / 48;
  }
  EXPECT_EQ(ends.count, 2);  // the third loop is still running
}

TEST_F(VideoPlayerTest, WithoutALoopItStopsOnTheLastPicture) {
  auto player = VideoPlayer::playerWithURL(clip);
  EndCounter ends(player->currentItem().get());
  backend.runDue();
  player->play();
  backend.advance(3.0);
  EXPECT_EQ(shown(*player), 47);
  EXPECT_EQ(ends.count, 1);
  EXPECT_EQ(player->rate(), 0) << "the default action at the end pauses";
  EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-3);

  // With no action at the end the rate stays, the time stays at the end and the last
  // picture stays on.
  player->setActionAtItemEnd(PlayerActionAtItemEnd::None);
  player->seekToTime(MediaTime::withSeconds(1.9));
  player->play();
  backend.advance(1.0);
  EXPECT_EQ(shown(*player), 47);
  EXPECT_EQ(ends.count, 2);
  EXPECT_EQ(player->rate(), 1);
  EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-3);
}

TEST_F(VideoPlayerTest, SeekingShowsThePictureThereAndReportsWhenDone) {
  auto player = VideoPlayer::playerWithURL(clip);
  backend.runDue();
  std::vector<bool> results;
  player->seekToTime(MediaTime::withSeconds(0.9), [&](bool ok) { results.push_back(ok); });
  player->seekToTime(MediaTime::withSeconds(1.25), [&](bool ok) { results.push_back(ok); });
  backend.runDue();
  EXPECT_EQ(shown(*player), 30) << "paused, the picture at the new time shows";
  EXPECT_EQ(results, (std::vector<bool>{false, true})) << "the first seek was overtaken";
  EXPECT_NEAR(player->currentTime().seconds(), 1.25, 1e-3);
  // Back to the start after the end, and past the end (clamped).
  player->seekToTime(MediaTime::withSeconds(60));
  backend.runDue();
  EXPECT_EQ(shown(*player), 47);
  player->seekToTime(MediaTime::zero());
  backend.runDue();
  EXPECT_EQ(shown(*player), 0);
}

TEST_F(VideoPlayerTest, PausesInTheBackgroundAndPlaysOnReturn) {
  auto player = VideoPlayer::playerWithURL(clip);
  backend.runDue();
  player->play();
  backend.advance(0.5);
  EXPECT_EQ(shown(*player), 12);

  backend.enterBackground();
  EXPECT_EQ(player->rate(), 0);
  EXPECT_TRUE(player->isPausedByBackground());
  uint64_t framesBefore = player->framesShown();
  backend.advance(1.0);
  EXPECT_EQ(player->framesShown(), framesBefore) << "no pictures while in the background";
  EXPECT_NEAR(player->currentTime().seconds(), 0.5, 1e-3);

  backend.enterForeground();
  EXPECT_EQ(player->rate(), 1);
  backend.advance(kFrame);
  EXPECT_EQ(shown(*player), 13) << "goes on where it stopped";

  // Paused by the user before going away: stays paused on return.
  player->pause();
  backend.enterBackground();
  backend.enterForeground();
  EXPECT_EQ(player->rate(), 0);
}

TEST_F(VideoPlayerTest, UnplayableItemsFailWithoutHarmAndCutOffFilesStillEnd) {
  auto missing = VideoPlayer::playerWithURL(dir.file("nothing-here.mp4"));
  EXPECT_EQ(missing->currentItem()->status(), PlayerItemStatus::Failed);
  EXPECT_NE(missing->currentItem()->error().find("no such file"), std::string::npos);
  missing->play();
  missing->seekToTime(MediaTime::withSeconds(1));
  backend.advance(1.0);
  EXPECT_FALSE(missing->currentImage());

  // The front part of a clip (index first): plays what is there, then ends.
  ClipSpec spec;
  spec.faststart = true;
  std::string whole = dir.file("whole.mp4"), cut = dir.file("cut.mp4");
  ASSERT_EQ(writeClip(whole, spec), "");
  {
    std::ifstream in(whole, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 6 / 10));
  }
  auto player = VideoPlayer::playerWithURL(cut);
  ASSERT_EQ(player->currentItem()->status(), PlayerItemStatus::ReadyToPlay);
  EndCounter ends(player->currentItem().get());
  backend.runDue();
  player->play();
  backend.advance(3.0);
  EXPECT_EQ(ends.count, 1);
  EXPECT_GT(shown(*player), 5);
  EXPECT_LT(shown(*player), 47);
}

TEST_F(VideoPlayerTest, TheLayerFillsItsBoundsByGravityAndRedrawsOnlyForNewPictures) {
  auto view = View::create(Rect(0, 0, 100, 100));
  view->setBackgroundColor(Color::white(1));
  auto player = VideoPlayer::playerWithURL(clip);  // 96 x 64
  auto layer = VideoPlayerLayer::playerLayerWithPlayer(player);
  layer->setFrame(view->bounds());
  view->layer().addSublayer(layer);
  EXPECT_FALSE(layer->isReadyForDisplay());
  player->seekToTime(MediaTime::withSeconds(2 * kFrame));  // picture 2: only bar 1 is white
  backend.runDue();
  ASSERT_TRUE(layer->isReadyForDisplay());

  struct Case {
    VideoGravity gravity;
    Rect rect;
    Point white, black;
  } cases[] = {
      // 150 x 100, centred: bar 1 covers x -6.25 ... 12.5.
      {VideoGravity::ResizeAspectFill, Rect(-25, 0, 150, 100), {5, 50}, {20, 50}},
      // 100 x 66.7 with white bars of the view above and below; bar 1 covers 12.5 ... 25.
      {VideoGravity::ResizeAspect, Rect(0, 50 - 100 * 64 / 96.0 / 2, 100, 100 * 64 / 96.0), {18, 50}, {5, 50}},
      {VideoGravity::Resize, Rect(0, 0, 100, 100), {18, 5}, {5, 5}},
  };
  for (const Case& c : cases) {
    layer->setVideoGravity(c.gravity);
    Rect r = layer->videoRect();
    EXPECT_NEAR(r.x(), c.rect.x(), 1e-6);
    EXPECT_NEAR(r.y(), c.rect.y(), 1e-6);
    EXPECT_NEAR(r.width(), c.rect.width(), 1e-6);
    EXPECT_NEAR(r.height(), c.rect.height(), 1e-6);
    auto image = renderViewToImage(*view, 1);
    ASSERT_TRUE(image);
    EXPECT_GT(image->colorAt(int(c.white.x), int(c.white.y)).g, 200) << int(c.gravity);
    EXPECT_LT(image->colorAt(int(c.black.x), int(c.black.y)).g, 60) << int(c.gravity);
  }
  layer->setVideoGravity(VideoGravity::ResizeAspect);
  EXPECT_GT(renderViewToImage(*view, 1)->colorAt(50, 5).g, 250) << "the view shows above a fitted picture";

  // Playing: the render generation moves only when a picture is due.
  player->play();
  backend.advance(kFrame / 2);
  uint64_t generation = View::renderGeneration();
  uint64_t frames = player->framesShown();
  backend.advance(kFrame / 3);
  EXPECT_EQ(View::renderGeneration(), generation) << "nothing new to draw between pictures";
  backend.advance(kFrame / 3);
  EXPECT_GT(View::renderGeneration(), generation);
  backend.advance(1.0);
  EXPECT_EQ(player->framesShown() - frames, 25u);
}

TEST_F(VideoPlayerTest, AfterTheLastPictureTheFirstOnesWaitDecodedForTheLoop) {
  PlaybackEngine engine(PlaybackEngine::Options{clip, 0, nullptr});
  auto indexOf = [](const PlaybackEngine::Take& t) { return t.frame ? frameIndex(*t.frame->image) : -1; };
  for (int loop = 0; loop < 2; ++loop) {
    for (int k = 0; k < 48; ++k) ASSERT_EQ(indexOf(engine.take(k * kFrame, true)), k) << "loop " << loop;
    auto end = engine.take(2.0, true);
    ASSERT_TRUE(end.ended);
    EXPECT_NEAR(end.endTime, 2.0, 1e-6) << "the last picture lasts its full time";
    EXPECT_TRUE(engine.seek(0)) << "the jump back is served from pictures decoded in advance";
    // No waiting: the first picture is there at once.
    auto first = engine.take(0, false);
    ASSERT_EQ(indexOf(first), 0);
    ASSERT_TRUE(first.nextTime);
    EXPECT_NEAR(*first.nextTime, kFrame, 1e-6);
    engine.seek(0);
  }
  // A jump elsewhere is a plain seek.
  EXPECT_FALSE(engine.seek(1.0));
  EXPECT_EQ(indexOf(engine.take(1.0, true)), 24);
  EXPECT_EQ(indexOf(engine.take(1.0 + kFrame, true)), 25);
}

// A short silent clip in a loop (the gallery's background) keeps its pictures as decoded
// through a first pass from its start: later passes show the very same pictures at the same
// times without decoding the file again, and a jump elsewhere still lands on its picture. A
// clip beyond the memory allowed, or a first pass broken off by a jump, is decoded every time.
TEST_F(VideoPlayerTest, LoopsOfAShortClipShowItsPicturesWithoutDecodingThemAgain) {
  struct Case {
    std::string what;
    size_t keptBytes;
    bool jumpInFirstPass;
    bool kept;
  };
  for (const Case& c : {Case{"kept", size_t(32) << 20, false, true}, Case{"too large", 4096, false, false},
                        Case{"first pass broken off", size_t(32) << 20, true, false}}) {
    SCOPED_TRACE(c.what);
    PlaybackEngine engine(PlaybackEngine::Options{clip, 0, nullptr, true, c.keptBytes});
    auto take = [&](double t) { return engine.take(t, true).frame; };
    std::vector<Ref<Image>> firstPass;
    if (c.jumpInFirstPass) {
      ASSERT_TRUE(take(0));
      engine.seek(0);
    }
    for (int loop = 0; loop < 3; ++loop) {
      for (int k = 0; k < 48; ++k) {
        auto f = take(k * kFrame);
        ASSERT_TRUE(f);
        ASSERT_EQ(frameIndex(*f->image), k) << "loop " << loop;
        EXPECT_NEAR(f->time, k * kFrame, 1e-6);
        if (loop == 0) firstPass.push_back(f->image);
        else ASSERT_EQ(f->image->pixels().bytes, firstPass[size_t(k)]->pixels().bytes) << "picture " << k;
      }
      auto end = engine.take(2.0, true);
      ASSERT_TRUE(end.ended);
      EXPECT_NEAR(end.endTime, 2.0, 1e-6);
      EXPECT_TRUE(engine.seek(0)) << "the loop is served at once";
    }
    const uint64_t afterLoops = engine.picturesDecoded();
    if (c.kept) EXPECT_EQ(afterLoops, 48u);
    else EXPECT_GE(afterLoops, 3 * 48u);
    // A jump into the clip and on to its end, then round again.
    EXPECT_FALSE(engine.seek(1.0));
    EXPECT_EQ(frameIndex(*take(1.0)->image), 24);
    for (int k = 25; k < 48; ++k) ASSERT_EQ(frameIndex(*take(k * kFrame)->image), k);
    ASSERT_TRUE(engine.take(2.0, true).ended);
    EXPECT_TRUE(engine.seek(0));
    for (int k = 0; k < 48; ++k) ASSERT_EQ(frameIndex(*take(k * kFrame)->image), k) << "after the jump";
  }
}

namespace {

// What lies over the gallery's video, in small: a darkening gradient with thin lines across
// it, a translucent card with an opaque disc and a title.
Ref<Image> gridPicture(Size s) {
  auto ctx = GraphicsContext::createImage(s, false, 1);
  for (int y = 0; y < int(s.height) / 3; ++y) {
    ctx->setFillColor(Color(0, 0, 0, 0.8 * (1 - 3.0 * y / s.height)));
    ctx->fillRect(Rect(0, y, s.width, 1));
  }
  ctx->setFillColor(Color(1, 1, 1, 0.3));
  for (double x = 7; x < s.width; x += 19) ctx->fillRect(Rect(x, 0, 1, s.height));
  for (double y = 11; y < s.height; y += 23) ctx->fillRect(Rect(0, y, s.width, 1));
  return ctx->makeImage();
}

Ref<Image> discPicture(Size s) {
  auto ctx = GraphicsContext::createImage(s, false, 1);
  ctx->setFillColor(Color(0.05, 0.45, 0.75, 1));
  ctx->fillEllipseInRect(Rect({0, 0}, s));
  return ctx->makeImage();
}

struct VideoUnderKeptPictures {
  Ref<Window> window = Window::create(Rect(0, 0, 200, 300));
  Ref<View> container = View::create(Rect(0, 0, 200, 300));
  Ref<View> video = View::create(Rect(0, 0, 200, 300));
  Ref<VideoPlayerLayer> layer;
  Ref<ImageView> grid = ImageView::create(Rect(0, 0, 200, 300));
  Ref<View> card = View::create(Rect(31, 62, 140, 161));
  Ref<ImageView> disc = ImageView::create(Rect(45, 30, 50, 50));
  Ref<Label> title = Label::create(Rect(10, 100, 120, 30));

  explicit VideoUnderKeptPictures(const Ref<VideoPlayer>& player) {
    window->addSubview(container);
    container->setBackgroundColor(Color(0, 0, 0, 1));
    container->addSubview(video);
    layer = VideoPlayerLayer::playerLayerWithPlayer(player);
    layer->setFrame(video->bounds());
    layer->setVideoGravity(VideoGravity::ResizeAspectFill);
    video->layer().addSublayer(layer);
    grid->setImage(gridPicture(grid->bounds().size));
    card->setBackgroundColor(Color(1, 1, 1, 0.35));
    card->layer().setCornerRadius(12);
    card->layer().setBorderWidth(1.5);
    card->layer().setBorderColor(Color(1, 1, 1, 0.9));
    disc->setImage(discPicture(disc->bounds().size));
    title->setText("New Project");
    title->setTextColor(Color(1, 1, 1, 1));
    card->addSubview(disc);
    card->addSubview(title);
    container->addSubview(grid);
    container->addSubview(card);
    Renderer::keepRuns(container, {video});
  }
};

struct Frame {
  WindowFrame frame;
  Frame(double scale) { frame.reset(int(200 * scale), int(300 * scale), {200, 300}); }
};

std::string firstDifference(const WindowFrame& a, const WindowFrame& b) {
  for (int y = 0; y < a.pixelHeight(); ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(a.data() + size_t(y) * size_t(a.stride()));
    const auto* rb = reinterpret_cast<const uint32_t*>(b.data() + size_t(y) * size_t(b.stride()));
    for (int x = 0; x < a.pixelWidth(); ++x)
      if (ra[x] != rb[x]) return "pixel " + std::to_string(x) + "," + std::to_string(y);
  }
  return "";
}

uint32_t framePixel(const WindowFrame& f, double x, double y) {
  const int px = int(x * f.scale()), py = int(y * f.scale());
  return reinterpret_cast<const uint32_t*>(f.data() + size_t(py) * size_t(f.stride()))[px] & 0xFFFFFFu;
}

}  // namespace

// The gallery: a background video with what lies over it kept as one picture. The video's
// scale-up draws that picture over each row as it writes it; the frame must be the very one the
// renderer draws when it puts the picture over the video itself, at every density, for every
// new picture of the video, after the kept picture changed and when only part of the window is
// drawn.
TEST_F(VideoPlayerTest, APictureKeptOverTheVideoIsDrawnWithItAsTheRendererDrawsIt) {
  // A little over a picture's time: the picture due is surely shown.
  const double kPicture = kFrame * 1.01;
  auto player = VideoPlayer::playerWithURL(clip);
  player->seekToTime(MediaTime::withSeconds(5 * kFrame));
  backend.runDue();
  ASSERT_TRUE(player->currentImage());
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    VideoUnderKeptPictures drawnWith(player), drawnApart(player);
    // Something of its own over the video (here drawing nothing): the renderer puts the kept
    // picture over it.
    auto over = View::create(Rect(0, 0, 1, 1));
    over->setAlpha(0.5);
    drawnApart.video->addSubview(over);
    Frame with(scale), apart(scale);
    struct Step {
      std::string what;
      std::function<void()> change;
      bool withVideo = true;  // the kept picture drawn with the video (no view of it changing)
    };
    std::vector<Step> steps = {
        {"the first frame", [] {}},
        {"a new picture", [&] { backend.advance(kPicture); }},
        {"the card changes", [&] {
           drawnWith.card->setBackgroundColor(Color(0.2, 0.6, 1, 0.5));
           drawnApart.card->setBackgroundColor(Color(0.2, 0.6, 1, 0.5));
         }},
        {"and again", [&] {
           drawnWith.card->setBackgroundColor(Color(1, 1, 1, 0.2));
           drawnApart.card->setBackgroundColor(Color(1, 1, 1, 0.2));
         }},
        {"the next picture", [&] { backend.advance(kPicture); }},
        {"the title only", [&] {
           drawnWith.title->setText("Other");
           drawnApart.title->setText("Other");
         }},
        {"two more pictures", [&] { backend.advance(2 * kPicture); }},
        // While a view of it animates the kept picture is let go and its views drawn one by
        // one; afterwards a new picture is kept, which must not be taken for the one before.
        {"a view of the kept picture animates", [&] {
           for (auto* s : {&drawnWith, &drawnApart}) {
             auto card = s->card;
             View::animate(0.1, [card] { card->setAlpha(0.4); });
           }
           backend.advance(0.05);
         }, false},
        {"and has come to rest", [&] { backend.advance(0.1); }, false},
        {"the next picture after", [&] { backend.advance(kPicture); }},
    };
    // The card changes frame after frame (drawn on its own, the grid kept alone), then the grid
    // animates (let go) and all comes to rest: the picture kept then is another one, though it
    // may take the memory of the one before (done a few times over: it may or may not).
    auto move = [&](const char* what) {
      return Step{what, [&] {
                    for (auto* s : {&drawnWith, &drawnApart}) s->card->setCenter({s->card->center().x + 3, s->card->center().y});
                  }, false};
    };
    for (int round = 0; round < 4; ++round) {
      steps.push_back(move("the card moves"));
      steps.push_back(move("and moves on"));
      steps.push_back(move("and on"));
      steps.push_back(Step{"the grid fades", [&, round] {
                             for (auto* s : {&drawnWith, &drawnApart}) {
                               auto grid = s->grid;
                               View::animate(0.1, [grid, round] { grid->setAlpha(round % 2 ? 1 : 0.7); });
                             }
                             backend.advance(0.05);
                           }, false});
      steps.push_back(Step{"all at rest", [&] { backend.advance(0.1); }, false});
      steps.push_back(Step{"a picture later", [&] { backend.advance(kPicture); }});
    }
    player->seekToTime(MediaTime::zero());
    backend.runDue();
    player->play();
    for (const auto& [what, change, withVideo] : steps) {
      SCOPED_TRACE(what);
      change();
      const uint64_t before = Renderer::runPicturesDrawnBeneath();
      ASSERT_TRUE(with.frame.draw(*drawnWith.window));
      const uint64_t drawnBeneath = Renderer::runPicturesDrawnBeneath() - before;
      // Apart, the renderer puts the picture over the video with cairo's own compositing.
      Renderer::setOwnRunCompositing(false);
      const bool drawnApartNow = apart.frame.draw(*drawnApart.window);
      Renderer::setOwnRunCompositing(true);
      ASSERT_TRUE(drawnApartNow);
      EXPECT_EQ(Renderer::runPicturesDrawnBeneath() - before, drawnBeneath) << "the view's own drawing keeps it apart";
      EXPECT_EQ(firstDifference(with.frame, apart.frame), "");
      if (withVideo) {
        EXPECT_EQ(drawnBeneath, 1u) << "drawn with the video";
      }
    }
    player->pause();
  }
}

// What the video's own view draws over the picture (a badge) lies under what is kept over the
// view: the kept picture is not drawn with the video then.
TEST_F(VideoPlayerTest, WhatTheVideosViewDrawsOverItStaysUnderWhatIsKeptOverTheView) {
  auto player = VideoPlayer::playerWithURL(clip);
  backend.runDue();
  ASSERT_TRUE(player->currentImage());
  VideoUnderKeptPictures s(player);
  auto badge = View::create(Rect(20, 250, 40, 40));
  badge->setBackgroundColor(Color(1, 0, 0, 1));
  s.video->addSubview(badge);
  auto cover = ImageView::create(Rect(30, 260, 40, 40));
  cover->setImage(discPicture({40, 40}));
  cover->setContentMode(ContentMode::ScaleToFill);
  cover->setBackgroundColor(Color(0, 0, 1, 1));
  s.container->addSubview(cover);
  Frame f(2);
  const uint64_t before = Renderer::runPicturesDrawnBeneath();
  ASSERT_TRUE(f.frame.draw(*s.window));
  EXPECT_EQ(Renderer::runPicturesDrawnBeneath(), before);
  EXPECT_EQ(framePixel(f.frame, 22, 252), 0xFF0000u) << "the badge over the video";
  EXPECT_EQ(framePixel(f.frame, 31, 261), 0x0000FFu) << "the kept picture over the badge";
}
