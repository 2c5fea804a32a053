#pragma once
#include <cairo.h>

#include "kit/graphics/GraphicsContext.h"

namespace kit {

// Shared mappings from kit's drawing enums to cairo (kit internals).
cairo_operator_t cairoOperator(BlendMode mode);
// None = nearest, Low = fast, Default/Medium = bilinear, High = good; never cairo's best.
cairo_filter_t cairoFilter(InterpolationQuality quality);

}  // namespace kit
