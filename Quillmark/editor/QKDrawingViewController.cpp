/*
 * Records edits and carries out the export menu's two ways of leaving the editor. Each edit sets a
 * flag that Exit later reads to choose between asking the user and leaving at once. Save and Exit
 * both clear the stored editing marker first, then finish through delayed work on the main run
 * loop.
 */
#include "Quillmark/editor/QKDrawingViewController.h"

#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKDrawingTool.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UndoManager.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"

namespace quillmark {

QKDrawingViewController::QKDrawingViewController() = default;

QKDrawingViewController::~QKDrawingViewController() {
  // Delayed work tagged with this editor must not outlive it.
  kit::RunLoop::main().cancelAll(this);
}

void QKDrawingViewController::markChanged() {
  didUserMakeChanges_ = true;
  ++editCount_;
}

// ---------------------------------------------------------------------------------------------
// The two leaving actions of the export menu.

void QKDrawingViewController::saveMenuActionSave() {
  auto& d = kit::UserDefaults::standard();
  d.setBool("isStartedEditing", false);
  d.synchronize();
  kit::log("Save");
  if (isExportedVideoUsable_) kit::StatusOverlay::show();
  // The save starts from a later run-loop turn, after this handler has returned.
  kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.01,
                                                  [](QKDrawingViewController& e) { e.deleyedSaveView(); });
}

void QKDrawingViewController::saveMenuActionExit() {
  kit::log("Exit");
  auto& d = kit::UserDefaults::standard();
  d.setBool("isStartedEditing", false);
  d.synchronize();
  if (didUserMakeChanges_) {
    cancelConfirmation();
    return;
  }
  stopLoadingLayerPictures();
  // Only a project that is still new is deleted; an existing one stays on disk untouched.
  if (isNewDrawing_) deleteCurrentDrawing();
  if (auto del = delegate()) del->viewControllerDidCancelDrawing(*this);
  // The strong reference keeps the editor alive until the cleanup runs, even if the delegate
  // releases it at once.
  auto self = editorSelf();
  kit::RunLoop::main().after(2.0, [self] { self->clearCacheTemp(); }, this);
}

}  // namespace quillmark
