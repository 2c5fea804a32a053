// A whole project folder looked at by the gallery and opened by the editor: the layer list,
// every layer's picture, state and text state, the title. What opens must save, and reopen as
// it was; a title saves as it was, read or kept.
#include <set>

#include "FuzzEditor.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "kit/foundation/FileManager.h"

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
  auto& fm = kit::FileManager::defaultManager();
  const std::string titlePath = harness.folder() + "/title.txt";
  const auto title = fm.contentsAtPath(titlePath);
  auto editor = harness.open();
  if (editor->projectLoadFailed()) {
    // Refused as a whole: nothing may be written over it.
    qmfuzz::require(!editor->saveCurrentDrawing(), "a project that failed to open was saved over");
    harness.close();
    return 0;
  }
  const auto opened = qmfuzz::summary(*editor);
  const size_t records = editor->layers().size() + editor->keptLayerCount();
  if (editor->saveCurrentDrawing()) {
    auto again = harness.open();
    qmfuzz::require(!again->projectLoadFailed(), "a saved project does not open");
    // A layer kept as it was may show once saved, when the list's text gave it a usable
    // identifier; every layer shown before shows again as it was, and no record is lost.
    std::set<std::string> shown;
    for (const auto& layer : opened) shown.insert(layer.id);
    auto reopened = qmfuzz::summary(*again);
    std::erase_if(reopened, [&shown](const qmfuzz::LayerSummary& l) { return !shown.count(l.id); });
    qmfuzz::require(reopened == opened, "a saved project reopens different");
    qmfuzz::require(again->layers().size() + again->keptLayerCount() == records, "a save lost a layer's record");
    if (title && !title->empty()) {
      const auto saved = fm.contentsAtPath(titlePath);
      qmfuzz::require(saved && *saved == *title, "a save changed or dropped the title");
    }
  }
  harness.close();
  return 0;
}
