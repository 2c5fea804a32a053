#pragma once
// Private to kit/graphics: the pango context that fonts and layouts share.
#include <pango/pangocairo.h>

#include "kit/graphics/FontMap.h"

namespace kit::text {

// One context per thread (pango's cairo font map is per thread). Hinted metrics and rounded
// glyph positions are off so a layout measures the same at every scale.
PangoContext* context();

// A new description for a face at an absolute size in points (caller frees).
PangoFontDescription* newDescription(const FaceSpec& face, double pointSize);

inline double fromPango(int v) { return double(v) / PANGO_SCALE; }
inline int toPango(double v) { return int(v * PANGO_SCALE + (v >= 0 ? 0.5 : -0.5)); }

}  // namespace kit::text
