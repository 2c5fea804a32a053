#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Quillmark/app/OptionSelectable.h"
#include "Quillmark/app/Reusable.h"

namespace quillmark {

// One of several options, checked when selected. Changing the selection queues the action on
// the main queue; setting the same value again queues nothing. T is the cell class.
template <Reusable T>
class OptionRow : public OptionSelectable {
 public:
  using Customization = std::function<void(T& cell, StyledRow& row)>;

  OptionRow(std::string title, bool isSelected, std::optional<Icon> icon = {}, Customization customization = {},
            Action action = {})
      : isSelected_(isSelected),
        title_(std::move(title)),
        action_(std::move(action)),
        cellReuseIdentifier_(typeReuseIdentifier<T>()),
        icon_(std::move(icon)),
        customize_(eraseCustomization<T>(std::move(customization))) {}

  bool isSelected() const override { return isSelected_; }
  void setIsSelected(bool selected) override {
    if (selected == isSelected_) return;
    isSelected_ = selected;
    queueAction();
  }

  std::string title() const override { return title_; }
  std::optional<Subtitle> subtitle() const override { return std::nullopt; }
  Action action() const override { return action_; }
  CellType cellType() const override { return CellType::of<T>(); }
  std::string cellReuseIdentifier() const override { return cellReuseIdentifier_; }
  TableCellStyle cellStyle() const override { return TableCellStyle::Default; }
  std::optional<Icon> icon() const override { return icon_; }
  TableCellAccessoryType accessoryType() const override {
    return isSelected_ ? TableCellAccessoryType::Checkmark : TableCellAccessoryType::None;
  }
  bool isSelectable() const override { return true; }
  RowStyle::Customization customize() const override { return customize_; }

  friend bool operator==(const OptionRow& a, const OptionRow& b) {
    return a.title_ == b.title_ && a.isSelected_ == b.isSelected_ && a.icon_ == b.icon_;
  }

 private:
  bool isSelected_;
  std::string title_;
  Action action_;
  std::string cellReuseIdentifier_;
  std::optional<Icon> icon_;
  RowStyle::Customization customize_;
};

}  // namespace quillmark
