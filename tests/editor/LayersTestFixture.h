#pragma once
// An editor on a new 1080x1920 project, shown in a headless window on the virtual clock,
// with helpers to put image layers on its canvas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/components/AlertDialog.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UndoManager.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

namespace layers_test {

using quillmark::QKDrawingLayer;
using quillmark::QKDrawingViewController;

class Opener : public quillmark::QKDrawingViewControllerDelegate {
 public:
  void viewControllerDidSaveDrawing(QKDrawingViewController&) override { ++saved; }
  void viewControllerDidCancelDrawing(QKDrawingViewController&) override { ++cancelled; }
  void viewControllerDidDeleteDrawing(QKDrawingViewController&) override {}
  uint64_t projectWidthValue() const override { return width; }
  void setProjectWidthValue(uint64_t v) override { width = v; }
  uint64_t projectHeightValue() const override { return height; }
  void setProjectHeightValue(uint64_t v) override { height = v; }
  std::string projectModeName() const override { return "BlankProject"; }
  void setProjectModeName(const std::string&) override {}
  int64_t templateNumber() const override { return 0; }
  void setTemplateNumber(int64_t) override {}
  uint64_t width = 1080, height = 1920;
  int saved = 0, cancelled = 0;  // the reports heard
};

inline kit::Ref<kit::Image> solidImage(kit::Size size, kit::Color color) {
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  ctx->setFillColor(color);
  ctx->fillRect(kit::Rect({0, 0}, size));
  return ctx->makeImage();
}

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("qk-layers-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(home_);
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    previousLog_ = kit::setLogSink([this](const std::string& line) { log_.push_back(line); });
    kit::HeadlessBackend::Options options;
    options.renderOnStep = false;
    backend_ = std::make_unique<kit::HeadlessBackend>(options);
    opener_ = std::make_shared<Opener>();
    editor_ = std::make_shared<QKDrawingViewController>();
    editor_->setDelegate(opener_);
    backend_->setRootViewController(editor_);
    backend_->advance(3);  // every delayed step of the load has run
  }

  void TearDown() override {
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
    editor_.reset();
    backend_.reset();
    kit::setLogSink(previousLog_);
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  // A new front layer showing a solid image in `frame` (canvas points).
  kit::Ref<QKDrawingLayer> addImageLayer(const kit::Rect& frame, kit::Color color = kit::Color::black(),
                                         const std::string& name = "Extra") {
    editor_->addNewLayer();
    auto layer = editor_->layers().front();
    layer->setLayerName(name);
    auto view = layer->imageView();
    view->setImage(solidImage(frame.size, color));
    view->setFrame(frame);
    return layer;
  }

  // A new front text layer in `frame` with its sticker saying `text` over it, as a text layer
  // opened from a project has; the editor's tap set-up has run.
  std::pair<kit::Ref<QKDrawingLayer>, kit::Ref<quillmark::VelaStickerLabelView>> addTextLayer(const kit::Rect& frame,
                                                                                            const std::string& text) {
    auto layer = addImageLayer(frame, kit::Color::clear(), "Text");
    layer->imageView()->setImage(nullptr);
    auto sticker = quillmark::VelaStickerLabelView::initWithFrame(frame);
    sticker->labelTextView()->setText(text);
    sticker->setCenter(layer->imageView()->center());
    layer->setTextSticker(sticker);
    editor_->layerContainerView()->addSubview(sticker);
    editor_->labels().push_back(sticker);
    editor_->updateLayerTapGestures();
    backend_->advance(1.1);
    return {layer, sticker};
  }

  // Parks every layer present now (the load's empty first layer among them).
  void parkAll() {
    for (auto& l : editor_->layers())
      if (auto v = l->imageView()) v->setCenter({4400, 4400});
  }

  // Makes layer i the active one in transform mode, as a tap would.
  void select(size_t i) {
    editor_->setActiveLayerIndex(i);
    editor_->triggerTransformAction();
    backend_->advance(0.3);
  }

  kit::Point toWindow(kit::Point canvasPoint) const {
    return editor_->layerContainerView()->convertPointToView(canvasPoint, nullptr);
  }

  bool logged(const std::string& line) const {
    for (auto& l : log_)
      if (l == line) return true;
    return false;
  }

  static inline int counter_ = 0;
  std::filesystem::path home_;
  std::unique_ptr<kit::HeadlessBackend> backend_;
  std::shared_ptr<Opener> opener_;
  kit::Ref<QKDrawingViewController> editor_;
  kit::LogSink previousLog_;
  std::vector<std::string> log_;
};

// The editor with two pictures over the parked first layer: blue at the back, red in front.
class TwoLayersFixture : public EditorFixture {
 public:
  void SetUp() override {
    EditorFixture::SetUp();
    parkAll();
    back_ = addImageLayer(kit::Rect(100, 200, 300, 300), kit::Color(0, 0, 1, 1));
    layer_ = addImageLayer(kit::Rect(400, 600, 400, 400), kit::Color(1, 0, 0, 1));
  }
  kit::Ref<QKDrawingLayer> back_, layer_;
};

}  // namespace layers_test
