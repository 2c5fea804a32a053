/*
 * Builds a modal alert from a title, a message and a list of actions. loadView turns these into a
 * dimmed root view with a centred box and one button per action, so the actions have to be in
 * place before the view loads. Button taps, key presses and lookups by title all end in
 * triggerAction, which accepts one choice and then dismisses the alert if it is presented.
 */
#include "kit/ui/AlertController.h"

#include <algorithm>

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace kit {

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
  ViewController::setTitle(title);
  setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
  setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
}

void AlertController::addAction(const Ref<AlertAction>& a) {
  // Null actions are dropped here, so the loops over actions_ can dereference each entry without a
  // check.
  if (a) actions_.push_back(a);
}

Ref<AlertAction> AlertController::actionTitled(const std::string& title) const {
  for (auto& a : actions_)
    if (a->title() == title) return a;
  // No match gives null, which triggerAction refuses, so triggerActionTitled returns false for an
  // unknown title.
  return nullptr;
}

void AlertController::addTextFieldWithConfigurationHandler(std::function<void(TextFieldState&)> configure) {
  TextFieldState f;
  if (configure) configure(f);
  fields_.push_back(f);
}

bool AlertController::triggerAction(const Ref<AlertAction>& action) {
  if (!action || chosen_ || !action->isEnabled()) return false;
  if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return false;
  // Set before the dismissal starts, so a second tap or key press while the alert is going away is
  // refused.
  chosen_ = true;
  // The handler runs once the alert is gone, so it may present something else.
  Ref<AlertAction> a = action;
  auto run = [a] {
    if (a->handler()) a->handler()(*a);
  };
  if (presentingViewController()) dismissViewControllerAnimated(true, run);
  else run();
  return true;
}

bool AlertController::triggerActionTitled(const std::string& title) { return triggerAction(actionTitled(title)); }

bool AlertController::keyPressed(const KeyEvent& key) {
  // An alert with one button has nothing else to answer: Escape and Return press it.
  const bool single = actions_.size() == 1;
  // Key releases and other keys take the normal route, as does Return when there are two or more
  // actions.
  if (!key.down || !(key.key == KeyCode::Escape || (single && key.key == KeyCode::Return)))
    return ViewController::keyPressed(key);
  for (const auto& a : actions_)
    if (single || a->style() == AlertActionStyle::Cancel) {
      // The result is ignored: a disabled action leaves the alert up, and the key still counts as
      // handled.
      triggerAction(a);
      break;
    }
  return true;  // the alert waits for a choice
}

void AlertController::loadView() {
  Rect screen = Screen::main().bounds();
  auto root = View::create(screen);
  root->setBackgroundColor(Color::white(0, 0.4));
  // 270 points wide at most, with 40 points kept free on narrow screens: a width of 300 gives 260.
  double w = std::min(270.0, screen.width() - 40);
  auto box = View::create(Rect(0, 0, w, 10));
  box->setBackgroundColor(Color::white(0.97));
  box->layer().setCornerRadius(13);
  box->setClipsToBounds(true);
  // y is the running top edge of the next row. A title 20 high moves it from 16 to 42, that is 16
  // + 20 + 6; an empty text takes no space.
  double y = 16;
  auto addLabel = [&](const std::string& text, Ref<Font> font) {
    if (text.empty()) return;
    auto l = Label::create(Rect(16, y, w - 32, 10));
    l->setText(text);
    l->setFont(font);
    l->setNumberOfLines(0);
    l->setTextAlignment(TextAlignment::Center);
    Size s = l->sizeThatFits({w - 32, 0});
    l->setFrame(Rect(16, y, w - 32, s.height));
    box->addSubview(l);
    y += s.height + 6;
  };
  addLabel(title(), Font::boldSystemFont(17));
  addLabel(message_, Font::systemFont(13));
  y += 10;
  // The view tree owns the buttons and their closures, so a strong reference to the controller
  // here would form a cycle.
  Weak<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
  for (auto& a : actions_) {
    auto b = Button::create(ButtonType::System, Rect(0, y, w, 44));
    b->setTitle(a->title());
    if (a->style() == AlertActionStyle::Destructive) b->setTitleColor(Color::red());
    b->setEnabled(a->isEnabled());
    Ref<AlertAction> act = a;
    b->addTarget(
        [weak, act](Control&) {
          if (auto me = weak.lock()) me->triggerAction(act);
        },
        ControlEventTouchUpInside);
    box->addSubview(b);
    y += 44;
  }
  // The box started with a placeholder height of 10; its real height is known only now that every
  // row has moved y.
  box->setBounds(Rect(0, 0, w, y));
  box->setCenter(screen.center());
  box->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
  root->addSubview(box);
  setView(root);
}

}  // namespace kit
