#pragma once
#include "Quillmark/app/StyledRow.h"

namespace quillmark {

// A cell that fills itself from a row.
class Configurable {
 public:
  virtual ~Configurable() = default;
  virtual void configure(StyledRow& row) = 0;
};

}  // namespace quillmark
