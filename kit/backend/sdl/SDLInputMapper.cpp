/*
 * Turns SDL mouse, wheel, finger and keyboard events into the touches, scrolls, text and keys that
 * its callbacks receive. Events enter through handle(), which returns whether the event was taken.
 * A left-button drag plays one finger, or two side by side with Alt, and the wheel with Ctrl or
 * Shift plays two fingers pinching or turning about a fixed anchor. mode_ holds the one mouse or
 * wheel gesture under way, while real fingers are tracked apart from it in fingers_. A wheel has
 * no release event, so a timer on the main run loop lifts its fingers unless something else ends
 * the gesture first.
 */
#include "kit/backend/sdl/SDLInputMapper.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Touch ids of the synthetic fingers. They stay below 10, where the numbering of real fingers
// restarts, so a mouse drag and a finger on the screen cannot share an id.
constexpr int kMouseTouch = 1;
constexpr int kPanA = 2, kPanB = 3;
constexpr int kWheelA = 4, kWheelB = 5;

KeyCode keyCodeFor(SDL_Keycode k) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyCode::Return;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_DELETE:
      return KeyCode::Delete;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_LEFT:
      return KeyCode::Left;
    case SDLK_RIGHT:
      return KeyCode::Right;
    case SDLK_UP:
      return KeyCode::Up;
    case SDLK_DOWN:
      return KeyCode::Down;
    case SDLK_HOME:
      return KeyCode::Home;
    case SDLK_END:
      return KeyCode::End;
    default:
      return KeyCode::Unknown;
  }
}
}  // namespace

SDLInputMapper::SDLInputMapper() = default;

// The pending timer captures `this`, so it must not outlive the mapper.
SDLInputMapper::~SDLInputMapper() {
  if (wheelEnd_) RunLoop::main().cancel(wheelEnd_);
}

void SDLInputMapper::emit(std::vector<TouchChange> changes) {
  if (!changes.empty() && onTouches) onTouches(changes);
}

// The fingers lie opposite each other around anchor_, so spread_ is half their distance: a spread
// of 50 at angle 0 puts them 50 points left and right of the anchor.
std::vector<TouchChange> SDLInputMapper::wheelFingers(TouchPhase phase) const {
  Point d{spread_ * std::cos(angle_), spread_ * std::sin(angle_)};
  return {{kWheelA, phase, anchor_ - d}, {kWheelB, phase, anchor_ + d}};
}

// Each wheel step restarts the countdown, so the fingers lift only after the wheel has rested for
// kWheelRest.
void SDLInputMapper::scheduleWheelEnd() {
  if (wheelEnd_) RunLoop::main().cancel(wheelEnd_);
  wheelEnd_ = RunLoop::main().after(kWheelRest, [this] {
    // Cleared first, so that endWheelGesture() does not cancel the task that is running now.
    wheelEnd_ = 0;
    endWheelGesture();
  });
}

// Does nothing to a mouse drag or two-finger pan, so callers may use it in any mode.
void SDLInputMapper::endWheelGesture() {
  if (wheelEnd_) {
    RunLoop::main().cancel(wheelEnd_);
    wheelEnd_ = 0;
  }
  if (mode_ != Mode::Pinch && mode_ != Mode::Rotate) return;
  mode_ = Mode::None;
  emit(wheelFingers(TouchPhase::Ended));
}

void SDLInputMapper::wheel(Point at, double steps, bool pinch) {
  if (steps == 0) return;
  Mode want = pinch ? Mode::Pinch : Mode::Rotate;
  if (mode_ == Mode::Mouse || mode_ == Mode::TwoFingerPan) return;  // a drag is under way
  // Also taken when a pinch turns into a rotation or back: the old fingers lift and a new pair
  // begins at the current position. Further steps of the same gesture keep the first anchor even
  // if the pointer moves.
  if (mode_ != want) {
    endWheelGesture();
    mode_ = want;
    anchor_ = at;
    spread_ = kFingerSpread;
    angle_ = 0;
    // Sent before the step is applied, so the Moved below differs from the starting position.
    emit(wheelFingers(TouchPhase::Began));
  }
  if (pinch) {
    // Steps multiply, so two up and two down return to the same spread unless a limit cut in. The
    // lower limit keeps the fingers from meeting or crossing.
    spread_ = std::clamp(spread_ * std::pow(kPinchStep, steps), 2.0, 4000.0);
  } else {
    angle_ += kRotateStep * steps;
  }
  emit(wheelFingers(TouchPhase::Moved));
  scheduleWheelEnd();
}

void SDLInputMapper::cancelAll() {
  switch (mode_) {
    case Mode::Mouse:
      emit({{kMouseTouch, TouchPhase::Cancelled, pointer_}});
      break;
    case Mode::TwoFingerPan:
      emit({{kPanA, TouchPhase::Cancelled, pointer_ - Point{kPanSpread, 0}},
            {kPanB, TouchPhase::Cancelled, pointer_ + Point{kPanSpread, 0}}});
      break;
    case Mode::Pinch:
    case Mode::Rotate:
      if (wheelEnd_) RunLoop::main().cancel(wheelEnd_);
      wheelEnd_ = 0;
      emit(wheelFingers(TouchPhase::Cancelled));
      break;
    case Mode::None:
      break;
  }
  mode_ = Mode::None;
  std::vector<TouchChange> lifted;
  // Last positions of real fingers are not kept, so the cancel carries the pointer's. With the map
  // emptied, later motion or lifting of these fingers is ignored.
  for (auto& [sdlID, id] : fingers_) lifted.push_back({id, TouchPhase::Cancelled, pointer_});
  fingers_.clear();
  emit(std::move(lifted));
}

bool SDLInputMapper::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      pointer_ = toPoints(e.button.x, e.button.y);
      // A press ends a pinch or rotation at once. If mode_ is still set after this, a drag is
      // already running and the second press is swallowed.
      endWheelGesture();
      if (mode_ != Mode::None) return true;
      // Alt counts only at the press; releasing it during the drag leaves both fingers down.
      if (SDL_GetModState() & KMOD_ALT) {
        mode_ = Mode::TwoFingerPan;
        emit({{kPanA, TouchPhase::Began, pointer_ - Point{kPanSpread, 0}},
              {kPanB, TouchPhase::Began, pointer_ + Point{kPanSpread, 0}}});
      } else {
        mode_ = Mode::Mouse;
        emit({{kMouseTouch, TouchPhase::Began, pointer_}});
      }
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      // Kept current without a button too, since wheel events lacking a position and cancelAll()
      // use it.
      pointer_ = toPoints(e.motion.x, e.motion.y);
      if (mode_ == Mode::Mouse) {
        emit({{kMouseTouch, TouchPhase::Moved, pointer_}});
      } else if (mode_ == Mode::TwoFingerPan) {
        emit({{kPanA, TouchPhase::Moved, pointer_ - Point{kPanSpread, 0}},
              {kPanB, TouchPhase::Moved, pointer_ + Point{kPanSpread, 0}}});
      }
      return mode_ == Mode::Mouse || mode_ == Mode::TwoFingerPan;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      pointer_ = toPoints(e.button.x, e.button.y);
      if (mode_ == Mode::Mouse) {
        emit({{kMouseTouch, TouchPhase::Ended, pointer_}});
      } else if (mode_ == Mode::TwoFingerPan) {
        emit({{kPanA, TouchPhase::Ended, pointer_ - Point{kPanSpread, 0}},
              {kPanB, TouchPhase::Ended, pointer_ + Point{kPanSpread, 0}}});
      } else {
        // No drag to finish, for instance because cancelAll() ended it while the button was held.
        return false;
      }
      mode_ = Mode::None;
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
      SDL_Keymod mods = SDL_GetModState();
      bool pinch = mods & KMOD_CTRL;
      // Ctrl wins when both modifiers are held.
      bool rotate = !pinch && (mods & KMOD_SHIFT);
      double wheelX = e.wheel.x, wheelY = e.wheel.y;
#if SDL_VERSION_ATLEAST(2, 0, 18)
      // A touchpad scrolls by fractions of a notch.
      if (e.wheel.preciseX != 0 || e.wheel.preciseY != 0) {
        wheelX = e.wheel.preciseX;
        wheelY = e.wheel.preciseY;
      }
#endif
      // Undoes the desktop's reversed scrolling, so the signs follow the wheel's physical
      // direction.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        wheelX = -wheelX;
        wheelY = -wheelY;
      }
      // The pointer position comes with the wheel event from SDL 2.26 on.
      Point at = toPoints(e.wheel.mouseX, e.wheel.mouseY);
      if (at.x == 0 && at.y == 0) at = pointer_;
      if (!pinch && !rotate) {
        // Up (away from the user) shows what lies above: the offset goes down.
        if (mode_ != Mode::None || !onScroll || (wheelX == 0 && wheelY == 0)) return false;
        onScroll(at, {wheelX * kWheelScrollStep, -wheelY * kWheelScrollStep});
        return true;
      }
      // Some platforms report a Shift+wheel turn as horizontal, so that axis stands in when the
      // vertical one is 0.
      double steps = wheelY != 0 ? wheelY : wheelX;
      wheel(at, steps, pinch);
      return true;
    }
    case SDL_FINGERDOWN: {
      auto [it, fresh] = fingers_.emplace(e.tfinger.fingerId, 0);
      // A finger already in the map keeps its id.
      if (fresh) it->second = nextFinger_++;
      emit({{it->second, TouchPhase::Began, fingerToPoints(e.tfinger.x, e.tfinger.y)}});
      return true;
    }
    case SDL_FINGERMOTION: {
      auto it = fingers_.find(e.tfinger.fingerId);
      if (it == fingers_.end()) return false;
      emit({{it->second, TouchPhase::Moved, fingerToPoints(e.tfinger.x, e.tfinger.y)}});
      return true;
    }
    case SDL_FINGERUP: {
      auto it = fingers_.find(e.tfinger.fingerId);
      if (it == fingers_.end()) return false;
      int id = it->second;
      // Removed before the emit, so a cancelAll() made from the callback does not cancel a finger
      // that has just ended.
      fingers_.erase(it);
      emit({{id, TouchPhase::Ended, fingerToPoints(e.tfinger.x, e.tfinger.y)}});
      if (fingers_.empty()) nextFinger_ = 10;
      return true;
    }
    case SDL_TEXTINPUT: {
      if (onText && e.text.text[0]) onText(e.text.text);
      return true;
    }
    case SDL_KEYUP: {
      SDL_Keycode k = e.key.keysym.sym;
      // Releasing the modifier ends its gesture without waiting for the timer. The key itself is
      // still reported as not taken.
      if ((mode_ == Mode::Pinch && (k == SDLK_LCTRL || k == SDLK_RCTRL)) ||
          (mode_ == Mode::Rotate && (k == SDLK_LSHIFT || k == SDLK_RSHIFT)))
        endWheelGesture();
      return false;
    }
    case SDL_KEYDOWN: {
      const SDL_Keycode sym = e.key.keysym.sym;
      Uint16 mod = e.key.keysym.mod;
      KeyCode code = keyCodeFor(sym);
      // The keyboard's undo, redo and save: Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y and Ctrl+S (or the
      // command key).
      if (mod & (KMOD_CTRL | KMOD_GUI)) {
        if (sym == SDLK_z) code = (mod & KMOD_SHIFT) ? KeyCode::Redo : KeyCode::Undo;
        if (sym == SDLK_y) code = KeyCode::Redo;
        if (sym == SDLK_s) code = KeyCode::Save;
      }
      // Ordinary characters end here; they arrive as SDL_TEXTINPUT instead.
      if (code == KeyCode::Unknown) return false;
      KeyEvent key;
      key.key = code;
      key.modifiers.shift = mod & KMOD_SHIFT;
      key.modifiers.control = mod & KMOD_CTRL;
      key.modifiers.alt = mod & KMOD_ALT;
      key.modifiers.meta = mod & KMOD_GUI;
      if (onKey) onKey(key);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kit
