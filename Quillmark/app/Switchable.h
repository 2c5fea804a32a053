#pragma once
#include "Quillmark/app/StyledRow.h"

namespace quillmark {

// A row with an on/off value.
class Switchable : public StyledRow {
 public:
  virtual bool switchValue() const = 0;
  virtual void setSwitchValue(bool value) = 0;
};

}  // namespace quillmark
