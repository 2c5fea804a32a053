#pragma once

namespace quillmark {

// What the layer settings panel reports; the delegate applies it to the layer it chose.
class QKLayersSettingsVCDelegate {
 public:
  virtual ~QKLayersSettingsVCDelegate() = default;
  // YES hides the layer.
  virtual void changeLayerVisibility(bool hidden) = 0;
  // 0...1, on every move of the slider.
  virtual void changeLayerOpacity(float opacity) = 0;
  virtual void applyLayerEffects() = 0;
  virtual void transformLayer() = 0;
  virtual void deleteLayer() = 0;
  virtual void clearLayer() = 0;
};

}  // namespace quillmark
