#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Touch.h"
#include "kit/ui/ViewController.h"
#include "Quillmark/canvas/QKToolSettings.h"

namespace quillmark {

// A raster tool that paints a stroke into an overlay above a layer's image view and merges
// the overlay into the layer's image once, when the stroke ends.
class QKDrawingTool : public std::enable_shared_from_this<QKDrawingTool> {
 public:
  using Completion = std::function<void()>;

  QKDrawingTool() = default;
  explicit QKDrawingTool(Completion completion) : completion_(std::move(completion)) {}
  virtual ~QKDrawingTool();
  static kit::Ref<QKDrawingTool> initWithCompletion(Completion completion) {
    return std::make_shared<QKDrawingTool>(std::move(completion));
  }

  virtual void touchBeganInImageViewWithSettings(const kit::Touch& touch, const kit::Ref<kit::ImageView>& imageView,
                                                 const kit::Ref<QKToolSettings>& settings);
  virtual void touchMoved(const kit::Touch& touch);
  virtual void touchEnded(const kit::Touch& touch);
  // A stroke the system took away: the overlay goes, the layer keeps its pixels and the
  // completion does not run.
  virtual void touchCancelled();

  // An image context of the overlay's size at the screen's scale holding the overlay's
  // image, with the stroke settings applied. The caller takes its image.
  std::unique_ptr<kit::GraphicsContext> setupImageContextForDrawing();
  // Draws the overlay over the target's image at the stroke's opacity, makes that the
  // target's image and drops the overlay.
  void compositeDrawingImageView();
  bool doubleBufferDrawing() const { return true; }
  // The tool's settings screen; a plain raster tool has none.
  virtual kit::Ref<kit::ViewController> settingsViewController() { return nullptr; }

  kit::Ref<kit::ImageView> targetImageView() const { return targetImageView_.lock(); }
  void setTargetImageView(const kit::Ref<kit::ImageView>& v) { targetImageView_ = v; }
  const kit::Ref<kit::Image>& drawingSnapshot() const { return drawingSnapshot_; }
  void setDrawingSnapshot(kit::Ref<kit::Image> i) { drawingSnapshot_ = std::move(i); }
  const kit::Ref<kit::ImageView>& drawingImageView() const { return drawingImageView_; }
  kit::Ref<QKToolSettings> settings() const { return settings_.lock(); }
  void setSettings(const kit::Ref<QKToolSettings>& s) { settings_ = s; }
  kit::Point firstPoint() const { return firstPoint_; }
  const std::string& imageName() const { return imageName_; }
  void setImageName(const std::string& n) { imageName_ = n; }
  const std::string& toolName() const { return toolName_; }
  void setToolName(const std::string& n) { toolName_ = n; }
  const Completion& completion() const { return completion_; }
  void setCompletion(Completion c) { completion_ = std::move(c); }

 protected:
  double strokeAlpha() const;
  void removeOverlay();
  // Painting into the overlay in place: a context over the overlay's own image, made once per
  // stroke (from the overlay's current image) and kept while the overlay shows that image.
  kit::GraphicsContext* paintingContext();
  // After painting `rect` (overlay points) through paintingContext(): the overlay shows it,
  // redrawing only that rectangle, and the rectangle joins what the merge has to cover.
  void didPaintRect(const kit::Rect& rect);
  void forgetPainting();

  kit::Weak<kit::ImageView> targetImageView_;
  kit::Ref<kit::Image> drawingSnapshot_;
  kit::Ref<kit::ImageView> drawingImageView_;
  kit::Weak<QKToolSettings> settings_;
  kit::Point firstPoint_;
  std::string imageName_;
  std::string toolName_;
  Completion completion_;
  std::unique_ptr<kit::GraphicsContext> paintContext_;
  kit::Ref<kit::Image> paintedImage_;
  std::optional<kit::Rect> paintedRect_;
};

}  // namespace quillmark
