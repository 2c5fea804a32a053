#pragma once
// A picture decoded the three ways the application shows one: as a tile, as a layer within a
// shared budget, and at full size when it is small. Each stays within what it was given.
#include "FuzzSupport.h"
#include "kit/graphics/Image.h"

namespace qmfuzz {

inline void decodePicture(const uint8_t* data, size_t size) {
  const auto info = kit::Image::infoOfData(data, size);

  kit::ImageDecodeOptions tile;
  tile.maxPixelWidth = tile.maxPixelHeight = 64;
  if (auto t = kit::Image::decode(data, size, 2.0, tile)) {
    require(bool(info), "a picture decoded whose header does not read");
    require((*t)->pixelWidth() <= 64 && (*t)->pixelHeight() <= 64, "a tile is larger than asked");
    require(((*t)->pixelWidth() >= (*t)->pixelHeight()) == (info->width >= info->height) ||
                std::abs(info->width - info->height) * 64 < std::max(info->width, info->height) * 2,
            "a tile is turned otherwise than the picture");
  }

  kit::ImageDecodeBudget budget(48u << 20);
  kit::ImageDecodeOptions layer;
  layer.maxPixels = 1 << 20;
  layer.budget = &budget;
  if (auto l = kit::Image::decode(data, size, 1.0, layer)) {
    require(int64_t((*l)->pixelWidth()) * (*l)->pixelHeight() <= layer.maxPixels, "a layer is larger than asked");
  }
  require(budget.inUse() == 0, "a decode kept its share of the budget");
  require(budget.peak() <= budget.capacity(), "a decode took more than the budget");

  if (info && int64_t(info->width) * info->height <= (1 << 20)) {
    if (auto f = kit::Image::decode(data, size)) {
      require((*f)->pixelWidth() == info->width && (*f)->pixelHeight() == info->height,
              "a full-size picture is not the size its header says");
    }
  }
}

}  // namespace qmfuzz
