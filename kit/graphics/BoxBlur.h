#pragma once
#include <cstdint>

namespace kit {

// Blurs an 8-bit single-channel image in place with three passes of a separable box blur,
// approximating a Gaussian of standard deviation `sigma` pixels. The caller leaves a margin
// of about 3 sigma around the content so the blur can spread into it.
void boxBlurA8(uint8_t* data, int width, int height, int stride, double sigma);

}  // namespace kit
