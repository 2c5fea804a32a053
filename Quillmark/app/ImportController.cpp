#include "Quillmark/app/ImportController.h"

#include "kit/foundation/Log.h"

namespace quillmark {

ImportController::ImportController() = default;
ImportController::~ImportController() = default;

// The picker itself is not on this platform yet: every import reports that nothing was picked.
void ImportController::showImport() {
  kit::log("The photo picker is not available yet");
  if (auto d = delegate()) d->setupBGAnimation();
}

void ImportController::showImportForTemplateWithShowVideo(bool) { showImport(); }

void ImportController::showMultipleImportWithNumberOfSelection(int64_t) { showImport(); }

kit::Ref<kit::Image> ImportController::captureScreen() { return nullptr; }

}  // namespace quillmark
