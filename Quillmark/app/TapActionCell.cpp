/*
 * Builds a cell whose title takes the tint colour at construction and again on every tint change.
 */
#include "Quillmark/app/TapActionCell.h"

namespace quillmark {

TapActionCell::TapActionCell(TableCellStyle, const std::string& reuseIdentifier)
    : kit::TableViewCell(TableCellStyle::Default, reuseIdentifier) {
  // During construction this runs `TapActionCell`'s own version, even when a subclass overrides
  // it.
  setUpAppearance();
}

void TapActionCell::setUpAppearance() {
  textLabel()->setNumberOfLines(0);
  textLabel()->setTextAlignment(kit::TextAlignment::Left);
  textLabel()->setTextColor(tintColor());
}

void TapActionCell::tintColorDidChange() {
  kit::TableViewCell::tintColorDidChange();
  textLabel()->setTextColor(tintColor());
}

}  // namespace quillmark
