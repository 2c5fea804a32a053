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

void QKDrawingViewController::markChanged() { didUserMakeChanges_ = true; }

// ---------------------------------------------------------------------------------------------
// The two leaving actions of the export menu.

void QKDrawingViewController::saveMenuActionSave() {
  auto& d = kit::UserDefaults::standard();
  d.setBool("isStartedEditing", false);
  d.synchronize();
  kit::log("Save");
  if (isExportedVideoUsable_) kit::StatusOverlay::show();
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
  if (isNewDrawing_) deleteCurrentDrawing();
  if (auto del = delegate()) del->viewControllerDidCancelDrawing(*this);
  auto self = editorSelf();
  kit::RunLoop::main().after(2.0, [self] { self->clearCacheTemp(); }, this);
}

// ---------------------------------------------------------------------------------------------
// Centring the canvas in the viewport (the load sequence needs it; the zoom family uses it too).

void QKDrawingViewController::centerScrollViewContents(double animated) {
  if (!projectScrollView_ || !layerContainerViewMain_) return;
  const kit::Size s = projectScrollView_->bounds().size;
  auto canvas = layerContainerViewMain_;
  const kit::Rect f = canvas->frame();
  const double x = f.width() < s.width ? (s.width - f.width()) / 2 : 0;
  const double y = f.height() < s.height ? (s.height - f.height()) / 2 : f.y();
  auto place = [canvas, x, y, f] { canvas->setFrame(kit::Rect(x, y, f.width(), f.height())); };
  // The load centres the canvas at once (0): its first frame shows it in place.
  if (animated != 0) {
    kit::View::animate(0.2, place);
  } else {
    place();
  }
}

// ---------------------------------------------------------------------------------------------
// Seams: operations of families that are not built yet. Each does nothing for now.

void QKDrawingViewController::initializeTools() {}                               // does nothing yet
bool QKDrawingViewController::canvasTakesStrokes() const { return false; }       // no stroke input yet
void QKDrawingViewController::setUpZoomButtons() {}                              // does nothing yet
void QKDrawingViewController::setUpToolsMenu() {}                                // does nothing yet
void QKDrawingViewController::zoomPinch(kit::GestureRecognizer&) {}              // does nothing yet
void QKDrawingViewController::scrollPan(kit::GestureRecognizer&) {}              // does nothing yet
void QKDrawingViewController::pressed(kit::GestureRecognizer&) {}                // does nothing yet
void QKDrawingViewController::showCameraPrompt() {}                              // does nothing yet
void QKDrawingViewController::showWallpapers(const kit::Ref<kit::Responder>&) {}  // does nothing yet
void QKDrawingViewController::showbrandDesigns(const kit::Ref<kit::Responder>&) {}  // does nothing yet
void QKDrawingViewController::importAction() {}                                  // does nothing yet
void QKDrawingViewController::toolSettingsAction() {}                            // does nothing yet
// A downward swipe on the bottom panel closes it (the text panel covers the bottom bar).
void QKDrawingViewController::swipeDownMenuClose(kit::GestureRecognizer&) { closeAllViews(); }

}  // namespace quillmark
