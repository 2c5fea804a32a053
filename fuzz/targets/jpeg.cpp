// JPEG pictures with EXIF orientation: photos and layer thumbnails.
#include "FuzzPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qmfuzz::decodePicture(data, size);
  return 0;
}
