#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillmark/panels/PellamScreenRecorder.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/media/MediaTestSupport.h"
#include "kit/ui/View.h"

namespace quillmark {

// A recorder test on the virtual clock with a phone screen of odd size (375x667 points), a
// fresh home, and the console captured.
class PellamRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::HeadlessBackend::Options options;
    options.device = *kit::Device::profileNamed("iPhone6");
    options.renderOnStep = false;
    backend = std::make_unique<kit::HeadlessBackend>(options);
    previousLog_ = kit::setLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      log_.push_back(line);
    });
  }
  void TearDown() override {
    kit::DispatchQueue::global().waitIdle();
    kit::setLogSink(previousLog_);
    backend.reset();
  }

  bool logged(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  // A white screen-sized view with a red square that slides from left to right in 2 s.
  kit::Ref<kit::View> movingView() {
    auto root = kit::View::create(kit::Rect(0, 0, 375, 667));
    root->setBackgroundColor(kit::Color::whiteColor());
    auto square = kit::View::create(kit::Rect(10, 300, 60, 60));
    square->setBackgroundColor(kit::Color::rgba(1, 0, 0, 1));
    root->addSubview(square);
    kit::View::animate(2, 0, kit::AnimationOptionCurveLinear, [square] { square->setCenter({335, 330}); });
    return root;
  }

  // Moves the virtual clock on by whole frames at 24 per second, letting the encoder take each
  // frame before the next (the encoder's thread runs in real time).
  void runFrames(int frames, const std::function<kit::Ref<kit::MovieWriter>()>& writer) {
    const double start = backend->now();
    for (int i = 1; i <= frames; ++i) {
      // To just past each fire date, so rounding never moves a frame to the next step.
      backend->advance(start + i / 24.0 + 1e-9 - backend->now());
      if (auto w = writer()) w->waitForQueuedFrames();
    }
  }
  void runFrames(int frames, PellamScreenRecorder& r) {
    runFrames(frames, [&r] { return r.videoWriter(); });
  }

  // Stops and waits for the handler's path.
  std::string stop(PellamScreenRecorder& r) {
    std::optional<std::string> got;
    r.stopRecordingWithHandler([&](const std::string& path) { got = path; });
    EXPECT_TRUE(mediatest::pumpUntil([&] { return got.has_value(); }));
    return got.value_or("(no answer)");
  }

  mediatest::ScopedHome home;
  std::unique_ptr<kit::HeadlessBackend> backend;

 private:
  kit::LogSink previousLog_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// The x of the centre of the red pixels of a decoded RGB frame; -1 when there are none.
inline double redCentreX(const std::vector<uint8_t>& rgb, int width) {
  double sum = 0;
  long count = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (rgb[i] > 180 && rgb[i + 1] < 90 && rgb[i + 2] < 90) {
      sum += double((i / 3) % size_t(width));
      ++count;
    }
  return count ? sum / double(count) : -1;
}

}  // namespace quillmark
