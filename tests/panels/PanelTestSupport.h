/*
 * Gives each panel test a clean start: an empty home folder, reset user defaults, no cached
 * images, a captured log and a headless window. Much of that state belongs to the process rather
 * than to the test, so SetUp resets it and TearDown puts back the log sink and clears the rest.
 * Derived fixtures may choose a device before calling SetUp.
 */
#pragma once
// A headless window on the virtual clock with a fresh home folder, for the panels' tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quillmark/panels/QKImageLoader.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"

namespace panels_test {

inline kit::Ref<kit::Image> solidImage(kit::Size size, kit::Color color, double scale = 1) {
  auto ctx = kit::GraphicsContext::createImage(size, true, scale);
  ctx->setFillColor(color);
  ctx->fillRect(kit::Rect({0, 0}, size));
  return ctx->makeImage();
}

class PanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id separates test programs running side by side, and the counter separates tests
    // within one program.
    home_ = std::filesystem::temp_directory_path() /
            ("qk-panels-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    // A process id can come round again, so a folder left by an earlier run is removed first.
    std::filesystem::remove_all(home_);
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    quillmark::QKImageLoader::shared().removeAllImages();
    // The sink captures this fixture, so TearDown must restore the previous one before the fixture
    // is destroyed.
    previousLog_ = kit::setLogSink([this](const std::string& line) { log_.push_back(line); });
    kit::HeadlessBackend::Options options;
    options.renderOnStep = false;
    // The profile is dereferenced unchecked, so device_ must name a known one.
    if (!device_.empty()) options.device = *kit::Device::profileNamed(device_);
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    backend_->window()->makeKeyAndVisible();
  }
  void TearDown() override {
    // Background work has to end before the backend and the home folder it may use are taken away.
    kit::DispatchQueue::global().waitIdle();
    backend_.reset();
    kit::setLogSink(previousLog_);
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }
  // Lets the background reads finish and their results arrive.
  void finishLoading() {
    // The order matters: the reads must be finished before the run loop can deliver their results.
    kit::DispatchQueue::global().waitIdle();
    backend_->runDue();
  }
  bool logged(const std::string& line) const {
    for (auto& l : log_)
      if (l == line) return true;
    return false;
  }

  std::string device_;  // set before SetUp runs to pick a profile
  static inline int counter_ = 0;
  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  kit::LogSink previousLog_;
  std::vector<std::string> log_;
};

}  // namespace panels_test
