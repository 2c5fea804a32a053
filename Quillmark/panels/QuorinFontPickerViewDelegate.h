#pragma once
#include "kit/foundation/Ref.h"
#include "kit/graphics/Font.h"

namespace quillmark {

class QuorinFontPickerView;

// What the font strip reports when the user settles on a font. Optional: a delegate that
// leaves it alone is not told.
class QuorinFontPickerViewDelegate {
 public:
  virtual ~QuorinFontPickerViewDelegate() = default;
  virtual void fontPickerViewDidSelectFont(QuorinFontPickerView&, const kit::Ref<kit::Font>&) {}
};

}  // namespace quillmark
