#pragma once
#include "Quillmark/canvas/QKDrawingTool.h"

namespace quillmark {

// Stamps the tinted brush pattern, a square of the line width, at every touch sample. A stamp
// paints into the overlay's pixels in place and redraws only its own square.
class QKBrushTool : public QKDrawingTool {
 public:
  using QKDrawingTool::QKDrawingTool;
  static kit::Ref<QKBrushTool> initWithCompletion(Completion completion) {
    return std::make_shared<QKBrushTool>(std::move(completion));
  }
  static constexpr const char* kDefaultPatternName = "color_brush9.png";

  void touchBeganInImageViewWithSettings(const kit::Touch& touch, const kit::Ref<kit::ImageView>& imageView,
                                         const kit::Ref<QKToolSettings>& settings) override;
  void touchMoved(const kit::Touch& touch) override;
  void touchEnded(const kit::Touch& touch) override;
  // One stamp centred on p (overlay coordinates).
  void drawTemplateAtPoint(kit::Point p);

  // The pattern image of the stroke: tinted and scaled once per stroke.
  const kit::Ref<kit::Image>& brushTemplate() const { return template_; }
  void setBrushTemplate(kit::Ref<kit::Image> t) { template_ = std::move(t); }
  // "BRUSH_PATTERN_IMAGE_NAME", or the default pattern when it is missing or empty.
  static std::string patternImageName();
  // The brush settings screen, made from its interface file on first use and kept.
  static constexpr const char* kSettingsInterfaceName = "QKBrushSettingsViewController";
  kit::Ref<kit::ViewController> settingsViewController() override;

 private:
  double stampSide() const;
  kit::Ref<kit::Image> template_;
  kit::Ref<kit::ViewController> settingsController_;
};

}  // namespace quillmark
