#pragma once
// A home folder of its own, a headless window with a plain root screen on the virtual clock,
// and the console captured: what the sharing services and the photo library need.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/OwnedFolder.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace qmtest {

// A picture of one colour, one pixel per point.
inline kit::Ref<kit::Image> solidPicture(kit::Size size, kit::Color color) {
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  ctx->setFillColor(color);
  ctx->fillRect(kit::Rect({0, 0}, size));
  return ctx->makeImage();
}

class ServicesHome {
 public:
  ServicesHome() {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("qm-services-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    kit::Paths::setHome(dir.string());
    kit::UserDefaults::resetStandard();
    backend = std::make_unique<kit::HeadlessBackend>();
    root = std::make_shared<kit::ViewController>();
    backend->setRootViewController(root);
    backend->runDue();
    previousSink = kit::setLogSink([this](const std::string& line) { log.push_back(line); });
  }
  ~ServicesHome() {
    kit::DispatchQueue::global().waitIdle();
    backend.reset();
    kit::setLogSink(previousSink);
    kit::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Lets background work and what it posts back run, with time for presentations.
  void settle(double seconds = 0.5) {
    for (int i = 0; i < 4; ++i) {
      kit::DispatchQueue::global().waitIdle();
      backend->advance(seconds / 4);
    }
    kit::DispatchQueue::global().waitIdle();
    backend->runDue();
  }
  // The alert on top of the window, if one is shown.
  kit::Ref<kit::AlertController> alert() const {
    auto top = backend->window()->topPresentedViewController();
    return std::dynamic_pointer_cast<kit::AlertController>(top);
  }
  // Entry names of a folder, sorted ("" for a missing folder: none).
  // The entries of a folder, but for the marker that says it is the program's.
  static std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
      if (e.path().filename() != kit::OwnedFolder::kMarkerName) out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::filesystem::path dir;
  std::unique_ptr<kit::HeadlessBackend> backend;
  kit::Ref<kit::ViewController> root;
  std::vector<std::string> log;
  kit::LogSink previousSink;
};

}  // namespace qmtest
