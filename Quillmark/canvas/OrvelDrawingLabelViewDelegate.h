/*
 * Defines the optional callbacks for following a label's life. A delegate overrides the handlers
 * it wants and returns their flags, joined with bitwise or, from implementedLabelViewMessages;
 * senders test that mask through respondsTo before calling.
 */
#pragma once
#include "kit/foundation/Ref.h"

namespace quillmark {

class OrvelDrawingLabelView;

// What a drawing label reports. Every message is optional: a delegate names the ones it
// implements, and only those are sent.
class OrvelDrawingLabelViewDelegate {
 public:
  enum Messages : unsigned {
    DidClose = 1 << 0,
    WillShowEditingHandles = 1 << 1,
    DidShowEditingHandles = 1 << 2,
    DidHideEditingHandles = 1 << 3,
    // The text field has begun editing. The next three instead follow a move or rotate gesture
    // through its start, changes and end.
    DidStartEditing = 1 << 4,
    DidBeginEditing = 1 << 5,
    DidChangeEditing = 1 << 6,
    DidEndEditing = 1 << 7,
    // Sent by the text tool while it sets up a label, not by the label itself.
    NeedsConfiguration = 1 << 8,
  };
  virtual ~OrvelDrawingLabelViewDelegate() = default;
  // Overriding a handler is not enough: without its flag here it is not called.
  virtual unsigned implementedLabelViewMessages() const { return 0; }
  bool respondsTo(Messages m) const { return (implementedLabelViewMessages() & m) != 0; }

  virtual void labelViewDidClose(OrvelDrawingLabelView&) {}
  virtual void labelViewWillShowEditingHandles(OrvelDrawingLabelView&) {}
  virtual void labelViewDidShowEditingHandles(OrvelDrawingLabelView&) {}
  virtual void labelViewDidHideEditingHandles(OrvelDrawingLabelView&) {}
  virtual void labelViewDidStartEditing(OrvelDrawingLabelView&) {}
  virtual void labelViewDidBeginEditing(OrvelDrawingLabelView&) {}
  virtual void labelViewDidChangeEditing(OrvelDrawingLabelView&) {}
  virtual void labelViewDidEndEditing(OrvelDrawingLabelView&) {}
  virtual void labelViewNeedsConfiguration(OrvelDrawingLabelView&) {}
};

}  // namespace quillmark
