/*
 * Moves the brush settings between memory and the standard user defaults, under keys that start
 * with DRAWING_. Loading replaces every setting, with a default where the key is absent and a
 * bounded value where a stored number is out of range. The setters don't bound anything, so a
 * value set too high is saved as it is and only clamped by the next load.
 */
#include "Quillmark/canvas/QKToolSettings.h"

#include <algorithm>
#include <cmath>

#include "Quillmark/canvas/QKEditorRanges.h"
#include "kit/foundation/UserDefaults.h"

namespace quillmark {

namespace {

kit::Color loadColor(const kit::UserDefaults& d, const std::string& prefix, const kit::Color& fallback) {
  // ALPHA alone decides whether a colour counts as stored; saveColor writes the four components
  // together.
  if (!d.hasKey(prefix + "ALPHA")) return fallback;
  // Stored as single-precision floats; what the colour pickers cannot make (components beyond
  // 0 to 1, or not numbers) is not drawn with.
  double c[4];
  const char* names[4] = {"RED", "GREEN", "BLUE", "ALPHA"};
  for (int i = 0; i < 4; ++i) {
    const double v = d.floatForKey(prefix + names[i]);
    // Tested before unit(), which would turn a non-number into 1. One bad component rejects the
    // whole colour, whereas a finite 1.5 just becomes 1.
    if (!std::isfinite(v)) return fallback;
    c[i] = float(QKEditorRanges::unit(v));
  }
  return kit::Color::rgba(c[0], c[1], c[2], c[3]);
}

void saveColor(kit::UserDefaults& d, const std::string& prefix, const kit::Color& c) {
  d.setFloat(prefix + "RED", float(c.r));
  d.setFloat(prefix + "GREEN", float(c.g));
  d.setFloat(prefix + "BLUE", float(c.b));
  d.setFloat(prefix + "ALPHA", float(c.a));
}

}  // namespace

void QKToolSettings::loadFromUserDefaults() {
  auto& d = kit::UserDefaults::standard();
  primaryColor_ = loadColor(d, "DRAWING_COLOR1_", kit::Color::whiteColor());
  secondaryColor_ = loadColor(d, "DRAWING_COLOR2_", kit::Color::red());
  if (d.hasKey("DRAWING_LINE_WIDTH")) {
    // Clamped while still signed: a stored -5 becomes 1, but converted to unsigned first it would
    // be huge and end up at 400.
    lineWidth_ = uint64_t(std::clamp<int64_t>(d.integerForKey("DRAWING_LINE_WIDTH"), kMinLineWidth, kMaxLineWidth));
  } else {
    lineWidth_ = 80;
  }
  if (d.hasKey("DRAWING_TRANSPARENCY")) {
    transparency_ = uint64_t(std::clamp<int64_t>(d.integerForKey("DRAWING_TRANSPARENCY"), 0, kMaxTransparency));
  } else {
    transparency_ = 0;
  }
  if (d.hasKey("DRAWING_TOOL")) {
    drawingTool_ = d.stringForKey("DRAWING_TOOL");
    // Numbered names such as "Brush #3" all collapse to the plain "Brush".
    if (drawingTool_.find("Brush #") != std::string::npos) drawingTool_ = "Brush";
  } else {
    drawingTool_ = "Pen";
  }
}

void QKToolSettings::saveToUserDefaults() const {
  auto& d = kit::UserDefaults::standard();
  saveColor(d, "DRAWING_COLOR1_", primaryColor_);
  saveColor(d, "DRAWING_COLOR2_", secondaryColor_);
  d.setInteger("DRAWING_LINE_WIDTH", int64_t(lineWidth_));
  d.setInteger("DRAWING_TRANSPARENCY", int64_t(transparency_));
  // With the key removed, an empty name loads as "Pen" next time.
  if (drawingTool_.empty()) {
    d.removeObjectForKey("DRAWING_TOOL");
  } else {
    d.setString("DRAWING_TOOL", drawingTool_);
  }
  d.synchronize();
}

double QKToolSettings::strokeAlpha() const {
  // Converted to double before subtracting, since unsigned arithmetic would wrap: 25 gives 0.75,
  // and an unclamped 250 gives -1.5, raised to 0.
  return std::max(0.0, 1.0 - double(transparency_) / 100.0);
}

}  // namespace quillmark
