#pragma once
#include <memory>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/GraphicsContext.h"
#include "Quillmark/canvas/OrvelDrawingToolState.h"

namespace quillmark {

class OrvelDrawingLabelViewTransform;

// A tool of the drawing view: one object per stroke or shape. Points are in the drawing
// view's coordinates. `draw` paints into the given context and leaves its drawing state as it
// found it, so a shape looks the same whether drawn alone or after other tools in one pass.
class OrvelDrawingTool : public std::enable_shared_from_this<OrvelDrawingTool> {
 public:
  virtual ~OrvelDrawingTool() = default;

  virtual void setInitialPoint(kit::Point p) = 0;
  virtual void moveFromPointToPoint(kit::Point from, kit::Point to) = 0;
  virtual void draw(kit::GraphicsContext& ctx) = 0;
  virtual kit::Ref<OrvelDrawingToolState> captureToolState() { return OrvelDrawingToolState::stateForTool(shared_from_this()); }

  virtual kit::Color lineColor() const { return lineColor_; }
  virtual void setLineColor(const kit::Color& c) { lineColor_ = c; }
  virtual double lineAlpha() const { return lineAlpha_; }
  virtual void setLineAlpha(double a) { lineAlpha_ = a; }
  virtual double lineWidth() const { return lineWidth_; }
  virtual void setLineWidth(double w) { lineWidth_ = w; }

  // Optional members: callers ask first.
  virtual bool respondsToApplyToolState() const { return false; }
  virtual void applyToolState(const OrvelDrawingToolState&) {}
  virtual bool respondsToCapturePositionObject() const { return false; }
  virtual kit::Ref<OrvelDrawingLabelViewTransform> capturePositionObject() { return nullptr; }

 protected:
  kit::Color lineColor_{};  // empty until the drawing view gives one
  double lineAlpha_ = 0;
  double lineWidth_ = 0;
};

}  // namespace quillmark
