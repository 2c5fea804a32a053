/*
 * Hosts a switch as a table cell's accessory: `configure` copies the row's value into it, and a
 * value change reaches the delegate through `didToggleSwitch`, which does not write to the row
 * itself.
 */
#include "Quillmark/app/SwitchCell.h"

#include "Quillmark/app/Switchable.h"

namespace quillmark {

SwitchCell::SwitchCell(TableCellStyle style, const std::string& reuseIdentifier)
    : kit::TableViewCell(style, reuseIdentifier) {
  textLabel()->setNumberOfLines(0);
  if (detailTextLabel()) detailTextLabel()->setNumberOfLines(0);
}

kit::Ref<kit::Switch> SwitchCell::switchControl() {
  if (!switch_) {
    auto s = kit::Switch::create();
    setSwitchControl(s);
  }
  return switch_;
}

void SwitchCell::setSwitchControl(kit::Ref<kit::Switch> s) {
  if (switch_) switch_->removeTarget(this);
  switch_ = std::move(s);
  if (!switch_) return;
  // The switch, owned by this cell, keeps the closure; a strong reference in it would hold both
  // alive in a cycle.
  kit::Weak<kit::View> weak = self();
  switch_->addTarget(
      this,
      [weak](kit::Control& control) {
        if (auto cell = std::static_pointer_cast<SwitchCell>(weak.lock()))
          cell->didToggleSwitch(static_cast<kit::Switch&>(control));
      },
      kit::ControlEventValueChanged);
}

void SwitchCell::configure(StyledRow& row) {
  // A row that isn't switchable leaves the switch at its previous value.
  if (auto* switchable = dynamic_cast<Switchable*>(&row)) switchControl()->setOn(switchable->switchValue());
  setAccessoryView(switchControl());
}

void SwitchCell::didToggleSwitch(kit::Switch& sender) {
  if (auto d = delegate()) d->switchCell(*this, sender.isOn());
}

}  // namespace quillmark
