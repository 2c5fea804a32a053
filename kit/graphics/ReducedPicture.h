#pragma once
#include <cairo.h>

#include <cstdint>

namespace kit {

struct PixelBuffer;

// A picture drawn reduced with the high-quality filter (1/0.75 times or more along both axes,
// not turned) costs cairo a convolution of every output pixel, one tap at a time through
// generic code: a design reduced to a layer of the canvas takes some 80 ms. This paints the
// very same pixels: the filter's taps, weights and sampling positions worked out as cairo
// works them out (same fixed point, same rounding), the convolution done a row at a time
// (only over the clip's rectangles when it is made of whole pixels), and the result painted
// through the clip as cairo paints its own.
//
// `cr` holds the rectangle to paint as its current path (kept), painted with OVER at full
// alpha, and a clip of rectangles along the pixel grid's axes only (cairo paints through a
// shaped clip as a filled polygon, over a smaller area than the clip's extents, and that area
// sets where pixman's transform is exact); `patternMatrix` maps user space to the picture's
// pixels, as the picture's pattern would. Returns false, having drawn nothing, when the case is not one it
// handles (the caller then lets cairo draw).
bool paintReducedPicture(cairo_t* cr, const PixelBuffer& pixels, bool opaque, const cairo_matrix_t& patternMatrix);

// For tests comparing with cairo's own drawing: off, paintReducedPicture always declines.
void setReducedPicturePainting(bool on);
// How many pictures were painted so (for tests).
uint64_t reducedPicturesPainted();
// Whether the running cairo and pixman are the versions the copy was checked against: with
// others, paintReducedPicture declines and cairo draws.
bool reducedPicturePaintingChecked();
// For tests: the versions taken as running (0: those the libraries report).
void setReducedPictureLibraryVersions(int cairoVersion, int pixmanVersion);

}  // namespace kit
