#pragma once
#include "Quillmark/canvas/QKDrawingTool.h"

namespace quillmark {

// Draws a photo into the rectangle spanned by the drag; each move replaces the last one.
class QKPhotoTool : public QKDrawingTool {
 public:
  using QKDrawingTool::QKDrawingTool;

  void touchMoved(const kit::Touch& touch) override;
  void touchEnded(const kit::Touch& touch) override;
  void drawPhotoFromPointToPoint(kit::Point from, kit::Point to);

  const kit::Ref<kit::Image>& photo() const { return photo_; }
  void setPhoto(kit::Ref<kit::Image> p) { photo_ = std::move(p); }

 private:
  kit::Ref<kit::Image> photo_;
};

}  // namespace quillmark
