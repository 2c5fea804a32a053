#pragma once

namespace quillmark {

// The platform's table cell styles, with its numbering, so rows can be shown by any table.
enum class TableCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };

// The platform's cell accessory types, with its numbering.
enum class TableCellAccessoryType {
  None = 0,
  DisclosureIndicator = 1,
  DetailDisclosureButton = 2,
  Checkmark = 3,
  DetailButton = 4
};

}  // namespace quillmark
