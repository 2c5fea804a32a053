#pragma once
#include "kit/foundation/Ref.h"

namespace quillmark {

class OrvelDrawingTool;
class OrvelDrawingLabelViewTransform;

// One undo or redo entry of the drawing view. Entries are matched to tools by identity.
class OrvelDrawingToolState {
 public:
  static kit::Ref<OrvelDrawingToolState> stateForTool(const kit::Ref<OrvelDrawingTool>& tool);
  // With `capturePosition` and a tool that can capture its position, the entry holds it.
  static kit::Ref<OrvelDrawingToolState> stateForToolCapturePosition(const kit::Ref<OrvelDrawingTool>& tool,
                                                                    bool capturePosition);

  const kit::Ref<OrvelDrawingTool>& tool() const { return tool_; }
  void setTool(kit::Ref<OrvelDrawingTool> tool) { tool_ = std::move(tool); }
  // The only position object in this system is the text label's geometry.
  const kit::Ref<OrvelDrawingLabelViewTransform>& positionObject() const { return positionObject_; }
  void setPositionObject(kit::Ref<OrvelDrawingLabelViewTransform> p) { positionObject_ = std::move(p); }
  bool hasPositionObject() const { return positionObject_ != nullptr; }

 private:
  kit::Ref<OrvelDrawingTool> tool_;
  kit::Ref<OrvelDrawingLabelViewTransform> positionObject_;
};

}  // namespace quillmark
