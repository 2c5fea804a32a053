// "layers.txt": the layer list. Whatever decodes, encodes and decodes again the same (strings
// that are not UTF-8 are written with U+FFFD in place of their bad bytes).
#include "FuzzSupport.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "kit/foundation/UTF8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quillmark::QKDrawingLayer;
  const auto layers = QKDrawingLayer::layersFromData(qmfuzz::Bytes(data, data + size));
  const auto again = QKDrawingLayer::layersFromData(QKDrawingLayer::archivedDataWithLayers(layers));
  qmfuzz::require(again.size() == layers.size(), "a list re-encoded has another length");
  for (size_t i = 0; i < layers.size(); ++i) {
    const auto& a = *layers[i];
    const auto& b = *again[i];
    qmfuzz::require(kit::sanitizedUTF8(a.layerID()) == b.layerID(), "an identifier changed");
    qmfuzz::require(kit::sanitizedUTF8(a.layerName()) == b.layerName(), "a name changed");
    qmfuzz::require(kit::sanitizedUTF8(a.layerAnimationName()) == b.layerAnimationName(), "an animation changed");
    qmfuzz::require(a.visible() == b.visible() && a.transparency() == b.transparency(), "a setting changed");
    qmfuzz::require(a.layerAnimationDelay() == b.layerAnimationDelay() &&
                        a.layerAnimationDuration() == b.layerAnimationDuration(),
                    "a timing changed");
  }
  return 0;
}
