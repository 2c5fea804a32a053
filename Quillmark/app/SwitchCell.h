#pragma once
#include <string>

#include "Quillmark/app/Configurable.h"
#include "Quillmark/app/SwitchCellDelegate.h"
#include "Quillmark/app/TableCellStyle.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableViewCell.h"

namespace quillmark {

// The cell of rows with an on/off switch: the switch is the accessory, its changes go to the
// delegate.
class SwitchCell : public kit::TableViewCell, public Configurable {
 public:
  SwitchCell(TableCellStyle style, const std::string& reuseIdentifier);
  static std::string typeDescription() { return "SwitchCell"; }

  // Made on first use, then kept.
  kit::Ref<kit::Switch> switchControl();
  void setSwitchControl(kit::Ref<kit::Switch> s);
  // Held weakly (a Ref converts).
  void setDelegate(const kit::Weak<SwitchCellDelegate>& d) { delegate_ = d; }
  kit::Ref<SwitchCellDelegate> delegate() const { return delegate_.lock(); }

  // The switch shows a switchable row's value and becomes the accessory.
  void configure(StyledRow& row) override;
  // The switch's value-changed action.
  void didToggleSwitch(kit::Switch& sender);

 private:
  kit::Ref<kit::Switch> switch_;
  kit::Weak<SwitchCellDelegate> delegate_;
};

}  // namespace quillmark
