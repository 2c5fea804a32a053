#pragma once
#include "kit/ui/TableViewCell.h"

namespace quillmark {

// The platform's cell styles and accessory types, as the rows name them.
using TableCellStyle = kit::TableViewCellStyle;
using TableCellAccessoryType = kit::TableViewCellAccessoryType;

}  // namespace quillmark
