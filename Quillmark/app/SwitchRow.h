#pragma once
#include <optional>
#include <string>

#include "Quillmark/app/PlainRow.h"
#include "Quillmark/app/Switchable.h"

namespace quillmark {

// A row with an on/off switch. Changing the value queues the action on the main queue (never
// inside the assignment); setting the same value again queues nothing. T is the cell class.
template <Reusable T>
class SwitchRow : public ToggleRow<T, Switchable> {
 public:
  using typename ToggleRow<T, Switchable>::Customization;

  SwitchRow(std::string title, bool switchValue, std::optional<Icon> icon = {}, Customization customization = {},
            Row::Action action = {})
      : ToggleRow<T, Switchable>(std::move(title), switchValue, std::move(icon), std::move(customization),
                                 std::move(action)) {}

  bool switchValue() const override { return this->value(); }
  void setSwitchValue(bool value) override { this->changeValue(value); }
  TableCellAccessoryType accessoryType() const override { return TableCellAccessoryType::None; }
  bool isSelectable() const override { return false; }

  friend bool operator==(const SwitchRow& a, const SwitchRow& b) { return a.sameTitleValueAndIcon(b); }
};

}  // namespace quillmark
