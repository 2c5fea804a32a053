#pragma once
#include <optional>
#include <string>

#include "Quillmark/app/OptionSelectable.h"
#include "Quillmark/app/PlainRow.h"

namespace quillmark {

// One of several options, checked when selected. Changing the selection queues the action on
// the main queue; setting the same value again queues nothing. T is the cell class.
template <Reusable T>
class OptionRow : public ToggleRow<T, OptionSelectable> {
 public:
  using typename ToggleRow<T, OptionSelectable>::Customization;

  OptionRow(std::string title, bool isSelected, std::optional<Icon> icon = {}, Customization customization = {},
            Row::Action action = {})
      : ToggleRow<T, OptionSelectable>(std::move(title), isSelected, std::move(icon), std::move(customization),
                                       std::move(action)) {}

  bool isSelected() const override { return this->value(); }
  void setIsSelected(bool selected) override { this->changeValue(selected); }
  TableCellAccessoryType accessoryType() const override {
    return isSelected() ? TableCellAccessoryType::Checkmark : TableCellAccessoryType::None;
  }
  bool isSelectable() const override { return true; }

  friend bool operator==(const OptionRow& a, const OptionRow& b) { return a.sameTitleValueAndIcon(b); }
};

}  // namespace quillmark
