#pragma once
#include "Quillmark/app/StyledRow.h"

namespace quillmark {

// Marks rows whose tap runs their action and clears the selection.
class Tappable : public StyledRow {};

}  // namespace quillmark
