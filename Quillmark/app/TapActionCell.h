#pragma once
#include <string>

#include "Quillmark/app/TableCellStyle.h"
#include "kit/ui/TableViewCell.h"

namespace quillmark {

// The cell of rows that run an action: always the default style, its title in the tint colour.
class TapActionCell : public kit::TableViewCell {
 public:
  // The style asked for is ignored.
  TapActionCell(TableCellStyle style, const std::string& reuseIdentifier);
  static std::string typeDescription() { return "TapActionCell"; }

  // Title over any number of lines, left-aligned, in the tint colour.
  virtual void setUpAppearance();
  void tintColorDidChange() override;
};

}  // namespace quillmark
