/*
 * Sends touches, text input, key presses and undo lookups up the nextResponder chain until an
 * override handles them or the chain ends, and tracks one first responder for the whole program.
 * Becoming and resigning both go through one shared slot, which changes only after the can- checks
 * agree.
 */
#include "kit/ui/Responder.h"

namespace kit {

namespace {
// Held weakly, so a destroyed responder reads as none and needs no clearing.
Weak<Responder>& firstResponderSlot() {
  static Weak<Responder> slot;
  return slot;
}
}  // namespace

Responder::~Responder() = default;

void Responder::touchesBegan(const TouchSet& t, const Event* e) {
  if (auto n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const TouchSet& t, const Event* e) {
  if (auto n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const TouchSet& t, const Event* e) {
  if (auto n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const TouchSet& t, const Event* e) {
  if (auto n = nextResponder()) n->touchesCancelled(t, e);
}

bool Responder::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  auto current = firstResponderSlot().lock();
  // A refusal here leaves the current holder in place.
  if (current && !current->resignFirstResponder()) return false;
  firstResponderSlot() = weak_from_this();
  didBecomeFirstResponder();
  return true;
}

bool Responder::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!canResignFirstResponder()) return false;
  // Emptied before the hook runs, so isFirstResponder is already false inside it.
  firstResponderSlot().reset();
  didResignFirstResponder();
  return true;
}

bool Responder::isFirstResponder() const {
  auto current = firstResponderSlot().lock();
  return current && current.get() == this;
}

Ref<Responder> Responder::currentFirstResponder() { return firstResponderSlot().lock(); }

void Responder::insertText(const std::string& text) {
  if (auto n = nextResponder()) n->insertText(text);
}
void Responder::deleteBackward() {
  if (auto n = nextResponder()) n->deleteBackward();
}
// False means the chain ended with no taker.
bool Responder::keyPressed(const KeyEvent& key) {
  if (auto n = nextResponder()) return n->keyPressed(key);
  return false;
}

// The nearest override up the chain wins; null if there is none.
Ref<UndoManager> Responder::undoManager() const {
  if (auto n = nextResponder()) return n->undoManager();
  return nullptr;
}

}  // namespace kit
