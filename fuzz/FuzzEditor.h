/*
 * Presents editors over one headless host that lives as long as the process, all on the same
 * project folder. A caller empties that folder with clear(), puts files there and calls open(),
 * which closes the editor of the open before and lets the new one finish its timed work. The
 * harness is the editor's delegate as well: it answers with a fixed canvas size and mode and
 * ignores what the editor reports. summary() then reduces the layers to plain values that can be
 * compared across a save and a reopen.
 */
#pragma once
// The editor, headless, opening project folders of a scratch home the way the gallery opens
// them, with every deferred step of the load run on the virtual clock.
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"

namespace qmfuzz {

// Has to be owned by a shared_ptr, as shared() arranges: open() passes the harness on as delegate
// through shared_from_this(), which throws std::bad_weak_ptr otherwise.
class EditorHarness : public quillmark::QKDrawingViewControllerDelegate,
                      public std::enable_shared_from_this<EditorHarness> {
 public:
  // A small canvas keeps the flattened image of a save cheap.
  static constexpr uint64_t kWidth = 120, kHeight = 200;
  static constexpr const char* kProject = "F0220000-0000-4000-8000-000000000001";

  static EditorHarness& shared() {
    // start() calls scratch(), so the scratch folder's static is complete before this one. Statics
    // go in reverse order at exit, hence the harness is destroyed while its folder still exists.
    static std::shared_ptr<EditorHarness> harness = [] {
      auto h = std::make_shared<EditorHarness>();
      h->start();
      return h;
    }();
    return *harness;
  }

  std::string folder() const { return kit::Paths::documents() + "/drawings/" + kProject; }

  // Empties the project folder and its store leftovers.
  void clear() {
    // With an error code, a name that does not exist, or one that cannot be removed, does not
    // throw.
    std::error_code ec;
    for (const char* suffix : {"", "_bak", "_tmp", "_ready"}) std::filesystem::remove_all(folder() + suffix, ec);
    std::filesystem::create_directories(folder(), ec);
  }

  kit::Ref<quillmark::QKDrawingViewController> open() {
    close();
    editor_ = std::make_shared<quillmark::QKDrawingViewController>();
    editor_->setDelegate(std::static_pointer_cast<quillmark::QKDrawingViewControllerDelegate>(shared_from_this()));
    editor_->setDrawingID(kProject);
    host_->presentViewController(editor_, false);
    backend_->runDue();
    backend_->advance(2.5);  // stickers re-fit at 1 s, tap recognisers at 2 s
    return editor_;
  }

  void close() {
    if (host_->presentedViewController()) host_->dismissViewControllerAnimated(false);
    backend_->runDue();
    // The harness lets go of the editor before the clock moves, so that what its release queues
    // can run within this call.
    editor_.reset();
    backend_->advance(3);  // the editor's release and anything it left queued
  }

  void viewControllerDidSaveDrawing(quillmark::QKDrawingViewController&) override {}
  void viewControllerDidCancelDrawing(quillmark::QKDrawingViewController&) override {}
  void viewControllerDidDeleteDrawing(quillmark::QKDrawingViewController&) override {}
  uint64_t projectWidthValue() const override { return kWidth; }
  void setProjectWidthValue(uint64_t) override {}
  uint64_t projectHeightValue() const override { return kHeight; }
  void setProjectHeightValue(uint64_t) override {}
  std::string projectModeName() const override { return "BlankProject"; }
  void setProjectModeName(const std::string&) override {}
  int64_t templateNumber() const override { return 0; }
  void setTemplateNumber(int64_t) override {}

 private:
  void start() {
    kit::setLogSink([](const std::string&) {});
    kit::Paths::setHome(scratch() + "/home");
    kit::UserDefaults::resetStandard();
    quillmark::registerApplicationFonts();
    kit::HeadlessBackend::Options options;
    options.renderOnStep = false;
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    host_ = std::make_shared<kit::ViewController>();
    backend_->setRootViewController(host_);
    backend_->runDue();
  }

  // Destroyed from the bottom up: the editor, then its host, and the backend last.
  std::unique_ptr<kit::HeadlessBackend> backend_;
  kit::Ref<kit::ViewController> host_;
  kit::Ref<quillmark::QKDrawingViewController> editor_;
};

// What of an open project must survive a save and a reopen.
struct LayerSummary {
  std::string id, name, animation;
  bool visible = false;
  int32_t transparency = 0;
  int pixelWidth = 0, pixelHeight = 0;
  friend bool operator==(const LayerSummary&, const LayerSummary&) = default;
};

inline std::vector<LayerSummary> summary(quillmark::QKDrawingViewController& editor) {
  std::vector<LayerSummary> out;
  for (const auto& l : editor.layers()) {
    LayerSummary s{l->layerID(), l->layerName(), l->layerAnimationName(), l->visible(), l->transparency()};
    // A layer without an image view or without a picture keeps 0 by 0. Only the size of a picture
    // is compared, not its pixels.
    auto iv = l->imageView();
    if (auto img = iv ? iv->image() : nullptr) {
      s.pixelWidth = img->pixelWidth();
      s.pixelHeight = img->pixelHeight();
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace qmfuzz
