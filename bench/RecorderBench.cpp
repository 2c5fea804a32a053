// Screen recording of a story-sized (1080x1920) layer: does the recorder keep up with its
// 24 frames per second in real time, and what does one frame cost the encoder?
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include "Quillmark/panels/PellamScreenRecorder.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/media/MovieWriter.h"
#include "kit/media/MovieWriterPixelBufferAdaptor.h"
#include "kit/ui/View.h"

using namespace kit;

namespace {

// A story-sized screen at one pixel per point, a fresh home, the real clock and a quiet console.
struct StoryScreen {
  DeviceProfile previousDevice = Device::current();
  double previousScale = GraphicsContext::mainScreenScale();
  std::shared_ptr<Clock> previousClock = RunLoop::main().clock();
  LogSink previousLog = setLogSink([](const std::string&) {});
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("qm-recorder-bench-" + std::to_string(::getpid()));

  StoryScreen() {
    DeviceProfile story;
    story.name = "Story";
    story.points = {1080, 1920};
    story.scale = 1;
    Device::setCurrent(story);
    GraphicsContext::setMainScreenScale(1);
    RunLoop::main().reset();
    RunLoop::main().setClock(std::make_shared<SteadyClock>());
    std::filesystem::remove_all(home);
    Paths::setHome(home.string());
  }
  ~StoryScreen() {
    RunLoop::main().reset();
    RunLoop::main().setClock(previousClock);
    GraphicsContext::setMainScreenScale(previousScale);
    Device::setCurrent(previousDevice);
    setLogSink(previousLog);
    std::filesystem::remove_all(home);
  }
};

// A poster of coloured panels with one panel sliding across it for `seconds`.
Ref<View> poster(double seconds) {
  auto root = View::create(Rect(0, 0, 1080, 1920));
  root->setBackgroundColor(Color::rgba(0.97, 0.93, 0.86));
  for (int i = 0; i < 24; ++i) {
    auto v = View::create(Rect(0, 0, 260, 180));
    v->setCenter({140.0 + (i % 4) * 270, 160.0 + (i / 4) * 300});
    v->setBackgroundColor(Color::hsb(i / 24.0, 0.6, 0.9, 0.85));
    if (i % 3 == 0) v->layer().setCornerRadius(30);
    root->addSubview(v);
  }
  auto mover = View::create(Rect(0, 800, 300, 300));
  mover->setBackgroundColor(Color::rgba(0.9, 0.2, 0.3));
  root->addSubview(mover);
  View::animate(seconds, 0, AnimationOptionCurveLinear, [mover] { mover->setCenter({930, 950}); });
  return root;
}

// Five seconds of recording in real time. Counters: frames taken, frames dropped (by the
// recorder or the writer), the main thread's time per frame (render and hand-over) and the
// encoder thread's time per frame.
void BM_ScreenRecorderStoryRealTime(benchmark::State& state) {
  StoryScreen screen;
  const double seconds = 5;
  for (auto _ : state) {
    auto view = poster(seconds);
    auto recorder = quillmark::PellamScreenRecorder::create();
    recorder->setCaptureLayer(view->layerRef());
    recorder->startRecording();
    auto writer = recorder->videoWriter();
    const auto start = std::chrono::steady_clock::now();
    double mainBusy = 0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
      RunLoop::main().waitForWork(0.005);
      auto t0 = std::chrono::steady_clock::now();
      RunLoop::main().runDue();
      mainBusy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    std::atomic<bool> done{false};
    std::string path;
    recorder->stopRecordingWithHandler([&](const std::string& p) {
      path = p;
      done = true;
    });
    while (!done) {
      RunLoop::main().waitForWork(0.01);
      RunLoop::main().runDue();
    }
    if (path.empty()) state.SkipWithError("the movie was not saved");
    const double frames = double(recorder->frameCount());
    state.counters["frames"] = frames;
    state.counters["dropped"] = double(recorder->droppedFrameCount() + writer->droppedFrameCount());
    state.counters["main_ms_per_frame"] = frames > 0 ? 1000 * mainBusy / frames : 0;
    state.counters["encode_ms_per_frame"] =
        writer->writtenFrameCount() ? 1000 * writer->encodingSeconds() / double(writer->writtenFrameCount()) : 0;
  }
}
BENCHMARK(BM_ScreenRecorderStoryRealTime)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The writer alone: one 1080x1920 frame converted and encoded per iteration (waiting while the
// queue is full), so the time per iteration is the encoder's sustained cost of a frame.
void BM_MovieWriterStoryFrame(benchmark::State& state) {
  StoryScreen screen;
  auto writer = *MovieWriter::create(Paths::documents() + "/bench.mp4");
  VideoOutputSettings settings;
  settings.width = 1080;
  settings.height = 1920;
  settings.averageBitRate = 1080 * 1920;
  auto input = MovieWriterInput::videoInput(settings);
  auto adaptor = MovieWriterPixelBufferAdaptor::create(input);
  writer->addInput(input);
  writer->startWriting();
  writer->startSessionAtSourceTime(MediaTime::zero());
  // Frames that differ, as a recording's do, so the encoder cannot skip its work.
  std::vector<std::shared_ptr<const PixelBuffer>> frames;
  for (int k = 0; k < 8; ++k) {
    auto px = std::make_shared<PixelBuffer>(1080, 1920);
    for (int y = 0; y < 1920; ++y)
      for (int x = 0; x < 1080; ++x)
        px->row(y)[x] = 0xFF000000u | uint32_t((x + 9 * k) & 255) << 16 | uint32_t((y + 5 * k) & 255) << 8 |
                        uint32_t((x ^ y) & 255);
    frames.push_back(px);
  }
  int64_t n = 0;
  for (auto _ : state) {
    while (!input->isReadyForMoreMediaData()) writer->waitForQueuedFrames();
    ++n;
    adaptor->appendPixelBufferWithPresentationTime(frames[size_t(n) % frames.size()], MediaTime::make(n, 24));
  }
  writer->waitForQueuedFrames();
  std::promise<void> done;
  writer->finishWritingWithCompletionHandler([&] { done.set_value(); });
  done.get_future().wait();
  state.SetItemsProcessed(n);
  state.counters["dropped"] = double(writer->droppedFrameCount());
  state.counters["encode_ms_per_frame"] =
      writer->writtenFrameCount() ? 1000 * writer->encodingSeconds() / double(writer->writtenFrameCount()) : 0;
}
BENCHMARK(BM_MovieWriterStoryFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
