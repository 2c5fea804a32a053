/*
 * Builds undo entries; the position variant extends the plain one and asks for geometry only when
 * the caller wants it and the tool offers it, so positionObject_ otherwise stays null.
 */
#include "Quillmark/canvas/OrvelDrawingToolState.h"

#include "Quillmark/canvas/OrvelDrawingTool.h"

namespace quillmark {

kit::Ref<OrvelDrawingToolState> OrvelDrawingToolState::stateForTool(const kit::Ref<OrvelDrawingTool>& tool) {
  auto s = std::make_shared<OrvelDrawingToolState>();
  s->tool_ = tool;
  return s;
}

kit::Ref<OrvelDrawingToolState> OrvelDrawingToolState::stateForToolCapturePosition(
    const kit::Ref<OrvelDrawingTool>& tool, bool capturePosition) {
  auto s = stateForTool(tool);
  if (capturePosition && tool && tool->respondsToCapturePositionObject()) s->positionObject_ = tool->capturePositionObject();
  return s;
}

}  // namespace quillmark
