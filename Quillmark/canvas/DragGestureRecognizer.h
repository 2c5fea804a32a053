#pragma once
#include "kit/ui/LongPressGestureRecognizer.h"

namespace quillmark {

class DragGestureRecognizer;

// What a drag recogniser tells its delegate. Every message is optional: a delegate says
// which it implements, and only those are sent.
class DragGestureRecognizerDelegate : public kit::GestureRecognizerDelegate {
 public:
  enum Messages : unsigned {
    Began = 1 << 0,
    Moved = 1 << 1,
    Ended = 1 << 2,
    Cancelled = 1 << 3,
  };
  virtual unsigned implementedDragMessages() const { return 0; }

  virtual void gestureRecognizerBeganWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) {}
  virtual void gestureRecognizerMovedWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) {}
  virtual void gestureRecognizerEndedWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) {}
  // Touches the system took away, so a stroke in progress can be dropped.
  virtual void gestureRecognizerCancelledWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&,
                                                             const kit::Event*) {}
};

// Hands the raw touches of a view to its delegate. It never recognises a press itself, never
// sends its actions and never cancels the view's touches: no press timer ever starts.
class DragGestureRecognizer : public kit::LongPressGestureRecognizer {
 public:
  using kit::LongPressGestureRecognizer::LongPressGestureRecognizer;

  void touchesBegan(const kit::TouchSet& touches, const kit::Event* event) override;
  void touchesMoved(const kit::TouchSet& touches, const kit::Event* event) override;
  void touchesEnded(const kit::TouchSet& touches, const kit::Event* event) override;
  void touchesCancelled(const kit::TouchSet& touches, const kit::Event* event) override;

 private:
  kit::Ref<DragGestureRecognizerDelegate> dragDelegate(unsigned message) const;
};

}  // namespace quillmark
