#pragma once
#include <memory>
#include <string>

#include "kit/foundation/Ref.h"
#include "kit/ui/Touch.h"

namespace kit {

class UndoManager;

// The responder chain: views hand what they do not handle to their view controller or
// superview, and the window routes text and keys to the first responder.
class Responder : public std::enable_shared_from_this<Responder> {
 public:
  virtual ~Responder();

  virtual Ref<Responder> nextResponder() const { return nullptr; }

  // Touches that no recogniser takes reach the hit view through these. The default hands
  // them to the next responder.
  virtual void touchesBegan(const TouchSet& touches, const Event* event);
  virtual void touchesMoved(const TouchSet& touches, const Event* event);
  virtual void touchesEnded(const TouchSet& touches, const Event* event);
  virtual void touchesCancelled(const TouchSet& touches, const Event* event);

  // First responder (keyboard focus).
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static Ref<Responder> currentFirstResponder();

  // Text input, sent by the window to the first responder. Defaults pass up the chain.
  virtual void insertText(const std::string& text);
  virtual void deleteBackward();
  virtual bool hasText() const { return false; }
  // Key presses; return true when handled. Default passes up the chain.
  virtual bool keyPressed(const KeyEvent& key);
  // Whether the key, reaching this responder, needs none of the work that must be done before
  // the next input (as View::answersBeforePendingWork for touches). Default: it does.
  virtual bool answersKeyBeforePendingWork(const KeyEvent&) const { return false; }
  // Escape on a view that stands over everything else (a dialog): backs out as its cancel
  // button would. False when the view is nothing to back out of. The window asks its views,
  // front-most first, before the key goes to the focused responder.
  virtual bool cancelOperation() { return false; }
  // The undo manager the keyboard's undo and redo commands act on. Default: the next
  // responder's (none at the end of the chain).
  virtual Ref<UndoManager> undoManager() const;

  // Called by becomeFirstResponder/resignFirstResponder when focus changes.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace kit
