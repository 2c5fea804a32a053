// A layer's state file and text-state file, read by the editor while it opens a project of
// one text layer.
#include "FuzzEditor.h"
#include "kit/ui/Renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& harness = qmfuzz::EditorHarness::shared();
  static const qmfuzz::Bytes layers = [] {
    auto l = std::make_shared<quillmark::QKDrawingLayer>();
    l->setLayerID("T");
    l->setLayerName("Text");
    l->setVisible(true);
    return quillmark::QKDrawingLayer::archivedDataWithLayers({l});
  }();
  harness.clear();
  auto [state, text] = qmfuzz::unpackStates(data, size);
  qmfuzz::writeFile(harness.folder() + "/layers.txt", layers.data(), layers.size());
  qmfuzz::writeFile(harness.folder() + "/T", state.data(), state.size());
  qmfuzz::writeFile(harness.folder() + "/TLabel.txt", text.data(), text.size());
  auto editor = harness.open();
  // Shown, or kept as it is when its text cannot be read.
  qmfuzz::require(editor->layers().size() + editor->keptLayerCount() == 1, "the text layer was lost");
  qmfuzz::require(editor->labels().size() <= 1, "more than one sticker from one text state");
  // Drawn, as the screen and the flattened image draw it.
  qmfuzz::require(kit::renderViewToImage(*editor->layerContainerView(), 1.0, false) != nullptr, "the canvas did not draw");
  harness.close();
  return 0;
}
