#include <benchmark/benchmark.h>

#include "Quillmark/panels/QKBackgroundVideo.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Bundle.h"
#include "kit/media/VideoDecoder.h"
#include "kit/media/VideoImageGenerator.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

using namespace kit;

namespace {

std::string galleryClip() {
  auto p = Bundle::main().pathForResource("video", "mp4");
  return p ? *p : std::string();
}

// A thumbnail of a picked video: open the file, decode and convert its first picture.
void BM_VideoFirstPicture(benchmark::State& state) {
  std::string path = galleryClip();
  if (path.empty()) return state.SkipWithError("no video resource");
  for (auto _ : state) {
    auto image = VideoImageGenerator(VideoAsset::assetWithURL(path)).copyImageAtTime(MediaTime::zero());
    if (!image) return state.SkipWithError(image.error().c_str());
    benchmark::DoNotOptimize(*image);
  }
}
BENCHMARK(BM_VideoFirstPicture)->Unit(benchmark::kMillisecond);

// The decode thread's share of playing: one 360x640 picture decoded and turned into pixels.
void BM_VideoDecodeNextPicture(benchmark::State& state) {
  auto opened = VideoDecoder::open(galleryClip());
  if (!opened) return state.SkipWithError(opened.error().c_str());
  VideoDecoder& d = **opened;
  VideoFrame f;
  AudioChunk a;
  for (auto _ : state) {
    auto e = d.next(f, a);
    if (e == VideoDecoder::Event::End) {
      state.PauseTiming();
      d.seek(0);
      state.ResumeTiming();
      e = d.next(f, a);
    }
    if (e != VideoDecoder::Event::Video) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(f.image);
  }
}
BENCHMARK(BM_VideoDecodeNextPicture)->Unit(benchmark::kMicrosecond);

// Steady state of the gallery's background: per picture of the 24 fps clip, the player's
// hand-over on the main loop (waiting for the decode thread, as the test clock does) and
// drawing the phone window (414x736 points) at `scale` pixels per point with the video
// filling it, into one frame buffer as the window does. At 24 pictures a second, 1 ms per
// picture is 2.4 % of a core.
void BM_BackgroundVideoPerPicture(benchmark::State& state) {
  HeadlessBackend backend;
  auto root = View::create(Rect(0, 0, 414, 736));
  backend.window()->addSubview(root);
  auto video = quillmark::QKBackgroundVideo::create();
  video->play(root, "video", "mp4", true, 0, true, false, false);
  if (!video->player()->currentItem()) return state.SkipWithError("no video resource");
  double scale = double(state.range(0));
  auto window = backend.window();
  auto frame = GraphicsContext::createImage(window->bounds().size, true, scale);
  backend.advance(0.5);
  for (auto _ : state) {
    backend.advance(1.0 / 24);
    frame->setFillColor(Color::black());
    frame->fillRect(window->bounds());
    Renderer::renderView(*window, *frame);
  }
  state.counters["pictures"] = double(video->player()->framesShown());
}
BENCHMARK(BM_BackgroundVideoPerPicture)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
