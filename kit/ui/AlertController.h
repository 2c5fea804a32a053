#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/ui/ViewController.h"

namespace kit {

class AlertAction;
class Label;

enum class AlertControllerStyle { Alert, ActionSheet };
enum class AlertActionStyle { Default, Cancel, Destructive };

class AlertAction {
 public:
  using Handler = std::function<void(AlertAction&)>;
  AlertAction(std::string title, AlertActionStyle style, Handler handler)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
  static Ref<AlertAction> create(const std::string& title, AlertActionStyle style, Handler handler = nullptr) {
    return std::make_shared<AlertAction>(title, style, std::move(handler));
  }
  const std::string& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  const Handler& handler() const { return handler_; }

 private:
  std::string title_;
  AlertActionStyle style_;
  Handler handler_;
  bool enabled_ = true;
};

// A titled message with buttons, presented like any controller. Choosing an action
// dismisses the alert and then runs the action's handler.
class AlertController : public ViewController {
 public:
  AlertController(std::string title, std::string message, AlertControllerStyle style);
  static Ref<AlertController> create(const std::string& title, const std::string& message,
                                     AlertControllerStyle style = AlertControllerStyle::Alert) {
    return std::make_shared<AlertController>(title, message, style);
  }

  const std::string& message() const { return message_; }
  void setMessage(const std::string& m) { message_ = m; }
  AlertControllerStyle preferredStyle() const { return style_; }
  void addAction(const Ref<AlertAction>& a);
  const std::vector<Ref<AlertAction>>& actions() const { return actions_; }
  Ref<AlertAction> actionTitled(const std::string& title) const;

  // Text fields, each kept as its current text; the configuration handler may set a
  // placeholder and initial text.
  struct TextFieldState {
    std::string text;
    std::string placeholder;
    bool secure = false;
  };
  void addTextFieldWithConfigurationHandler(std::function<void(TextFieldState&)> configure = nullptr);
  std::vector<TextFieldState>& textFields() { return fields_; }

  // What a tap on the action's button does (tests call it directly). Ignored for
  // disabled actions and once an action was chosen.
  bool triggerAction(const Ref<AlertAction>& action);
  bool triggerActionTitled(const std::string& title);

  void loadView() override;
  // Escape chooses the cancel action, when the alert has one; on an alert with one action,
  // Escape and Return both choose that.
  bool keyPressed(const KeyEvent& key) override;

 private:
  std::string message_;
  AlertControllerStyle style_;
  std::vector<Ref<AlertAction>> actions_;
  std::vector<TextFieldState> fields_;
  bool chosen_ = false;
};

}  // namespace kit
