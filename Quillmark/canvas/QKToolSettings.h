#pragma once
#include <cstdint>
#include <string>

#include "kit/graphics/Color.h"

namespace quillmark {

// The brush settings, kept across launches in the standard user defaults.
class QKToolSettings {
 public:
  // Stored sizes and transparencies outside these ranges are clamped on load, so a damaged
  // preference file can never ask the brush for a giant pattern image.
  static constexpr uint64_t kMinLineWidth = 1;
  static constexpr uint64_t kMaxLineWidth = 400;
  static constexpr uint64_t kMaxTransparency = 100;

  void loadFromUserDefaults();
  void saveToUserDefaults() const;

  const std::string& drawingTool() const { return drawingTool_; }
  void setDrawingTool(const std::string& t) { drawingTool_ = t; }
  uint64_t lineWidth() const { return lineWidth_; }
  void setLineWidth(uint64_t w) { lineWidth_ = w; }
  uint64_t transparency() const { return transparency_; }
  void setTransparency(uint64_t t) { transparency_ = t; }
  const kit::Color& primaryColor() const { return primaryColor_; }
  void setPrimaryColor(const kit::Color& c) { primaryColor_ = c; }
  const kit::Color& secondaryColor() const { return secondaryColor_; }
  void setSecondaryColor(const kit::Color& c) { secondaryColor_ = c; }

  // Opacity of strokes: 1 - transparency / 100, never below 0.
  double strokeAlpha() const;

 private:
  std::string drawingTool_;
  uint64_t lineWidth_ = 0;
  uint64_t transparency_ = 0;
  kit::Color primaryColor_;
  kit::Color secondaryColor_;
};

}  // namespace quillmark
