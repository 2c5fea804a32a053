/*
 * Chooses the cell style for a subtitle's placement; without a default label, compilers can warn
 * about an unhandled kind.
 */
#include "Quillmark/app/Subtitle.h"

namespace quillmark {

TableCellStyle Subtitle::style() const {
  switch (kind_) {
    case Kind::belowTitle: return TableCellStyle::Subtitle;
    case Kind::rightAligned: return TableCellStyle::Value1;
    case Kind::leftAligned: return TableCellStyle::Value2;
    case Kind::none: break;
  }
  return TableCellStyle::Default;
}

}  // namespace quillmark
