#pragma once
// Opens the editor on the headless backend the way the gallery does: a host screen presents it
// with a fake opener that answers the project parameters and records the reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ViewController.h"

namespace qmtest {

using quillmark::QKDrawingViewController;

class FakeOpener : public quillmark::QKDrawingViewControllerDelegate {
 public:
  struct Report {
    std::string what;  // "save", "cancel", "delete"
    double at;
  };
  uint64_t width = 1080, height = 1920;
  std::string mode = "BlankProject";
  int64_t number = 0;
  int widthReads = 0;
  std::vector<Report> reports;

  void viewControllerDidSaveDrawing(QKDrawingViewController&) override { record("save"); }
  void viewControllerDidCancelDrawing(QKDrawingViewController&) override { record("cancel"); }
  void viewControllerDidDeleteDrawing(QKDrawingViewController&) override { record("delete"); }
  uint64_t projectWidthValue() const override {
    ++const_cast<FakeOpener*>(this)->widthReads;
    return width;
  }
  void setProjectWidthValue(uint64_t v) override { width = v; }
  uint64_t projectHeightValue() const override { return height; }
  void setProjectHeightValue(uint64_t v) override { height = v; }
  std::string projectModeName() const override { return mode; }
  void setProjectModeName(const std::string& v) override { mode = v; }
  int64_t templateNumber() const override { return number; }
  void setTemplateNumber(int64_t v) override { number = v; }

 private:
  void record(const std::string& what) { reports.push_back({what, kit::RunLoop::main().now()}); }
};

// One editor session on one device profile, in a home folder of its own.
class EditorSession {
 public:
  explicit EditorSession(const std::string& device = "iPhone6Plus") {
    static int counter = 0;
    home_ = std::filesystem::temp_directory_path() /
            ("qk-setup-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    kit::HeadlessBackend::Options options;
    if (auto p = kit::Device::profileNamed(device)) options.device = *p;
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    host_ = std::make_shared<kit::ViewController>();
    backend_->setRootViewController(host_);
    backend_->runDue();
    previousSink_ = kit::setLogSink([this](const std::string& line) { logLines.push_back(line); });
  }
  ~EditorSession() {
    editor.reset();
    backend_.reset();
    kit::setLogSink(previousSink_);
    kit::UserDefaults::resetStandard();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Presents a new editor for the opener's project (an existing one when `id` is given) and
  // lets the presentation finish; the deferred phases of the load are still pending.
  kit::Ref<QKDrawingViewController> open(const std::string& id = "", bool animated = false) {
    if (host_->presentedViewController()) {
      host_->dismissViewControllerAnimated(false);
      backend_->runDue();
    }
    editor = std::make_shared<QKDrawingViewController>();
    editor->setDelegate(opener);
    if (!id.empty()) editor->setDrawingID(id);
    host_->presentViewController(editor, animated);
    backend_->runDue();
    EXPECT_TRUE(editor->isViewLoaded());
    return editor;
  }

  kit::HeadlessBackend& backend() { return *backend_; }
  const std::filesystem::path& home() const { return home_; }
  std::string projectFolder(const std::string& id) const {
    return kit::Paths::documents() + "/drawings/" + id;
  }
  bool loggedLine(const std::string& line) const {
    for (const auto& l : logLines)
      if (l == line) return true;
    return false;
  }

  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  kit::Ref<QKDrawingViewController> editor;
  std::vector<std::string> logLines;

 private:
  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  kit::Ref<kit::ViewController> host_;
  kit::LogSink previousSink_;
};

}  // namespace qmtest
