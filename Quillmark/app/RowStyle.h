#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillmark/app/CellType.h"
#include "Quillmark/app/Icon.h"
#include "Quillmark/app/TableCellStyle.h"

namespace quillmark {

class StyledRow;

// How a row is shown: which cell class with which reuse identifier and style, its icon and
// accessory, whether it can be selected, and a last customisation of the filled cell.
class RowStyle {
 public:
  // Receives the cell (an object of cellType()) and the row; runs after the cell is filled.
  using Customization = std::function<void(const std::shared_ptr<void>& cell, StyledRow& row)>;

  virtual ~RowStyle() = default;
  virtual CellType cellType() const = 0;
  virtual std::string cellReuseIdentifier() const = 0;
  virtual TableCellStyle cellStyle() const = 0;
  virtual std::optional<Icon> icon() const = 0;
  virtual TableCellAccessoryType accessoryType() const = 0;
  virtual bool isSelectable() const = 0;
  virtual Customization customize() const = 0;
};

}  // namespace quillmark
