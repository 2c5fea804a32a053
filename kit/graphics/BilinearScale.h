#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

struct PixelBuffer;
class PictureRuns;

// `src` resized into all of `dst` (its size set beforehand) by bilinear filtering, as the
// renderer samples a scaled picture: pixel centres mapped onto each other, the two nearest
// pixels along each axis mixed with 7-bit weights, the edge pixels repeated past the edges.
// Each source row is widened once and each output row mixes the two widened rows around it,
// so a picture blown up to a large window costs a few passes over its pixels.
void scaleBilinear(const PixelBuffer& src, PixelBuffer& dst);
// The part [x0, x1) x [y0, y1) of `src` resized to `width` x `height`, written to `out` (the
// part's top left pixel; `stride` bytes a row). `rowDone(y, row)`, when given, is called as
// soon as row y of the part is written (`row` its first pixel), while it is still in the
// processor's cache: work on the same pixels done there costs no second trip to memory.
void scaleBilinear(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                   int stride, const std::function<void(int y, uint8_t* row)>& rowDone = nullptr);
// The same with a picture kept as runs drawn over each row as it is written, within `area` only
// (rectangles x0 y0 x1 y1 of the `width` x `height` output, apart from each other): its pixel
// (x, y) lands on (x + overX, y + overY). The bytes of scaling and then drawing the picture's rows
// over the area with PictureRuns::drawRowOver, in one pass over the output's memory.
void scaleBilinear(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                   int stride, const PictureRuns& over, int overX, int overY,
                   const std::vector<std::array<int, 4>>& area);
// The same by plain loops, one value at a time: the reference the faster forms (chosen by the
// processor and the scale) must match byte for byte.
void scaleBilinearPlain(const PixelBuffer& src, int width, int height, int x0, int y0, int x1, int y1, uint8_t* out,
                        int stride);

}  // namespace kit
