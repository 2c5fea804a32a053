#pragma once
#include <functional>
#include <memory>

#include "Quillmark/app/Row.h"
#include "Quillmark/app/RowStyle.h"

namespace quillmark {

// A row together with its style: what sections hold and tables show.
class StyledRow : public Row, public RowStyle {
 public:
  // Turns a customisation written for the cell class T into the row style's form.
  template <class T>
  static Customization eraseCustomization(std::function<void(T& cell, StyledRow& row)> typed) {
    if (!typed) return {};
    return [typed = std::move(typed)](const std::shared_ptr<void>& cell, StyledRow& row) {
      if (cell) typed(*static_cast<T*>(cell.get()), row);
    };
  }
};

}  // namespace quillmark
