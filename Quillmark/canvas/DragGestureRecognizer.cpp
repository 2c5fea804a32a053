#include "Quillmark/canvas/DragGestureRecognizer.h"

namespace quillmark {

kit::Ref<DragGestureRecognizerDelegate> DragGestureRecognizer::dragDelegate(unsigned message) const {
  auto d = std::dynamic_pointer_cast<DragGestureRecognizerDelegate>(delegate());
  return d && (d->implementedDragMessages() & message) ? d : nullptr;
}

// The press recogniser's own begin and move handling is not run: it would start the press
// timer, or fail the recogniser once the finger strays from where the press began, and a
// failed recogniser gets no more touches. Staying possible until the finger lifts is what
// keeps the touches coming.
void DragGestureRecognizer::touchesBegan(const kit::TouchSet& touches, const kit::Event* event) {
  if (auto d = dragDelegate(DragGestureRecognizerDelegate::Began)) d->gestureRecognizerBeganWithTouchesAndEvent(*this, touches, event);
}

void DragGestureRecognizer::touchesMoved(const kit::TouchSet& touches, const kit::Event* event) {
  if (auto d = dragDelegate(DragGestureRecognizerDelegate::Moved)) d->gestureRecognizerMovedWithTouchesAndEvent(*this, touches, event);
}

void DragGestureRecognizer::touchesEnded(const kit::TouchSet& touches, const kit::Event* event) {
  kit::LongPressGestureRecognizer::touchesEnded(touches, event);
  if (auto d = dragDelegate(DragGestureRecognizerDelegate::Ended)) d->gestureRecognizerEndedWithTouchesAndEvent(*this, touches, event);
}

void DragGestureRecognizer::touchesCancelled(const kit::TouchSet& touches, const kit::Event* event) {
  kit::LongPressGestureRecognizer::touchesCancelled(touches, event);
  if (auto d = dragDelegate(DragGestureRecognizerDelegate::Cancelled)) {
    d->gestureRecognizerCancelledWithTouchesAndEvent(*this, touches, event);
  }
}

}  // namespace quillmark
