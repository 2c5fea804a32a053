#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Quillmark/app/Reusable.h"
#include "Quillmark/app/Switchable.h"

namespace quillmark {

// A row with an on/off switch. Changing the value queues the action on the main queue (never
// inside the assignment); setting the same value again queues nothing. T is the cell class.
template <Reusable T>
class SwitchRow : public Switchable {
 public:
  using Customization = std::function<void(T& cell, StyledRow& row)>;

  SwitchRow(std::string title, bool switchValue, std::optional<Icon> icon = {}, Customization customization = {},
            Action action = {})
      : switchValue_(switchValue),
        title_(std::move(title)),
        action_(std::move(action)),
        cellReuseIdentifier_(typeReuseIdentifier<T>()),
        icon_(std::move(icon)),
        customize_(eraseCustomization<T>(std::move(customization))) {}

  bool switchValue() const override { return switchValue_; }
  void setSwitchValue(bool value) override {
    if (value == switchValue_) return;
    switchValue_ = value;
    queueAction();
  }

  std::string title() const override { return title_; }
  std::optional<Subtitle> subtitle() const override { return std::nullopt; }
  Action action() const override { return action_; }
  CellType cellType() const override { return CellType::of<T>(); }
  std::string cellReuseIdentifier() const override { return cellReuseIdentifier_; }
  TableCellStyle cellStyle() const override { return TableCellStyle::Default; }
  std::optional<Icon> icon() const override { return icon_; }
  TableCellAccessoryType accessoryType() const override { return TableCellAccessoryType::None; }
  bool isSelectable() const override { return false; }
  RowStyle::Customization customize() const override { return customize_; }

  friend bool operator==(const SwitchRow& a, const SwitchRow& b) {
    return a.title_ == b.title_ && a.switchValue_ == b.switchValue_ && a.icon_ == b.icon_;
  }

 private:
  bool switchValue_;
  std::string title_;
  Action action_;
  std::string cellReuseIdentifier_;
  std::optional<Icon> icon_;
  RowStyle::Customization customize_;
};

}  // namespace quillmark
