#pragma once
// Pictures of the kinds users put into projects, made with the kit alone (no editor): photos,
// cut-outs of photos, flat fills with text, gradients and pen strokes. Deterministic: the same
// call makes the same picture. The file coders are checked on these, because random bytes
// compress to stored blocks and leave a coder's Huffman paths untried.
#include <cstdint>
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"

namespace kit {
class Image;
}

namespace realistic {

// An opaque photo-like picture: gradients, soft blobs of colour and per-pixel grain, at scale 1.
kit::Ref<kit::Image> photoLikePicture(kit::Size pixels, uint32_t seed);

enum class CutOutShape { RoundedRect, Ellipse, Star };

// The photo of `seed` filling a transparent picture of `pixels`, clipped to `shape` in `rect`
// (anti-aliased edges; a rounded rectangle's corners of radius 60).
kit::Ref<kit::Image> cutOutPicture(kit::Size pixels, uint32_t seed, CutOutShape shape, const kit::Rect& rect);

// A flat fill with lines of outlined text over it; `opaque` false leaves the fill out
// (transparent around the letters, as a text sticker's picture is).
kit::Ref<kit::Image> textPicture(kit::Size pixels, uint32_t seed, bool opaque);

// A smooth gradient across the picture, opaque or fading to transparent.
kit::Ref<kit::Image> gradientPicture(kit::Size pixels, uint32_t seed, bool opaque);

// Pen strokes and outlined and filled shapes, some translucent, on a transparent picture.
kit::Ref<kit::Image> strokesPicture(kit::Size pixels, uint32_t seed);

struct UserPicture {
  std::string what;
  kit::Ref<kit::Image> image;
};

// A table of the above at full canvas size (1080x1920) and at smaller and odd sizes, with
// several seeds; among them the pictures that once broke the PNG encoder.
std::vector<UserPicture> userPictures();

}  // namespace realistic
