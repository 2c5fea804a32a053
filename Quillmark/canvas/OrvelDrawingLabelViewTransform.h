/*
 * Keeps a copy of a label's transform, centre and bounds so that its placement can be restored
 * later.
 */
#pragma once
#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"

namespace quillmark {

// A label's saved geometry, for the text tool's undo.
class OrvelDrawingLabelViewTransform {
 public:
  static kit::Ref<OrvelDrawingLabelViewTransform> transformAtCenterWithBounds(const kit::AffineTransform& transform,
                                                                              kit::Point center, const kit::Rect& bounds) {
    auto t = std::make_shared<OrvelDrawingLabelViewTransform>();
    t->transform = transform;
    t->center = center;
    t->bounds = bounds;
    return t;
  }

  // Centre and bounds are kept instead of the frame, which for a rotated view is only the
  // enclosing box.
  kit::AffineTransform transform;
  kit::Point center;
  kit::Rect bounds;
};

}  // namespace quillmark
