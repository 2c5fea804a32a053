#pragma once
#include "Quillmark/app/StyledRow.h"

namespace quillmark {

// A row that can be the chosen one of several options.
class OptionSelectable : public StyledRow {
 public:
  virtual bool isSelected() const = 0;
  virtual void setIsSelected(bool selected) = 0;
};

}  // namespace quillmark
