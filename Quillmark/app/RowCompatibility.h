#pragma once
#include "Quillmark/app/StyledRow.h"

namespace quillmark {

// Interfaces kept so that row types written against them still compile; the row classes
// do not adopt them.
class TapActionRowCompatible : public StyledRow {};
class NavigationRowCompatible : public StyledRow {};
class SwitchRowCompatible : public StyledRow {
 public:
  virtual bool switchValue() const = 0;
  virtual void setSwitchValue(bool value) = 0;
};
class OptionRowCompatible : public StyledRow {
 public:
  virtual bool isSelected() const = 0;
  virtual void setIsSelected(bool selected) = 0;
};

}  // namespace quillmark
