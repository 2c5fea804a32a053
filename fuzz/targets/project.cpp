// A whole project folder looked at by the gallery and opened by the editor: the layer list,
// every layer's picture, state and text state, the title. What opens must save, and reopen as
// it was.
#include "FuzzEditor.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKProjectStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& harness = qmfuzz::EditorHarness::shared();
  harness.clear();
  for (const auto& f : qmfuzz::unpack(data, size)) {
    if (!quillmark::QKProjectStore::isPlainIdentifier(f.name)) continue;
    qmfuzz::writeFile(harness.folder() + "/" + f.name, f.bytes.data(), f.bytes.size());
  }
  // The size the gallery opens it at.
  if (const auto opening = quillmark::QKDrawingsViewController::inspectProject(harness.folder()))
    qmfuzz::require(opening->width > 0 && opening->height > 0, "a project opens at no size");
  auto editor = harness.open();
  if (editor->projectLoadFailed()) {
    // Refused as a whole: nothing may be written over it.
    qmfuzz::require(!editor->saveCurrentDrawing(), "a project that failed to open was saved over");
    harness.close();
    return 0;
  }
  const auto opened = qmfuzz::summary(*editor);
  if (editor->saveCurrentDrawing()) {
    auto again = harness.open();
    qmfuzz::require(!again->projectLoadFailed(), "a saved project does not open");
    qmfuzz::require(qmfuzz::summary(*again) == opened, "a saved project reopens different");
  }
  harness.close();
  return 0;
}
