// PNG pictures: layer pictures, the flattened image, resources.
#include "FuzzPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qmfuzz::decodePicture(data, size);
  return 0;
}
