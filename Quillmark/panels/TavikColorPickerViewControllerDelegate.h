#pragma once
#include "kit/graphics/Color.h"

namespace quillmark {

// What the colour-map panel reports: the chosen colour (for the canvas background or for the
// drawing tools), and the user's wish to close the panel.
class TavikColorPickerViewControllerDelegate {
 public:
  virtual ~TavikColorPickerViewControllerDelegate() = default;
  virtual void setSelectedPrimaryColor(const kit::Color& color) = 0;
  virtual void setToolColor(const kit::Color& color) = 0;
  virtual void closeToolSettings() = 0;
};

}  // namespace quillmark
