#pragma once
#include <cstdint>

namespace kit {

// Blurs an 8-bit single-channel image in place with three passes of a separable box blur,
// approximating a Gaussian of standard deviation `sigma` pixels. The caller leaves a margin
// of about 3 sigma around the content so the blur can spread into it.
void boxBlurA8(uint8_t* data, int width, int height, int stride, double sigma);

// The same blur in its two halves, for redrawing part of a blurred image: the passes along
// the rows, row by row (rows [y0, y1) of src into dst), and the passes along the columns,
// which give rows [y0, y1) of dst from the whole of src (rows outside [y0, y1) of dst are
// left as they are). Together over every row they give boxBlurA8's result.
void boxBlurRowsA8(const uint8_t* src, uint8_t* dst, int width, int stride, int y0, int y1, double sigma);
void boxBlurColumnsA8(const uint8_t* src, uint8_t* dst, int width, int height, int stride, int y0, int y1,
                      double sigma);
// How far, in rows, the column passes reach: output row y depends on src rows y +- this.
int boxBlurReach(double sigma);

// The widest blur honoured, in pixels: a wider one is drawn at this width (a shadow that soft
// has faded into nothing long before), so margins, surfaces and loops stay small whatever
// width is asked for.
constexpr double kMaxBlurSigma = 256;
// `sigma` within [0, kMaxBlurSigma]; NaN and negative widths give 0.
double boundedBlurSigma(double sigma);
// The margin, in pixels, that a blur of `sigma` (bounded as above) spreads into around its
// content: at most 3 * kMaxBlurSigma + 1.
int boxBlurMargin(double sigma);

}  // namespace kit
