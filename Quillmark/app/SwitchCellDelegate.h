#pragma once

namespace quillmark {

class SwitchCell;

// Told when the switch of a switch cell is toggled, with the new value.
class SwitchCellDelegate {
 public:
  virtual ~SwitchCellDelegate() = default;
  virtual void switchCell(SwitchCell& cell, bool didToggleSwitch) = 0;
};

}  // namespace quillmark
