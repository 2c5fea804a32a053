#pragma once
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillmark/canvas/DragGestureRecognizer.h"
#include "Quillmark/canvas/OrvelDrawingViewDelegate.h"
#include "Quillmark/canvas/VelaStickerLabelViewDelegate.h"
#include "Quillmark/panels/QuorinFontPickerViewDelegate.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "Quillmark/editor/QKStateFiles.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Geometry.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Color.h"
#include "kit/services/MailComposeViewController.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class Image;
struct PixelBuffer;
class ImageView;
class Label;
class NavigationBar;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class RotationGestureRecognizer;
class TapGestureRecognizer;
class UndoManager;
class ValueBubbleSlider;
class PopOutMenu;
class ImagePickerController;
class ImagePickerInfo;
class Slider;
class Timer;
class AlertDialog;
class ArchiveValue;
class SnapAPI;
}  // namespace kit

namespace quillmark {

class QKDrawingLayer;
class QKLayerPictureLoad;
class QKDrawingTool;
class QKToolSettings;
class OrvelDrawingView;
class OrvelDrawingTool;
class VelaStickerLabelView;
// Panels and strips of the editor that live in their own classes.
class SwatchColorPicker;
class QuorinFontPickerView;
class CapsuleProgressBar;
class QKLayersViewController;
class QKValueStepper;
class QKLayersViewControllerDelegate;
class SwatchColorPickerDelegate;
class EditorPanelReports;
class EditorPickerReports;
class QKBrushSettingsViewController;
class TavikSampleColorPickerViewController;

// The design editor: one screen whose methods are split by family over
// QKDrawingViewController+<Family>.cpp. All families share the fields below.
//
// Ownership: the delegate (the opener) is held weakly. The outlets are made by the scene
// (+Scene.cpp, loadView) and kept here strongly; the root view holds them too.
class QKDrawingViewController : public kit::ViewController,
                                public kit::ScrollViewDelegate,
                                public DragGestureRecognizerDelegate,
                                public OrvelDrawingViewDelegate,
                                public VelaStickerLabelViewDelegate,
                                public QuorinFontPickerViewDelegate,
                                public kit::MailComposeViewControllerDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "QKDrawingViewController";
  // The centre a parked (deleted) view is moved to.
  static constexpr double kParkedCoordinate = 4400;
  // Tag of the design picker's view on the root view.
  static constexpr int kDesignPickerViewTag = 84;
  // The smallest touch square of a corner handle, in screen points.
  static constexpr double kMinimumHandleTouch = 44;

  QKDrawingViewController();
  ~QKDrawingViewController() override;
  kit::Ref<QKDrawingViewController> editorSelf() {
    return std::static_pointer_cast<QKDrawingViewController>(shared_from_this());
  }

  // ---------------------------------------------------------------------------------------
  // Inputs, set by the opener before the view loads
  std::string drawingID() const { return drawingID_; }
  void setDrawingID(const std::string& id) { drawingID_ = id; }
  kit::Ref<QKDrawingViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Weak<QKDrawingViewControllerDelegate>& d) { delegate_ = d; }

  // ---------------------------------------------------------------------------------------
  // Set-up and life cycle (+Setup.cpp)
  void loadView() override;  // builds the scene (+Scene.cpp)
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // A project that could not be opened is reported here, once the editor is on screen.
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload();
  bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }
  bool canBecomeFirstResponder() const { return true; }

  void setupViewBackground();
  void updateDrawingToolTitle();
  void updateDrawingToolButton();
  kit::Color getUIColorObjectFromHexStringAlpha(const std::string& hexStr, double alpha) const;
  static uint32_t intFromHexString(const std::string& hexStr);
  void dismissCurrentPopover();
  // Two seconds later asks the review prompt to appear, then resets "rateValueCounter" to 0.
  virtual void displayReviewControllerX();
  // Does nothing in the editor.
  virtual void setupBGAnimation();
  void setUpLoadingHub();
  void backButtonPressed(const kit::Ref<kit::Responder>& sender);
  void nextButtonPressed(const kit::Ref<kit::Responder>& sender);
  void removeAfterLayerViewDismiss();
  void removeSubViewsOfView(const kit::Ref<kit::View>& view);
  void removeSubViewsOfCell(const kit::Ref<kit::View>& cell);
  // Leaving the editor.
  void deleyedSaveView();
  void delayedSaveForiPad();
  void cancelConfirmation();
  void clearCacheTemp();
  // Set when the window's close button asked the question: the program ends once the editor
  // has left by Save (written) or Don't Save; Cancel, or a save that fails, clears it.
  void setQuitsAfterLeaving(bool quits) { quitsAfterLeaving_ = quits; }
  bool quitsAfterLeaving() const { return quitsAfterLeaving_; }
  // The dialog shown by cancelConfirmation or after a failed save, while it is up.
  kit::Ref<kit::AlertDialog> activeDialog() const { return activeDialog_; }
  // Every edit goes through here (a layer added, moved, scaled, turned, resized, reordered,
  // hidden or deleted; the tools' strokes and pictures): leaving then asks before dropping
  // it, and Save writes it. Selecting a layer is not an edit.
  void markChanged();
  // Counts the edits: a delayed step of the load that would set what the user may have
  // changed meanwhile runs only while this is what it was when the step was scheduled.
  uint64_t editCount() const { return editCount_; }
  // Whether the canvas takes brush and shape strokes. Their input comes with the tools; until
  // then the canvas takes none, since a stroke that is not in a layer could not be saved.
  bool canvasTakesStrokes() const;

  // ---------------------------------------------------------------------------------------
  // Layout by device class (+Layout.cpp)
  void setUpMenusAndButtons();
  void setUpColorPicker();
  void layoutTextOptionsRow();
  void layoutTextPanelBar();
  // Where the text colour strip and the drawing-colour strip go inside the bottom panel.
  struct ColorStripFrames {
    kit::Rect text;
    kit::Rect toolsMenu;
  };
  ColorStripFrames colorStripFrames() const;
  // The frames fixed at load for the strips and the progress bar (in the bottom panel and the
  // bottom bar), kept for their classes.
  const ColorStripFrames& colorStrips() const { return colorStrips_; }
  kit::Rect progressBarFrame() const { return progressBarFrame_; }

  // ---------------------------------------------------------------------------------------
  // Project folder storage (+Persistence.cpp)
  // Writes the project folder; false when any part of it could not be written (the previous
  // version then stays on disk).
  bool saveCurrentDrawing();
  void initializeDrawing();
  // Whether nothing of the project stays.
  bool deleteCurrentDrawing();
  void removeVideoAndVoiceOverFromDocuments();
  // Documents/"drawings", and the project folder in it (empty when drawingID is not a plain
  // identifier, so no path is ever made from one).
  std::string drawingsDirectory() const;
  std::string photoDirectory() const;
  void initializeNewDrawing();
  // False when the project could not be opened: projectLoadFailed() is then set, nothing was
  // loaded, and saves refuse to write.
  bool loadDrawingFromID();
  bool loadDrawingLayers(const std::string& folderPath);
  // With this set (the program in its window), opening a project shows its layers as soon as
  // the pictures of those in front that hide the rest are in; the hidden ones go on decoding
  // in the background and are all in before a save runs and before the next input reaches
  // the window, but for input that leaves the editor (answersBeforePendingWork).
  static void setDefersHiddenLayerPictures(bool defers);
  // Waits for the layer pictures still decoding and puts them in.
  void finishLoadingLayerPictures();
  // Runs `fn` once every layer picture of the open is in (at once when none is loading), not
  // waiting for them meanwhile.
  void afterLayerPicturesAreIn(std::function<void()> fn);
  // The editor is left: the pictures still loading are not wanted any more.
  void stopLoadingLayerPictures();
  // Puts in the pictures of the layers from the front back until one hides all behind it.
  void putInShownLayerPictures();
  bool isLoadingLayerPictures() const { return pictureLoad_ != nullptr; }
  void loadDrawingTitle(const std::string& folderPath);
  bool projectLoadFailed() const { return projectLoadFailed_; }
  // How many layers of the opened project could not be shown (they are kept as they are).
  size_t keptLayerCount() const { return keptLayers_.size(); }
  // Whether the project's "title.txt" is there but could not be read: every save keeps it as
  // it is (while no other title is set).
  bool titleKept() const { return titleKept_; }
  // What the user is told of the kept layers and title (empty when nothing is kept).
  std::string keptPartsMessage() const;
  // Why the latest save failed, when a layer kept as it is (or the kept title) was the cause,
  // naming it; empty otherwise.
  const std::string& saveFailureNote() const { return saveFailureNote_; }
  // Saves into `folderPath` through the crash-safe store; false when anything failed.
  bool saveDrawingToDirectorySaveFlatCopy(const std::string& folderPath, bool saveFlatCopy);
  // Layer pictures stay within the pixels a project is read with (QKLayerPictureBudget), so
  // that what the editor saves opens unreduced: a new picture is reduced to one layer's worth
  // as it comes in, and a save reduces what would not fit the project's whole budget.
  kit::Ref<kit::Image> withinLayerBudget(const kit::Ref<kit::Image>& picture) const;
  // True when it reduced any picture.
  bool fitLayerPicturesToBudget();
  // Whether the latest save reduced pictures; whoever tells the user of the save says so too.
  bool picturesReducedBySave() const { return picturesReducedBySave_; }
  static constexpr const char* kPicturesReducedNotice = "Some pictures were reduced to fit the project's size limit.";
  kit::Size canvasSizeForPictures() const;
  bool saveDrawingLayers(const std::string& folderPath);
  // The two state writers write into the folder being saved (the project folder outside a save).
  bool writeImageStateViewWith(const kit::Ref<QKDrawingLayer>& layer, const std::string& fileName);
  bool writeLabelStateViewWith(const kit::Ref<VelaStickerLabelView>& sticker, const std::string& fileName);
  bool saveDrawingTitle(const std::string& folderPath);
  bool saveFlatDrawing(const std::string& filePath);
  void saveCurrentDrawingXA();
  void createDirectoryAtFilePath(const std::string& name, const std::string& parentPath);
  static std::string stringFromColor(const kit::Color& color);
  static kit::Rect cropRectForImage(const kit::Ref<kit::Image>& image);
  static kit::Ref<kit::Image> cropImageRect(const kit::Ref<kit::Image>& image, const kit::Rect& rect);
  // The image's pixels in a new premultiplied 32-bit buffer (row length 4 x width); null when
  // there is no image or the memory cannot be had. The caller owns it.
  static std::unique_ptr<kit::PixelBuffer> newARGBBitmapContextFromImage(const kit::Ref<kit::Image>& image);

 private:
  // Renders layerContainerView at scale 1 over the canvas background (the flattened image).
  kit::Ref<kit::Image> renderFlatImageForSave();
  bool projectLoadFailed_ = false;
  // The picture file each layer was last opened from or saved to, and the picture that file
  // holds: while a layer shows that very picture, never edited since, a save links the file
  // into the new version instead of encoding the picture again.
  struct SavedPicture {
    std::weak_ptr<kit::Image> image;
    uint64_t version = 0;
    QKProjectStore::FileIdentity file;
  };
  std::map<std::string, SavedPicture> savedPictures_;
  // Layers of the opened project the editor could not take in: a picture or a text state that
  // cannot be read (a picture that is a folder or a link to nothing included), a state that
  // cannot be opened or is beyond the project's read budget, an identifier that cannot name
  // the editor's files. They are not shown; every save keeps their records in the list, in
  // front of the layer that was behind them, and their files as the very entries they are.
  struct KeptLayer {
    kit::Ref<QKDrawingLayer> record;
    size_t position = 0;  // in the list as read
    // Its files: the name in the current version, and the name in the next.
    std::vector<std::pair<std::string, std::string>> files;
  };
  std::vector<KeptLayer> keptLayers_;
  bool titleKept_ = false;
  std::string saveFailureNote_;
  // The shown layers' positions in the list as read.
  std::vector<std::pair<kit::Weak<QKDrawingLayer>, size_t>> openedPositions_;
  bool keptLayersTold_ = false;
  // The records a save lists: the shown layers in their order, the kept ones among them.
  std::vector<kit::Ref<QKDrawingLayer>> withKeptRecords(const std::vector<kit::Ref<QKDrawingLayer>>& shown) const;
  // Links the kept layers' files into the save; false when one that is there cannot be taken.
  bool keepKeptLayerFiles(QKProjectStore::Save& save, const std::string& currentFolder);
  // Sets the save's failure note for the kept file of that name in the new version (the
  // store's uncarriedName), naming its layer or the title.
  void noteUncarriedKeptFile(const std::string& name);
  // The layer pictures of the project being opened, and those not put in yet (back to front).
  struct PendingLayerPicture {
    std::weak_ptr<QKDrawingLayer> layer;
    size_t index = 0;
    std::string layerID, path;
    bool remember = false;
    // What it becomes when its picture cannot be read.
    KeptLayer asKept;
  };
  std::shared_ptr<QKLayerPictureLoad> pictureLoad_;
  std::vector<PendingLayerPicture> pendingPictures_;
  std::vector<std::function<void()>> afterLayerPictures_;
  void putInLayerPicture(const PendingLayerPicture& pending);
  // A layer shown before its picture was found unreadable: taken off the canvas and kept.
  void keepLayerWithUnreadablePicture(const PendingLayerPicture& pending);
  void rememberSavedPicture(const std::string& layerID, const kit::Ref<kit::Image>& image, const std::string& file,
                            QKProjectStore::FileOperations& ops);
  // The file of the project's current version that still holds the layer's picture, if any.
  std::optional<std::string> unchangedPictureFile(const kit::Ref<QKDrawingLayer>& layer, const QKProjectStore& store,
                                                  const std::string& projectID) const;

 public:

  // ---------------------------------------------------------------------------------------
  // Layer stack (+Layers.cpp)
  void initializeLayers();
  void highlightLayerWithTap(kit::GestureRecognizer& sender);
  void addNewLayer();
  void addNewLayerVector();
  void initializeNewLayer(const kit::Ref<QKDrawingLayer>& layer);
  void setupImageViewForLayer(const kit::Ref<QKDrawingLayer>& layer);
  // The same, with the geometry from the state file of that name in the project folder (none
  // when empty): a layer renamed on opening reads the state it was saved with.
  void setupImageViewForLayerFromState(const kit::Ref<QKDrawingLayer>& layer, const std::string& stateFileName);
  // The same with the state already read (a file not there: none; one unreadable: the full
  // canvas); `path` names it in the log.
  void setupImageViewForLayerWithState(const kit::Ref<QKDrawingLayer>& layer, const QKStateFiles::State& state,
                                       const std::string& path);
  kit::Ref<kit::ImageView> addImageViewForLayer(const kit::Ref<QKDrawingLayer>& layer);
  void applyLayerState(const kit::Ref<kit::ImageView>& imageView, const kit::ArchiveValue::Dictionary* state,
                       const std::string& path);
  void setupLayerVisibility(const kit::Ref<QKDrawingLayer>& layer);
  void updateLayerTapGestures();
  void removeActiveLayer(uint64_t index);
  void checkIfAnyLayerPresent();
  void sendLayerFront();
  void sendLayerBack();
  void sendLayerBackOnIndex(int64_t index);
  // What the layers strip reports (its delegate protocol).
  void setActiveLayerWithIndex(int64_t index);
  void changeVisabilityAtIndex(int64_t index);
  void reorderLayersFromTo(int64_t from, int64_t to);
  void activateLayerAtPoint(double point);
  void addNewLayerAndUpdate();
  void quickTransformActionCall();
  // Thumbnails and the strip.
  void layerAction(const kit::Ref<kit::Responder>& sender);
  void savePreviewLayers();
  void savePreviewLayers2();
  void updateLayerViewPreviews();
  void layerUpdate();
  void updatePreviewLayers();
  void removeAfterLayerViewDismiss2();
  void updateAllLayersBounds();
  // Documents/"drawings"/"layerPreview", and a layer's thumbnail in it (empty for a layerID
  // that is not a plain identifier).
  static std::string layerPreviewDirectory();
  static std::string layerPreviewPath(const std::string& layerID);
  // The thumbnail folder is the program's (kit::OwnedFolder): made and marked when missing;
  // one of earlier versions, unmarked but holding nothing but thumbnails, is taken over. False
  // when a folder of that name is someone else's (no thumbnails are written then).
  static bool makeLayerPreviewDirectory();
  // Removes the thumbnail folder when it is the program's.
  static void removeLayerPreviewDirectory();
  // An empty thumbnail folder, under a claim.
  static void resetLayerPreviewDirectory();
  // A view parked at (4400, 4400) counts as deleted.
  static bool isParkedView(const kit::View* view);
  // The stickers lying over a layer's image view (same centre).
  std::vector<kit::Ref<VelaStickerLabelView>> stickersOfLayer(const kit::Ref<QKDrawingLayer>& layer) const;
  // The front-most layer whose picture lies under `point` (in layerContainerView): shown, not
  // parked, and with something to see (a picture, or a text layer's sticker). -1 when none.
  int64_t layerIndexAtPoint(kit::Point point) const;
  // The active layer, or null when the index is not one of `layers`.
  kit::Ref<QKDrawingLayer> activeLayer() const;
  // The strip's section for the active layer: its index among the layers that are not parked.
  int64_t stripSectionOfActiveLayer() const;
  bool isLayerViewShowing() const { return isLayerViewShowing_; }
  bool isChildViewShowing() const { return isChildViewShowing_; }
  void setIsChildViewShowing(bool v) { isChildViewShowing_ = v; }
  bool isRightTabsShowing() const { return isRightTabsShowing_; }
  void setIsRightTabsShowing(bool v) { isRightTabsShowing_ = v; }
  void setActiveTabName(const std::string& name) { activeTabName_ = name; }
  bool isDrawingVectors() const { return isDrawingVectors_; }
  void setIsDrawingVectors(bool v) { isDrawingVectors_ = v; }
  bool isOnlyTap() const { return isOnlyTap_; }
  bool userDidChangeBackgroundColor() const { return userDidChangeBackgroundColor_; }
  bool titleEditingActive() const { return titleEditingActive_; }
  // The layers strip: made from "LayerViewSidebar" and slid in over the bottom bar, removed
  // (after sliding away when animated), and reloaded with the ring on a section.
  void showLayersStrip();
  void dismissLayersStrip(bool animated);
  void reloadLayersStrip(int64_t selectedSection);
  // Closing the open panel: the layers strip, the export menu, the text panel, and the design
  // picker's view (tag 84).
  void closeAllViews();
  void closeAllViewsFast();

 private:
  bool isLayerViewShowing_ = false;
  bool isChildViewShowing_ = false;
  bool isRightTabsShowing_ = false;
  bool isDrawingVectors_ = false;
  bool isOnlyTap_ = false;
  bool userDidChangeBackgroundColor_ = false;
  bool titleEditingActive_ = false;
  bool titleAnimationsActive_ = false;
  bool shadowEditingActive_ = false;
  bool strokeEditingActive_ = false;
  void writeLayerThumbnails();

 public:

  // ---------------------------------------------------------------------------------------
  // Transform, undo and selection (+Transform.cpp)
  void hideResizeBorder();
  void setUpResizeAlpha(bool visible);
  void handlePan(kit::GestureRecognizer& sender);
  void handlePinch(kit::GestureRecognizer& sender);
  void handleRotate(kit::GestureRecognizer& sender);
  void circleViewDidPanLeftDown(kit::GestureRecognizer& sender);
  void circleViewDidPanRightDown(kit::GestureRecognizer& sender);
  void removeTwoFingerGestures();
  void quickTransformAction();
  void triggerTransformAction();
  void setUpGestures();
  void updateStrokeBorder();
  void updateResizeBorderDots();
  void setUpResizingStrokeBorder();
  void setUpResizingStrokeBorderOnly();
  void closeResizeOptions();
  void resizeOKButtonPressed();
  void resizeDeleteButtonPressed();
  // One undo step each: v gets p (or t), and undoing gives it u back. While a sticker is
  // edited the step also carries the active layer's image view, which follows the sticker. The
  // two differ there on purpose: a move registers only for a sticker (its image view is
  // carried by the sticker's step, so moving both makes one step), a transform registers for
  // any view.
  void setTranslateOfViewUndoTranslate(kit::Point p, const kit::Ref<kit::View>& v, kit::Point u);
  void setTransformOfViewUndoTransform(const kit::AffineTransform& t, const kit::Ref<kit::View>& v,
                                       const kit::AffineTransform& u);
  void undoNew();
  void redoNew();
  // Each button is enabled exactly when its history has a step.
  void updateUndoRedoButtons();
  void deleteLayersOnDeleteLocation();
  // Gesture delegate answers.
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(kit::GestureRecognizer&,
                                                                         kit::GestureRecognizer&) override;
  bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch&) override;
  bool shouldTrackTouch(const kit::Touch&) const { return false; }
  // Touches that reach the editor's own view stop here.
  void touchesBegan(const kit::TouchSet&, const kit::Event*) override {}
  // The keyboard: undo and redo act as the undo and redo buttons; Delete and Backspace as the
  // selection's delete button, only while that button is on screen (a text view being typed
  // into takes them first).
  bool keyPressed(const kit::KeyEvent& key) override;
  // The save key, as the Save button, answers while pictures load.
  bool answersKeyBeforePendingWork(const kit::KeyEvent& key) const override;
  // Escape: the open panel, menu or import choice closes; false when none is open.
  bool closeOpenPanel();
  // Whether the corner handles resize the selection now.
  bool cornerHandlesAct();
  // Whether a delete button of the selection is on screen and can be pressed.
  bool canDeleteSelection() const;
  kit::Point deletedUndoLayerCenterPoint() const { return deletedUndoLayerCenterPoint_; }
  void setDeletedUndoLayerCenterPoint(kit::Point p) { deletedUndoLayerCenterPoint_ = p; }
  bool isUserTriggeringUndo() const { return isUserTriggeringUndo_; }

 private:
  // Where undone creations go; the creating tools set it to the parking point too.
  kit::Point deletedUndoLayerCenterPoint_{kParkedCoordinate, kParkedCoordinate};
  bool isUserTriggeringUndo_ = false;
  kit::Point originalImageViewCenter_;
  kit::AffineTransform originalImageViewPinchTransform_;
  kit::AffineTransform originalImageViewTransform_;
  kit::Rect originalFrame_;
  // Transform gestures running now; while any runs, the still layers are drawn flattened.
  int runningTransformGestures_ = 0;
  kit::Ref<kit::View> transformTarget() const;
  // The pan, pinch and rotate leave the canvas; the canvas zoom and the drawing view's input
  // come back.
  void endTransformInput();
  // The drawing view is shown, and takes touches when the canvas takes strokes.
  void restoreCanvasInput();
  void beginTransformGesture();
  void endTransformGesture();
  // The selected layer with its border and buttons: drawn as usual while the layers around
  // them come from kept images.
  std::vector<kit::Ref<kit::View>> selectionViews() const;
  void keepStillLayersFlattened();
  void refitActiveImageViewToSticker(const kit::Ref<VelaStickerLabelView>& sticker);
  void handleTransformGesture(kit::GestureRecognizer& sender, bool recognised, kit::AffineTransform& original,
                              const std::function<kit::AffineTransform(const kit::AffineTransform&)>& step,
                              const std::function<void()>& reset);
  void hideBorderAnimated(bool hideTab);

 public:

  // ---------------------------------------------------------------------------------------
  // Zoom, scroll, brush and shape input (+Tools.cpp)
  // The shape menu's entries: icon and drawing-view tool code (-1: the colour panel).
  struct ShapeMenuEntry {
    const char* icon;
    int32_t toolCode;
  };
  static const std::vector<ShapeMenuEntry>& shapeMenuEntries();
  void initializeTools();
  // The raster tool named by the tool settings, or null.
  kit::Ref<QKDrawingTool> activeTool() const;
  void setUpZoomButtons();
  void setUpToolsMenu();
  void sizeToolsSliderChanged(kit::Slider& slider);
  void transparencyToolsSliderChanged(kit::Slider& slider);
  // The drawing view's line colour (the colour panel opened from the shape menu).
  void setToolColor(const kit::Color& color);
  void shapeMenuChose(int64_t index);
  void centerScrollViewContents(double animated);
  void zoomPinch(kit::GestureRecognizer& sender);
  void scrollPan(kit::GestureRecognizer& sender);
  void zoomPlusAction();
  void zoomMinusAction();
  void zoomPlus();
  void zoomMinus();
  void zoomActionEnd();
  // The drag recogniser's own action; its delegate messages carry the brush stroke.
  void pressed(kit::GestureRecognizer& sender);
  void scrollViewDidEndZoomingWithViewAtScale(kit::ScrollView& scrollView, const kit::Ref<kit::View>& view,
                                              double scale) override;
  // End of a shape on the drawing view.
  unsigned implementedDrawingViewMessages() const override;
  void drawingViewDidEndDrawUsingTool(OrvelDrawingView& view, const kit::Ref<OrvelDrawingTool>& tool) override;
  // A brush stroke from the drag recogniser (brush mode only).
  unsigned implementedDragMessages() const override;
  void gestureRecognizerBeganWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) override;
  void gestureRecognizerMovedWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) override;
  void gestureRecognizerEndedWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) override;
  void gestureRecognizerCancelledWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&,
                                                     const kit::Event*) override;
  // The brush mode: strokes go to the raster brush through the drag recogniser instead of to
  // the drawing view. No control of the editor turns it on.
  bool setCustomToolActive() const { return setCustomToolActive_; }
  void setSetCustomToolActive(bool on);
  bool isZooming() const { return isZooming_; }
  bool zoomRepeat() const { return zoomRepeat_; }
  bool isZoomTimerRunning() const { return zoomTimer_ != nullptr; }
  // A picture of the whole canvas (at the screen's scale) cut to its pixels with a 3-pixel
  // margin, and the frame that shows it in place; nothing when it has no pixels.
  struct CroppedDrawing {
    kit::Ref<kit::Image> image;
    kit::Rect frame;
  };
  static std::optional<CroppedDrawing> cropDrawing(const kit::Ref<kit::Image>& drawn);
  void showCroppedDrawing(const kit::Ref<kit::ImageView>& view, const CroppedDrawing& drawing);
  static std::optional<CroppedDrawing> drawnPartOf(OrvelDrawingView& drawingView);

 private:
  // After a scroll or a zoom: the drawing view empty and back (hidden while a layer is selected).
  void canvasInputAfterZoom();
  kit::Point tempUndoCenter_, tempRedoCenter_;
  // On the next main-queue turn: the undo step that parks `view` (what undoing a creation does).
  void registerCreationUndoLater(const kit::Ref<kit::View>& view, bool refitBorderWhenZoomed);
  void zoomStep(double delta);
  void startZoomRepeat(void (QKDrawingViewController::*step)());
  void setSliderAndCaptionsHidden(bool hidden);
  void dropStrokeLayer();
  bool setCustomToolActive_ = false;
  bool isZooming_ = false;
  bool zoomRepeat_ = false;
  kit::Ref<kit::Timer> zoomTimer_;
  // The layer a brush stroke paints, and the state to return to when it paints nothing.
  kit::Weak<QKDrawingLayer> strokeLayer_;
  uint64_t activeLayerBeforeStroke_ = 0;
  bool changesBeforeStroke_ = false;

 public:

  // ---------------------------------------------------------------------------------------
  // Text tool (+Text.cpp)
  // Opens the text panel, or closes it when it is open (one panel at a time).
  void showEmojiTextTool(const kit::Ref<kit::Responder>& sender);
  // A new sticker over a new "Text" layer, in the remembered style, with the keyboard on it.
  void textButtonAddAction();
  // Forgets the sticker being edited; the sticker itself is left as it is.
  void nilTextEditingLabel();
  void enableTextSettingsInteraction(bool enabled);
  void checkCenterTextValues(const kit::Ref<QKDrawingViewController>& object);
  void moveTextOptionsOutsideView();
  void centerTextOptions();
  // Every control shows the style of the sticker being edited.
  void setUpTextToolPickersValues();
  void seUpforTitleEditing();
  void seUpForShadowEditing();
  void seUpforStrokeEditing();
  void dismissTextSegment();
  void showTextSegment();
  void setTextAlignLeft(const kit::Ref<kit::Responder>& sender);
  void setTextAlignCenter(const kit::Ref<kit::Responder>& sender);
  void setTextAlignRight(const kit::Ref<kit::Responder>& sender);
  void setUnderlineStyleNone();
  void setUnderlineStyleSingle();
  void setUnderlineStyleDouble();
  void tekstSliderChanged(double value);
  void offsetWidthSliderChanged(double value);
  void offsetHeightSliderChanged(double value);
  // The transparency stepper, in percent.
  void stepperValueChanged(double percent);
  // The colour strips' report (also the drawing colour's, while the view loads).
  void didSelectColorAtIndexIndexColor(SwatchColorPicker& picker, int64_t index, const kit::Color& color);
  void fontPickerViewDidSelectFont(QuorinFontPickerView& picker, const kit::Ref<kit::Font>& font) override;
  // Refits the edited sticker's layer image view over it.
  void upDateActiveTextLayer();
  // The text panel's part of closeAllViews (animated) and closeAllViewsFast.
  void closeTextPanel(bool animated);
  // What the editor's stickers keep as their delegate (it passes their reports on).
  kit::Ref<VelaStickerLabelViewDelegate> stickerReports();
  // The text layer that owns a sticker, or null.
  kit::Ref<QKDrawingLayer> layerOfSticker(const VelaStickerLabelView* sticker) const;
  // The sticker's own reports.
  unsigned implementedLabelViewMessages() const override;
  void setUpResizeButtonsAndView(VelaStickerLabelView& sticker) override;
  void labelTextChanged(VelaStickerLabelView& sticker) override;
  void labelViewDidStartEditing(VelaStickerLabelView& sticker) override;
  bool shadowEditingActive() const { return shadowEditingActive_; }
  bool strokeEditingActive() const { return strokeEditingActive_; }
  const std::string& defaultFontName() const { return defaultFontName_; }
  kit::Color defaultLabelColor() const { return defaultLabelColor_; }
  int64_t defaultLabelColorIndex() const { return defaultLabelColorIndex_; }
  kit::Color defaultStrokeLabelColor() const { return defaultStrokeLabelColor_; }
  int64_t defaultStrokeLabelColorIndex() const { return defaultStrokeLabelColorIndex_; }
  kit::Color defaultShadowLabelColor() const { return defaultShadowLabelColor_; }
  int64_t defaultShadowLabelColorIndex() const { return defaultShadowLabelColorIndex_; }
  double strokeLabelWidth() const { return strokeLabelWidth_; }
  int defaultUnderlineStyle() const { return defaultUnderlineStyle_; }
  double defaultShadowTransparency() const { return defaultShadowTransparency_; }
  kit::Point tempColorPickerCenter() const { return tempColorPickerCenter_; }
  kit::Point tempFontPickerCenter() const { return tempFontPickerCenter_; }
  kit::Ref<QKValueStepper> textTransparencyStepper() const { return textTransparencyStepper_; }

 private:
  // Made while the view loads: the font strip and the text panel's actions.
  void setUpTextTool();
  void setTitleModeTints();
  // The active mode's button in "#13beec", the other two in white (over 0.6 s when animated).
  void setModeTints(const kit::Button* active);
  void animateModeTints(const kit::Button* active);
  void showTextControlsOfMode();
  void hideTextStyleControls();
  void reapplyAlignment();
  // The edited sticker's underline; a change of it is an edit.
  void setUnderline(long style);
  // 0 left, 1 centre, 2 right: the edited sticker, the remembered alignment and the buttons.
  void alignText(int64_t alignment);
  // The swatch of a colour in the strip: the remembered index when the colour is the
  // remembered one, else every equal swatch from the last to the first.
  void selectSwatchForColor(const std::optional<kit::Color>& color, const kit::Color& remembered, int64_t index);
  // The slider and the stepper show the value the current mode edits.
  void showModeValues();
  void fitTextLayerOverSticker(const kit::Ref<VelaStickerLabelView>& sticker);
  kit::Point fontStripLineCenter() const;
  kit::Point textAddButtonWorkingCenter() const;
  kit::Point tempColorPickerCenter_, tempFontPickerCenter_;
  kit::Ref<QKValueStepper> textTransparencyStepper_;
  kit::Ref<VelaStickerLabelViewDelegate> stickerReports_;
  // Bumped by every show or hide of the text controls, so a late step of an earlier one
  // does not undo a later one.
  uint64_t textControlsGeneration_ = 0;
  bool syncingTextControls_ = false;

 public:

  // ---------------------------------------------------------------------------------------
  // Panels, designs, photo import and background colour (+Designs.cpp)
  static constexpr int kColorPanelViewTag = 85;
  void closePickers();
  void swipeDownMenuClose(kit::GestureRecognizer& sender);
  // The colour panel: for the drawing colour (true) or the canvas background (false).
  void toolSettingsAction();
  void showColorPicker(bool toolColor);
  void closeToolSettings();
  void menuDownSwipe(kit::GestureRecognizer& sender);
  void setSelectedPrimaryColor(const kit::Color& color);
  void setTransparentBackground();
  void setAnimatedBool();
  // The design picker on the wallpapers or the brand designs.
  void showWallpapers(const kit::Ref<kit::Responder>& sender);
  void showbrandDesigns(const kit::Ref<kit::Responder>& sender);
  void showEmojiPicker(const std::string& tab);
  // A design was chosen in the picker (its name under "DESIGN_PATTERN_IMAGE_NAME").
  void viewControllerWasDismissed1(QKBrushSettingsViewController& picker, bool chosen);
  // The picture of a chosen design (the resource named by "DESIGN_PATTERN_IMAGE_NAME"), added
  // as the front layer; nothing is added for a missing or empty picture.
  void addDesignPicture(const kit::Ref<kit::Image>& picture);
  kit::Ref<kit::Image> designPictureNamed(const std::string& name) const;
  // Photo import: the choice, the pickers, and the picked photo added as a layer.
  void importAction();
  void importCloseAction();
  void showPhotoPrompt();
  void showCameraPrompt();
  void addPhoto(const kit::Ref<kit::Image>& photo);
  // Pictures a new project starts with (picked in the gallery): each becomes a layer, fitted
  // into its place on the canvas, the first one front-most, once the editor has appeared.
  void setStartingPictures(std::vector<kit::Ref<kit::Image>> pictures) { startingPictures_ = std::move(pictures); }
  void addStartingPictures();
  // Where starting pictures go on a canvas: one fills it; several share it as a grid, in
  // reading order, each cell showing its picture whole.
  static std::vector<kit::Rect> collageCells(kit::Size canvas, const std::vector<kit::Size>& pictures);
  // The photo picker's reports: a cancel dismisses it; a picked photo is added as a layer.
  void imagePickerControllerDidCancel(kit::ImagePickerController& picker);
  void imagePickerControllerDidFinishPickingMediaWithInfo(kit::ImagePickerController& picker,
                                                          const kit::ImagePickerInfo& info);
  // The image fitted (aspect kept, centred) into a transparent image of `size` at scale 1.
  static kit::Ref<kit::Image> imageByScalingProportionallyToSizeWithSize(const kit::Ref<kit::Image>& image,
                                                                         kit::Size size);
  // The workspace colour dialog ("View Color"), while the export menu has its button tinted.
  void projectBackgroundColorPopUpChanger();
  void blockTouchTime(double seconds);
  void setSelectedSize(double x);
  void dismissPopover(const kit::Ref<kit::Responder>& sender);
  kit::Ref<kit::Button> photoLibraryButton() const { return photoLibraryButton_; }
  kit::Ref<kit::Button> cameraButton() const { return cameraButton_; }
  // The colour panel's "Default" button (for the canvas colour), while the panel shows.
  kit::Ref<kit::Button> defaultColorButton() const { return defaultColorButton_.lock(); }

 private:
  // Whether the active layer is empty, not a text layer, shown and on the canvas, so that a
  // new picture can go into it without taking anyone's place.
  bool activeLayerTakesPicture() const;
  std::string layerNameForOpenTab() const;
  void buildImportChoice();
  void showDesignPicker(const std::string& tabName, const std::string& pickerTab, const kit::Ref<kit::Responder>& sender);
  bool mayOpenPanel(std::function<void(QKDrawingViewController&)> retry);
  void closeColorPanel(bool animated);
  kit::Ref<kit::View> panelViewWithTag(int tag) const;
  std::shared_ptr<EditorPickerReports> pickerReports();
  std::shared_ptr<EditorPickerReports> pickerReports_;
  kit::Ref<kit::Button> photoLibraryButton_, cameraButton_;
  void addDefaultColorButton(const kit::Ref<TavikSampleColorPickerViewController>& panel);
  // The last step of a design choice (also when nothing was chosen): the selection set up anew.
  void refreshSelectionAfterDesign();
  kit::Weak<kit::Button> defaultColorButton_;

 public:

  // ---------------------------------------------------------------------------------------
  // Export menu and sharing (+Export.cpp; the two leaving actions in QKDrawingViewController.cpp)
  // The story composers, their pasteboard keys and the pasteboard expiry.
  static constexpr const char* kInstagramStoriesURL = "instagram-stories://share";
  static constexpr const char* kFacebookStoriesURL = "facebook-stories://share";
  static constexpr double kStoryPasteboardExpiry = 900;
  // A share's outcome: success, or the error that stopped it.
  using ShareCompletion = std::function<void(bool success, const std::optional<kit::Error>& error)>;
  void saveMenuActionSave();
  void saveMenuActionExit();
  void saveMenuActionDelete();
  void deleteConfirmation();
  void showDeleteFailure();
  void showSaveMenu(const kit::Ref<kit::Responder>& sender);
  void centerSharingButtons();
  void switchToHDQuality();
  void switchToFullHDQuality();
  void saveMenuActionInstagram();
  void saveMenuActionFacebook();
  void saveMenuActionSnapchat();
  void saveMenuActionLibrary();
  // The canvas rendered at the project's size (Full HD), and the same passed once through JPEG
  // (HD, no transparency). Empty when it cannot be rendered.
  kit::Ref<kit::Image> imagForBubbleShare();
  kit::Ref<kit::Image> jpegImagForBubbleShare();
  void shareInstagramImageStory(const std::vector<uint8_t>& imageData);
  void shareInstagramImageStoryWithCompletionImageData(ShareCompletion completion, const std::vector<uint8_t>& imageData);
  void shareFBImageStory(const std::vector<uint8_t>& imageData);
  void shareFBImageStoryWithCompletionImageData(ShareCompletion completion, const std::vector<uint8_t>& imageData);
  void shareInstagramVideoStory(const std::vector<uint8_t>& videoData);
  void shareInstagramVideoStoryWithCompletionVideoData(ShareCompletion completion, const std::vector<uint8_t>& videoData);
  void shareFBVideoStory(const std::vector<uint8_t>& videoData);
  void shareFBVideoStoryWithCompletionVideoData(ShareCompletion completion, const std::vector<uint8_t>& videoData);
  void shareSnapchatImageStoryWithCompletionImage(ShareCompletion completion, const kit::Ref<kit::Image>& image);
  void shareSnapchatVideoStoryWithCompletionUrl(ShareCompletion completion, const std::string& url);
  // What the Snapchat menu button does with the outcome.
  void snapchatMenuCompletion(bool success, const std::optional<kit::Error>& error);
  // The alert of a failed Snapchat share (the gallery's export menu shows the same).
  static void presentSnapchatFailureAlert(const kit::Ref<kit::ViewController>& presenter,
                                          const std::optional<kit::Error>& error);
  // The story hand-off (shared with the gallery): `appMissingMessage` shows for at least
  // `appMissingMinimum` seconds when the composer is not installed.
  static void shareStory(bool instagram, bool video, ShareCompletion completion, const std::vector<uint8_t>& data,
                         const std::string& appMissingMessage, double appMissingMinimum);
  static std::string storyAppMissingMessage(bool instagram);
  // The completion the one-argument shares pass: a console line with the outcome of `what`.
  static ShareCompletion defaultShareCompletion(const std::string& what);
  // The overlay text of a picture that the photo library did not take.
  static std::string imageSaveFailureMessage(const kit::Error& error);
  // At most 1080 by 1080 pixels, aspect kept; smaller images are redrawn at their size.
  static kit::Ref<kit::Image> processImageForSnapchat(const kit::Ref<kit::Image>& image);
  static kit::Ref<kit::Image> imageWithImageScaledToSizeIsAspectRation(const kit::Ref<kit::Image>& image,
                                                                       kit::Size size, bool keepAspect);
  void saveVideoToPhotoAlbum(const std::string& url);
  // The photo library's report after an image write.
  void imageDidFinishSavingWithErrorContextInfo(const kit::Ref<kit::Image>& image,
                                                const std::optional<kit::Error>& error, void* contextInfo);
  void shareDrawingWithMail(const kit::Ref<kit::Image>& image);
  void shareVideoWithMail();
  void mailComposeControllerDidFinishWithResultError(kit::MailComposeViewController& controller,
                                                     kit::MailComposeResult result, const std::string& error) override;
  void shareDrawingWithActivityView(const kit::Ref<kit::Image>& image);
  void showLoadingInTopView();
  void showInfoHUD(const std::string& text);
  void showLottieSuccess();
  bool showPNGExports() const { return showPNGExports_; }
  bool photoImportGranted() const { return photoImportGranted_; }
  const std::string& activeTabTitle() const { return activeTabTitle_; }
  const std::string& menuName() const { return menuName_; }

 private:
  // The export menu's part of closing the panels (animated or at once).
  void closeSaveMenu(bool animated);
  // The image the menu's buttons share, by the quality switch; an error overlay when it fails.
  // Without `jpegPass`, HD gives the rendered canvas for a writer that makes the one JPEG of it.
  kit::Ref<kit::Image> renderForExport(bool jpegPass = true);
  // The canvas rendered for the HD quality, before its JPEG pass.
  kit::Ref<kit::Image> canvasForJPEG();
  // The JPEG the story buttons send; an error overlay when it cannot be made.
  std::vector<uint8_t> storyJPEG(const kit::Ref<kit::Image>& image);
  bool showPNGExports_ = true;
  bool photoImportGranted_ = false;
  std::string activeTabTitle_;
  std::string menuName_;

 public:

  // ---------------------------------------------------------------------------------------
  // Properties shared by every family
  std::vector<kit::Ref<QKDrawingLayer>>& layers() { return layers_; }
  void setLayers(std::vector<kit::Ref<QKDrawingLayer>> v) { layers_ = std::move(v); }
  std::vector<kit::Ref<VelaStickerLabelView>>& labels() { return labels_; }
  void setLabels(std::vector<kit::Ref<VelaStickerLabelView>> v) { labels_ = std::move(v); }
  std::vector<kit::Ref<QKDrawingTool>>& drawingTools() { return drawingTools_; }
  uint64_t activeLayerIndex() const { return activeLayerIndex_; }
  void setActiveLayerIndex(uint64_t i) { activeLayerIndex_ = i; }
  // The getter is computed by the layer stack family.
  kit::Ref<kit::ImageView> activeImageView() const;
  void setActiveImageView(const kit::Ref<kit::ImageView>& v) { activeImageView_ = v; }
  kit::Ref<VelaStickerLabelView> currentlyEditingLabel() const { return currentlyEditingLabel_.lock(); }
  void setCurrentlyEditingLabel(const kit::Ref<VelaStickerLabelView>& l) { currentlyEditingLabel_ = l; }
  kit::Ref<QKToolSettings> toolSettings() const { return toolSettings_; }
  void setToolSettings(kit::Ref<QKToolSettings> s) { toolSettings_ = std::move(s); }
  // Also the one the keyboard's undo and redo reach through the responder chain.
  kit::Ref<kit::UndoManager> undoManager() const override { return undoManager_; }
  void setUndoManager(kit::Ref<kit::UndoManager> u) { undoManager_ = std::move(u); }
  bool isNewDrawing() const { return isNewDrawing_; }
  void setIsNewDrawing(bool v) { isNewDrawing_ = v; }
  std::string drawingTitle() const { return drawingTitle_; }
  void setDrawingTitle(const std::string& t) { drawingTitle_ = t; }
  kit::Ref<QKLayersViewController> layersViewController() const { return layersViewController_; }
  kit::Ref<CapsuleProgressBar> progressBar() const { return progressBar_; }
  kit::Ref<QuorinFontPickerView> fontPickerView() const { return fontPickerView_; }
  kit::Ref<SwatchColorPicker> pickerView() const { return pickerView_; }
  kit::Ref<SwatchColorPicker> pickerViewToolsMenu() const { return pickerViewToolsMenu_; }

  // Fields set while loading (read by every family; tests read them too).
  const std::string& modeName() const { return modeName_; }
  double minimumZoomScale() const { return minimumZoomScale_; }
  double maximumZoomScale() const { return maximumZoomScale_; }
  double originalZoomScale() const { return originalZoomScale_; }
  kit::Point viewCenterPoint() const { return viewCenterPoint_; }
  kit::Rect viewFrameRect() const { return viewFrameRect_; }
  bool isClearingCash() const { return isClearingCash_; }
  bool didUserMakeChanges() const { return didUserMakeChanges_; }
  void setDidUserMakeChanges(bool v) { didUserMakeChanges_ = v; }
  bool isExportedVideoUsable() const { return isExportedVideoUsable_; }
  bool disableResizeGestures() const { return disableResizeGestures_; }
  bool disableTapGestures() const { return disableTapGestures_; }
  bool toolsMenuActive() const { return toolsMenuActive_; }
  const std::string& activeTabName() const { return activeTabName_; }
  int64_t currentTextAligment() const { return currentTextAligment_; }
  kit::Point tempTextBlackOverviewCenter() const { return tempTextBlackOverviewCenter_; }
  kit::Point tempButtonTxtAddCenter() const { return tempButtonTxtAddCenter_; }
  kit::Point tempOffsetXSliderCenter() const { return tempOffsetXSliderCenter_; }
  kit::Point tempOffsetYSliderCenter() const { return tempOffsetYSliderCenter_; }
  kit::Point tempOffsetXSliderLabelCenter() const { return tempOffsetXSliderLabelCenter_; }
  kit::Point tempOffsetYSliderLabelCenter() const { return tempOffsetYSliderLabelCenter_; }
  kit::Ref<kit::GestureRecognizer> pan() const { return pan_; }
  kit::Ref<kit::GestureRecognizer> pinch() const { return pinch_; }
  kit::Ref<kit::GestureRecognizer> rotate() const { return rotate_; }
  kit::Ref<kit::GestureRecognizer> zoomGesture() const { return zoomGesture_; }
  kit::Ref<kit::GestureRecognizer> scrollPanGesture() const { return scrollPanGesture_; }
  kit::Ref<DragGestureRecognizer> dragGestureR() const { return dragGestureR_; }

  // Outlets (made by the scene).
  kit::Ref<kit::View> touchView() const { return touchView_; }
  kit::Ref<kit::ScrollView> projectScrollView() const { return projectScrollView_; }
  kit::Ref<kit::View> layerContainerViewMain() const { return layerContainerViewMain_; }
  kit::Ref<kit::View> layerContainerView() const { return layerContainerView_; }
  kit::Ref<kit::ImageView> whiteProjectBackground() const { return whiteProjectBackground_; }
  kit::Ref<kit::ImageView> checkerBoardImageView() const { return checkerBoardImageView_; }
  kit::Ref<OrvelDrawingView> drawingView() const { return drawingView_.lock(); }
  kit::Ref<kit::ImageView> resizingBorderView() const { return resizingBorderView_; }
  kit::Ref<kit::View> resizingTabView() const { return resizingTabView_; }
  kit::Ref<kit::Button> borderOkButton() const { return borderOkButton_; }
  kit::Ref<kit::Button> borderDeleteButton() const { return borderDeleteButton_; }
  kit::Ref<kit::Button> resizeOkButton() const { return resizeOkButton_; }
  kit::Ref<kit::Button> resizeDeleteButton() const { return resizeDeleteButton_; }
  kit::Ref<kit::Button> sendFrontButton() const { return sendFrontButton_; }
  kit::Ref<kit::Button> sendBackButton() const { return sendBackButton_; }
  kit::Ref<kit::ImageView> resizingCircleLeftDown() const { return resizingCircleLeftDown_; }
  kit::Ref<kit::ImageView> resizingCircleRightDown() const { return resizingCircleRightDown_; }
  kit::Ref<kit::Button> resizingCircleLeftDownButton() const { return resizingCircleLeftDownButton_; }
  kit::Ref<kit::Button> resizingCircleRightDownButton() const { return resizingCircleRightDownButton_; }
  kit::Ref<kit::View> topTabView() const { return topTabView_; }
  kit::Ref<kit::Button> backSoloButton() const { return backSoloButton_; }
  kit::Ref<kit::Button> wallpaperSoloButton() const { return wallpaperSoloButton_; }
  kit::Ref<kit::Button> memeSoloButton() const { return memeSoloButton_; }
  kit::Ref<kit::Button> textSoloButton() const { return textSoloButton_; }
  kit::Ref<kit::Button> saveSoloButton() const { return saveSoloButton_; }
  kit::Ref<kit::Button> importSoloButton() const { return importSoloButton_; }
  kit::Ref<kit::Button> pickerSoloButton() const { return pickerSoloButton_; }
  kit::Ref<kit::PopOutMenu> roundMenu() const { return roundMenu_; }
  kit::Ref<kit::Button> zoomInButton() const { return zoomInButton_; }
  kit::Ref<kit::Button> zoomOutButton() const { return zoomOutButton_; }
  kit::Ref<kit::Button> layersButton() const { return layersButton_; }
  kit::Ref<kit::Button> progressBarClose() const { return progressBarClose_; }
  kit::Ref<kit::View> textBlackOverview() const { return textBlackOverview_; }
  kit::Ref<kit::NavigationBar> textBlackOverviewNavBar() const { return textBlackOverviewNavBar_; }
  kit::Ref<kit::Label> textBlackOverviewNavTitle() const { return textBlackOverviewNavTitle_; }
  kit::Ref<kit::Button> textButtonAdd() const { return textButtonAdd_; }
  kit::Ref<kit::Button> titleEditButton() const { return titleEditButton_; }
  kit::Ref<kit::Button> strokeEditButton() const { return strokeEditButton_; }
  kit::Ref<kit::Button> shadowEditButton() const { return shadowEditButton_; }
  kit::Ref<kit::Button> textButtonAlignLeft() const { return textButtonAlignLeft_; }
  kit::Ref<kit::Button> textButtonAlignCenter() const { return textButtonAlignCenter_; }
  kit::Ref<kit::Button> textButtonAlignRight() const { return textButtonAlignRight_; }
  kit::Ref<kit::Button> underlineNone() const { return underlineNone_; }
  kit::Ref<kit::Button> underlineSingle() const { return underlineSingle_; }
  kit::Ref<kit::Button> underlineDouble() const { return underlineDouble_; }
  kit::Ref<kit::ValueBubbleSlider> textSlider() const { return textSlider_; }
  kit::Ref<kit::ValueBubbleSlider> offsetXSlider() const { return offsetXSlider_; }
  kit::Ref<kit::ValueBubbleSlider> offsetYSlider() const { return offsetYSlider_; }
  kit::Ref<kit::Label> textSliderLabel() const { return textSliderLabel_; }
  kit::Ref<kit::Label> offsetXSliderLabel() const { return offsetXSliderLabel_; }
  kit::Ref<kit::Label> offsetYSliderLabel() const { return offsetYSliderLabel_; }
  kit::Ref<kit::View> fontPickerLine() const { return fontPickerLine_; }
  kit::Ref<kit::Button> saveMenuButtonSave() const { return saveMenuButtonSave_; }
  kit::Ref<kit::Button> saveMenuHD() const { return saveMenuHD_; }
  kit::Ref<kit::Button> saveMenuFullHD() const { return saveMenuFullHD_; }
  kit::Ref<kit::Button> saveMenuButtonFacebook() const { return saveMenuButtonFacebook_; }
  kit::Ref<kit::Button> saveMenuButtonInstagram() const { return saveMenuButtonInstagram_; }
  kit::Ref<kit::Button> saveMenuButtonSnapchat() const { return saveMenuButtonSnapchat_; }
  kit::Ref<kit::Button> saveMenuButtonLibrary() const { return saveMenuButtonLibrary_; }
  kit::Ref<kit::Button> saveMenuButtonDelete() const { return saveMenuButtonDelete_; }
  kit::Ref<kit::ImageView> blackExportOverView() const { return blackExportOverView_; }
  kit::Ref<kit::ImageView> configureAnimationsBG() const { return configureAnimationsBG_; }
  kit::Ref<kit::ValueBubbleSlider> sizeToolsSlider() const { return sizeToolsSlider_; }
  kit::Ref<kit::ValueBubbleSlider> transparencyToolsSlider() const { return transparencyToolsSlider_; }
  kit::Ref<kit::Label> sizeToolsSliderLabel() const { return sizeToolsSliderLabel_; }
  kit::Ref<kit::Label> transparencyToolsSliderLabel() const { return transparencyToolsSliderLabel_; }
  kit::Ref<kit::Button> undoButton() const { return undoButton_; }
  kit::Ref<kit::Button> redoButton() const { return redoButton_; }
  kit::Ref<kit::Label> toolTitleLabel() const { return toolTitleLabel_; }
  kit::Ref<kit::Button> drawingToolButton() const { return drawingToolButton_; }
  kit::Ref<kit::Button> viewColorButton() const { return viewColorButton_; }
  kit::Ref<kit::ImageView> infoImageView() const { return infoImageView_; }
  kit::Ref<kit::View> importView() const { return importView_; }
  kit::Ref<kit::Button> importViewClose() const { return importViewClose_; }

  // ScrollViewDelegate: the canvas is the zooming view.
  kit::Ref<kit::View> viewForZoomingInScrollView(kit::ScrollView&) override { return layerContainerViewMain_; }

 private:
  // Builds every outlet of the scene with its resting frame and artwork (+Scene.cpp), in
  // these parts: views behind the canvas and the canvas itself, the selection border and tab,
  // the corner buttons, the brush sliders, the navigation items, the bottom panel with its
  // backdrops, the bottom bar, the floating round buttons, then the actions.
  void buildScene();
  void buildCanvasViews(double Ws, double Hs);
  void buildSelectionViews(double Ws);
  void buildCornerButtons(double Ws);
  void buildBrushSliders(double Ws, double Hs);
  void buildNavigationItems(double Ws);
  void buildPanelBackdrops(double Ws, double Hs);
  void buildBottomPanel(double Ws, double Hs);
  void buildTextControls(double Ws);
  void buildExportMenuButtons();
  void buildBottomBar(double Ws, double Hs);
  void buildFloatingButtons(double Hs);
  void wireSceneActions();

  // The steps of viewDidLoad (+Setup.cpp), named in the order it runs them. LoadSizes holds
  // the project's size (W, H), the screen's (Ws, Hs) and the key window's top and bottom
  // safe-area insets, read once at the start of the load.
  struct LoadSizes {
    double W, H, Ws, Hs, safeT, safeB;
  };
  LoadSizes loadSizes() const;
  void styleFontLineAndPanelTitle();
  void layOutTouchViewAndBottomBar(const LoadSizes& s);
  void layOutSelectionTab();
  void layOutCanvasViewport(const LoadSizes& s);
  void prepareCanvasContainer(const LoadSizes& s);
  void addCanvasRecognizers();
  void loadProjectAndTools();
  void sizeCanvasToProject(const LoadSizes& s);
  void logProjectSizeAndSetZoomLimits(const LoadSizes& s);
  void openCameraPromptIfAsked();
  void styleSelectionBorder(const LoadSizes& s);
  void setUpFontStrip();
  void resetTextDefaults();
  void placeBackdropAndBrushSliderLabels();
  void markEditingStartedAndCopyVoiceOver();
  void resetBrushDefaults();
  void makeTransformAndZoomRecognizers();
  void pickFirstDrawingColorAndShowDrawingView();
  void prepareCheckerboardAndZoomLimits();
  void fitCanvasIntoViewport(const LoadSizes& s);
  void addPanelSwipeDown();
  void makeCornerHandles(const LoadSizes& sizes);
  void styleSliders();
  void styleTextOptionsRow();
  void shadeCanvasAndScheduleLateChecks();
  void styleExportSwitches();
  void resetDrawingViewAndTools();

  // The parts of setUpMenusAndButtons (+Layout.cpp), in its order.
  void layOutBottomPanel();
  void shadeFloatingButtons();
  void layOutExportButtons();
  void layOutBottomBarButtons();
  void addSeparatorsAndBarShadow();
  void buildProgressBar();

  // The parts of loadDrawingLayers (+Persistence.cpp): the layer list read from the folder's
  // archive (nullopt when it is there but cannot be read), and a text layer's sticker
  // rebuilt from its saved state.
  std::optional<std::vector<kit::Ref<QKDrawingLayer>>> readLayerList(const std::string& archivePath);
  void restoreTextSticker(const kit::Ref<QKDrawingLayer>& layer, const kit::ArchiveValue& state);
  // Helpers of the set-up (+Setup.cpp).
  uint64_t projectWidth() const;
  uint64_t projectHeight() const;
  bool isPad() const;
  void showSaveFailedAlert(const std::string& reason);
  // Tells the user the project could not be opened; its button leaves the editor, which
  // leaves the project as it is.
  void showProjectCouldNotBeOpenedAlert();
  // Tells the user, once per opening, how many layers could not be shown and are kept.
  void showKeptLayersAlert();
  // "Don't Save": the working copies go, a never-saved project is deleted, the opener hears
  // "cancelled" and the editor is released 2 s later.
  void leaveWithoutSaving();
  // The editor has left: ends the program when the window's close button asked for that.
  void quitIfAsked();
  bool loadFailureShown_ = false;
  void dismissActiveDialog();

  // Inputs.
  std::string drawingID_;
  kit::Weak<QKDrawingViewControllerDelegate> delegate_;

  // Shared properties.
  std::vector<kit::Ref<QKDrawingLayer>> layers_;
  std::vector<kit::Ref<VelaStickerLabelView>> labels_;
  std::vector<kit::Ref<QKDrawingTool>> drawingTools_;
  uint64_t activeLayerIndex_ = 0;
  kit::Weak<kit::ImageView> activeImageView_;
  kit::Weak<VelaStickerLabelView> currentlyEditingLabel_;
  kit::Ref<QKToolSettings> toolSettings_;
  kit::Ref<kit::UndoManager> undoManager_;
  bool isNewDrawing_ = false;
  std::string drawingTitle_;
  kit::Ref<QKLayersViewController> layersViewController_;
  // What the strips report reaches the editor through this, which does not keep it alive.
  std::shared_ptr<EditorPanelReports> panelReports_;
  kit::Ref<QKLayersViewControllerDelegate> layersStripReports();
  kit::Ref<SwatchColorPickerDelegate> colorStripReports();
  // The strip slides down out of the screen and fades in 0.2 s; `then` runs at the end.
  void slideLayersStripAway(const kit::Ref<QKLayersViewController>& strip, std::function<void()> then);
  void removeLayersStrip(const kit::Ref<QKLayersViewController>& strip);
  kit::Ref<CapsuleProgressBar> progressBar_;
  kit::Ref<QuorinFontPickerView> fontPickerView_;
  kit::Ref<SwatchColorPicker> pickerView_;
  kit::Ref<SwatchColorPicker> pickerViewToolsMenu_;
  // Platform objects of the export and voice-over families, held opaquely until they land.
  kit::Ref<kit::ViewController> popoverController_;
  std::shared_ptr<void> docController_;
  std::shared_ptr<void> player_;
  std::shared_ptr<void> recorder_;
  kit::Ref<kit::SnapAPI> snapAPI_;
  kit::TaskID timer_ = 0;
  kit::TaskID fadeOutTimer_ = 0;

  // Fields set while loading.
  std::string modeName_;
  double minimumZoomScale_ = 0;
  double maximumZoomScale_ = 0;
  double originalZoomScale_ = 0;
  kit::Point viewCenterPoint_;
  kit::Rect viewFrameRect_;
  kit::Ref<kit::GestureRecognizer> pan_, pinch_, rotate_, zoomGesture_, scrollPanGesture_;
  kit::Ref<DragGestureRecognizer> dragGestureR_;
  kit::Color defaultLabelColor_ = kit::Color::black();
  kit::Color defaultStrokeLabelColor_ = kit::Color::whiteColor();
  kit::Color defaultShadowLabelColor_ = kit::Color::clear();
  int64_t defaultLabelColorIndex_ = 9;
  int64_t defaultStrokeLabelColorIndex_ = 0;
  int64_t defaultShadowLabelColorIndex_ = -1;
  double defaultLabelTransparency_ = 100;
  double defaultShadowTransparency_ = 100;
  double strokeLabelWidth_ = 0;
  std::string defaultFontName_ = "Helvetica";
  int defaultUnderlineStyle_ = 0;
  int64_t currentTextAligment_ = 0;
  std::string activeTabName_;
  bool isClearingCash_ = false;
  bool didUserMakeChanges_ = false;
  bool picturesReducedBySave_ = false;
  uint64_t editCount_ = 0;
  bool isExportedVideoUsable_ = false;
  bool disableResizeGestures_ = false;
  bool disableTapGestures_ = true;
  bool toolsMenuActive_ = false;
  bool setUpBackgroundColor_ = false;
  kit::Point tempTextBlackOverviewCenter_, tempButtonTxtAddCenter_;
  kit::Point tempOffsetXSliderCenter_, tempOffsetYSliderCenter_;
  kit::Point tempOffsetXSliderLabelCenter_, tempOffsetYSliderLabelCenter_;
  kit::Ref<kit::AlertDialog> activeDialog_;
  bool quitsAfterLeaving_ = false;
  // Ctrl+S started a save that has not failed (the editor is leaving).
  bool saveByKeyRunning_ = false;
  ColorStripFrames colorStrips_;
  kit::Rect progressBarFrame_;

  // Outlets.
  kit::Ref<kit::View> touchView_;
  kit::Ref<kit::ScrollView> projectScrollView_;
  kit::Ref<kit::View> layerContainerViewMain_;
  std::vector<kit::Ref<kit::Image>> startingPictures_;
  kit::Ref<kit::View> layerContainerView_;
  kit::Ref<kit::ImageView> whiteProjectBackground_, checkerBoardImageView_;
  // The scene owns the drawing view; the editor only refers to it.
  kit::Weak<OrvelDrawingView> drawingView_;
  kit::Ref<kit::ImageView> resizingBorderView_;
  kit::Ref<kit::View> resizingTabView_;
  kit::Ref<kit::Button> borderOkButton_, borderDeleteButton_, resizeOkButton_, resizeDeleteButton_;
  kit::Ref<kit::Button> sendFrontButton_, sendBackButton_;
  kit::Ref<kit::ImageView> resizingCircleLeftDown_, resizingCircleRightDown_;
  kit::Ref<kit::Button> resizingCircleLeftDownButton_, resizingCircleRightDownButton_;
  kit::Ref<kit::View> topTabView_;
  kit::Ref<kit::Button> backSoloButton_, wallpaperSoloButton_, memeSoloButton_, textSoloButton_, saveSoloButton_;
  kit::Ref<kit::Button> importSoloButton_, pickerSoloButton_, progressBarClose_;
  kit::Ref<kit::PopOutMenu> roundMenu_;
  kit::Ref<kit::Button> zoomInButton_, zoomOutButton_, layersButton_;
  kit::Ref<kit::View> textBlackOverview_;
  kit::Ref<kit::NavigationBar> textBlackOverviewNavBar_;
  kit::Ref<kit::Label> textBlackOverviewNavTitle_;
  kit::Ref<kit::Button> textButtonAdd_, titleEditButton_, strokeEditButton_, shadowEditButton_;
  kit::Ref<kit::Button> textButtonAlignLeft_, textButtonAlignCenter_, textButtonAlignRight_;
  kit::Ref<kit::Button> underlineNone_, underlineSingle_, underlineDouble_;
  kit::Ref<kit::ValueBubbleSlider> textSlider_, offsetXSlider_, offsetYSlider_;
  kit::Ref<kit::Label> textSliderLabel_, offsetXSliderLabel_, offsetYSliderLabel_;
  kit::Ref<kit::View> fontPickerLine_;
  kit::Ref<kit::Button> saveMenuButtonSave_, saveMenuHD_, saveMenuFullHD_, saveMenuButtonFacebook_;
  kit::Ref<kit::Button> saveMenuButtonInstagram_, saveMenuButtonSnapchat_, saveMenuButtonLibrary_, saveMenuButtonDelete_;
  kit::Ref<kit::ImageView> blackExportOverView_, configureAnimationsBG_;
  kit::Ref<kit::ValueBubbleSlider> sizeToolsSlider_, transparencyToolsSlider_;
  kit::Ref<kit::Label> sizeToolsSliderLabel_, transparencyToolsSliderLabel_;
  kit::Ref<kit::Button> undoButton_, redoButton_;
  kit::Ref<kit::Label> toolTitleLabel_;
  kit::Ref<kit::Button> drawingToolButton_, viewColorButton_;
  kit::Ref<kit::Label> fileSizeLabel_;
  kit::Ref<kit::Button> shareButton_;
  kit::Ref<kit::ImageView> infoImageView_;
  kit::Ref<kit::View> importView_;
  kit::Ref<kit::Button> importViewClose_;
};

}  // namespace quillmark
