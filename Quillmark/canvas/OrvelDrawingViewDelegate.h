#pragma once
#include "kit/foundation/Ref.h"

namespace quillmark {

class OrvelDrawingView;
class OrvelDrawingTool;
class OrvelDrawingLabelView;

// What the drawing view reports. Every message is optional: a delegate names the ones it
// implements, and only those are sent.
class OrvelDrawingViewDelegate {
 public:
  enum Messages : unsigned {
    WillBeginDraw = 1 << 0,
    DidEndDraw = 1 << 1,
    DidRedoDraw = 1 << 2,
    DidUndoDraw = 1 << 3,
    ConfigureTextToolLabelView = 1 << 4,
  };
  virtual ~OrvelDrawingViewDelegate() = default;
  virtual unsigned implementedDrawingViewMessages() const { return 0; }
  bool respondsTo(Messages m) const { return (implementedDrawingViewMessages() & m) != 0; }

  // The tool may be empty (a label closed between touch sequences).
  virtual void drawingViewWillBeginDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>&) {}
  virtual void drawingViewDidEndDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>&) {}
  virtual void drawingViewDidRedoDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>&) {}
  virtual void drawingViewDidUndoDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>&) {}
  virtual void drawingViewConfigureTextToolLabelView(OrvelDrawingView&, OrvelDrawingLabelView&) {}
};

}  // namespace quillmark
