// Panels, designs, photo import and background colour: one bottom panel at a time, the colour
// panel and the design picker, a chosen design or photo added as a layer, the canvas and
// workspace colours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/panels/QKBrushSettingsViewController.h"
#include "Quillmark/panels/TavikSampleColorPickerViewController.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/media/ImagePickerController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Storyboard.h"
#include "kit/ui/SwipeGestureRecognizer.h"

namespace quillmark {

// ---- where a new picture goes ----

bool QKDrawingViewController::activeLayerTakesPicture() const {
  // True only for a visible, still empty picture layer that sits directly in the container. Both
  // addDesignPicture() and addPhoto() ask this to choose between filling the active layer and
  // adding a new one, so a layer with content is not overwritten.
  auto layer = activeLayer();
  auto iv = layer ? layer->imageView() : nullptr;
  return iv && layer->layerName() != "Text" && !iv->image() && !iv->isHidden() &&
         iv->superview() == layerContainerView_;
}

// Every tab other than the two named here gives "Extra", the name addStartingPictures() also uses.
std::string QKDrawingViewController::layerNameForOpenTab() const {
  return activeTabName_ == "Wallpaper" ? "Wallpaper" : activeTabName_ == "Brand" ? "Brand" : "Extra";
}

// ---- designs ----

void QKDrawingViewController::addDesignPicture(const kit::Ref<kit::Image>& picture) {
  // A missing resource or a picture without a visible pixel has no size: no layer for it.
  if (!picture || !layerContainerView_ || !layerContainerViewMain_) return;
  const kit::Rect r = cropRectForImage(picture);
  // Written as a negated comparison so that a NaN size is turned away together with zero and
  // negative ones. The height is a divisor further down, and no layer has been touched yet at this
  // point.
  if (!(r.width() > 0) || !(r.height() > 0)) {
    kit::log("The chosen design has no picture to show");
    return;
  }
  // An empty front layer takes the picture; one that holds anything keeps it.
  if (currentlyEditingLabel()) nilTextEditingLabel();
  // A design may fill only the layer at index 0, while addPhoto() accepts whichever layer is
  // active.
  if (activeLayerIndex_ == 0 && activeLayerTakesPicture()) {
    activeLayer()->setLayerName(layerNameForOpenTab());
    setUpResizingStrokeBorder();
  } else {
    addNewLayer();
  }
  // New layers go to the front of the list, so index 0 is the layer just added or reused, and
  // activeImageView() below must return that one.
  activeLayerIndex_ = 0;
  auto iv = activeImageView();
  if (!iv) return;
  // A reused layer can still carry a transform. It is reset before the frame is set, because the
  // steps below read the frame back and multiply it.
  iv->setTransform(kit::AffineTransform::identity());
  // First as tall as the canvas's shorter side, at the picture's own proportions.
  const kit::Rect canvas = layerContainerViewMain_->bounds();
  const double S = std::min(canvas.width(), canvas.height());
  const double a = r.width() / r.height();
  const kit::Size container = layerContainerView_->bounds().size;
  // Reads the current frame on each call, so successive calls build on one another. It also puts
  // the origin back to 0, 0, which is why the view is centred only after the last scaling.
  auto scaleTo = [&iv](double factor) {
    const kit::Rect f = iv->frame();
    iv->setFrame(kit::Rect(0, 0, f.width() * factor, f.height() * factor));
  };
  // A 400 by 200 picture on a 300 by 500 canvas has S = 300 and a = 2, so it starts as 600 by 300.
  iv->setFrame(kit::Rect(0, 0, a * S, S));
  if (activeTabName_ == "Brand") {
    // A brand design takes a little under three quarters of the container's width.
    char line[96];
    std::snprintf(line, sizeof line, "%f %f i", iv->frame().height(), container.height);
    kit::log(line);
    // The width becomes container.width / 1.35 whatever it was before, and the height follows the
    // proportions: a container 270 wide gives a design 200 wide.
    scaleTo(container.width / 1.35 / iv->frame().width());
  } else {
    // The wallpaper covers the container.
    // (Equal sides compare within a millionth of a point: a rounding must not leave a hairline.)
    const double W = container.width, H = container.height;
    auto w = [&iv] { return iv->frame().width(); };
    auto h = [&iv] { return iv->frame().height(); };
    auto same = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    // Grows the picture until neither side is short. With container and canvas both 300 by 500 and
    // a = 0.5, the start is 150 by 300; the height is short, so it becomes 250 by 500; the width
    // is still short at equal height, so it ends as 300 by 600. In a 500 by 300 container a square
    // starts at 300 by 300 and the first branch alone makes it 500 by 500. The overhang is not cut
    // here.
    if (w() < W && same(h(), H)) {
      scaleTo(W / w());
    } else if (h() < H) {
      scaleTo(H / h());
      if (w() < W && same(h(), H)) scaleTo(W / w());
    }
  }
  // The frame was worked out from r, so the image must be cropped to the same rectangle; the whole
  // picture would have other proportions than its view.
  iv->setImage(withinLayerBudget(cropImageRect(picture, r)));
  iv->setCenter(viewCenterPoint_);
  updateStrokeBorder();
  markChanged();
  isExportedVideoUsable_ = false;
  registerCreationUndoLater(iv, true);
}

void QKDrawingViewController::refreshSelectionAfterDesign() {
  // Half a second later the new layer takes taps, and the selection border is drawn again
  // unless the selection was closed meanwhile.
  kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.5, [](QKDrawingViewController& e) {
    e.updateLayerTapGestures();
    if (e.resizingTabView_ && e.resizingTabView_->isHidden()) {
      if (e.resizingBorderView_) e.resizingBorderView_->setHidden(true);
      e.setUpResizingStrokeBorder();
    }
  });
  // These two run at once, before the delayed block above, so the selection is usable during the
  // half second.
  setUpResizingStrokeBorder();
  setUpGestures();
}

// The open tab decides the file type, so activeTabName_ must still name the picker's tab when this
// is called. An empty name, a missing resource and an unreadable file all give null, which
// addDesignPicture() accepts and ignores.
kit::Ref<kit::Image> QKDrawingViewController::designPictureNamed(const std::string& name) const {
  const std::string type = activeTabName_ == "Wallpaper" ? "jpg" : "png";
  if (name.empty()) return nullptr;
  auto path = kit::Bundle::main().pathForResource(name, type);
  if (!path) return nullptr;
  auto image = kit::Image::contentsOfFile(*path);
  return image.ok() ? image.value() : nullptr;
}

// ---- photos ----

void QKDrawingViewController::addStartingPictures() {
  std::vector<kit::Ref<kit::Image>> pictures;
  // Taking the list out with exchange leaves the member empty, so a second call adds nothing. Null
  // and zero-sized pictures are dropped here because collageCells() and the fit below divide by
  // the width and height.
  for (auto& image : std::exchange(startingPictures_, {}))
    if (image && image->size().width > 0 && image->size().height > 0) pictures.push_back(image);
  if (pictures.empty() || !layerContainerView_) return;
  std::vector<kit::Size> sizes;
  for (const auto& image : pictures) sizes.push_back(image->size());
  // Cells, sizes and pictures share one index from here on, so none of the three may be filtered
  // or reordered separately.
  const std::vector<kit::Rect> cells = collageCells(layerContainerView_->bounds().size, sizes);
  bool first = true;
  // Added from the last to the first, so that the first picked ends in front.
  for (size_t i = pictures.size(); i-- > 0;) {
    const kit::Ref<kit::Image> image = withinLayerBudget(pictures[i]);
    // Only the first pass of the loop may reuse a layer, and that pass handles the last picture in
    // the list. Later passes must add layers, or they would replace what was just placed.
    auto layer = activeLayer();
    // A new project's empty first layer takes the first picture.
    const bool reuse = first && layer && layer->imageView() && !layer->imageView()->image() && layer->layerName() != "Text";
    if (!reuse) {
      addNewLayer();
      // addNewLayer() is not used for a result here; the new layer is read back from the front of
      // the list.
      layer = layers().empty() ? nullptr : layers().front();
    }
    first = false;
    if (!layer || !layer->imageView() || !image) continue;
    layer->setLayerName("Extra");
    const kit::Rect& cell = cells[i];
    const kit::Size size = sizes[i];
    // Fits the picture whole inside its cell. A 400 by 400 picture in a 200 by 100 cell has f =
    // min(0.5, 0.25) = 0.25 and is shown at 100 by 100. The size is the one taken before
    // withinLayerBudget(), so the result on the canvas does not depend on what that call returns.
    const double f = std::min(cell.width() / size.width, cell.height() / size.height);
    auto iv = layer->imageView();
    iv->setImage(image);
    iv->setBounds(kit::Rect({0, 0}, {size.width * f, size.height * f}));
    iv->setCenter(cell.center());
  }
  markChanged();
  updateLayerTapGestures();
}

// Returns one rectangle per picture, in the order given. Every size must be above zero, since the
// fit divides by it. No pictures give an empty list, and a single one gets the whole canvas
// without a margin.
std::vector<kit::Rect> QKDrawingViewController::collageCells(kit::Size canvas, const std::vector<kit::Size>& pictures) {
  const size_t n = pictures.size();
  if (n <= 1) return std::vector<kit::Rect>(n, kit::Rect({0, 0}, canvas));
  // The grid that shows the pictures largest: each fitted whole into a cell of its own.
  size_t columns = 1;
  double best = -1;
  for (size_t c = 1; c <= n; ++c) {
    // Rounds up: 5 pictures in 2 columns need (5 + 2 - 1) / 2 = 3 rows.
    const size_t rows = (n + c - 1) / c;
    if (c * rows - n >= c) continue;  // a row left empty
    const double w = canvas.width / double(c), h = canvas.height / double(rows);
    double shown = 0;
    // Adds up the area the pictures would cover in this grid. For two 100 by 100 pictures on a 300
    // by 600 canvas, one column gives cells of 300 by 300 and 180000 in all, while two columns
    // give cells of 150 by 600 and only 45000, so one column wins.
    for (const auto& p : pictures) {
      const double f = std::min(w / p.width, h / p.height);
      shown += p.width * f * p.height * f;
    }
    // The small tolerance makes a tie keep the earlier grid, the one with fewer columns, instead
    // of letting rounding decide. Starting best at -1 means that even a covered area of zero picks
    // a grid.
    if (shown > best + 1e-6) {
      best = shown;
      columns = c;
    }
  }
  const size_t rows = (n + columns - 1) / columns;
  const double w = canvas.width / double(columns), h = canvas.height / double(rows);
  // A narrow margin keeps neighbours apart.
  const double margin = std::min(canvas.width, canvas.height) * 0.015;
  std::vector<kit::Rect> cells;
  for (size_t i = 0; i < n; ++i) {
    const size_t row = i / columns, column = i % columns;
    // A last row that is not full is centred.
    const size_t inRow = row + 1 < rows ? columns : n - row * columns;
    const double x0 = (canvas.width - double(inRow) * w) / 2;
    cells.push_back(kit::Rect(x0 + double(column) * w + margin, double(row) * h + margin, w - 2 * margin,
                              h - 2 * margin));
  }
  return cells;
}

void QKDrawingViewController::addPhoto(const kit::Ref<kit::Image>& photo) {
  if (!photo || !layerContainerViewMain_) return;
  // The photo keeps the pixels it brings (never enlarged to the screen's density), cut to where
  // it has any.
  const kit::Rect r = photo->contentPixelBounds();
  if (!(r.width() > 0) || !(r.height() > 0)) {
    kit::log("The picked photo has no picture to show");
    return;
  }
  const kit::Ref<kit::Image> picture = withinLayerBudget(cropImageRect(photo, r));
  // The last check that can give up on the photo itself comes before any layer is renamed or
  // added, so a photo that cannot be used leaves the project as it was.
  if (!picture) return;
  const kit::Size canvas = layerContainerViewMain_->bounds().size;
  // As for a design, the sticker being edited is let go, so the photo is a step of its own. An
  // empty selected layer takes the photo; otherwise a new layer does.
  if (currentlyEditingLabel()) nilTextEditingLabel();
  if (activeLayerTakesPicture()) {
    activeLayer()->setLayerName(layerNameForOpenTab());
    setUpResizingStrokeBorder();
  } else {
    addNewLayer();
  }
  // No index is set here, unlike in addDesignPicture(): this relies on addNewLayer() leaving the
  // new layer active.
  auto iv = activeImageView();
  if (!iv) return;
  iv->setTransform(kit::AffineTransform::identity());
  iv->setFrame(viewFrameRect_);
  // As tall as the canvas's shorter side, at the photo's own proportions.
  const double S = std::min(canvas.width, canvas.height);
  // Dividing by height over width is the same as multiplying by width over height: a 1200 by 800
  // photo with S = 300 becomes 450 by 300. It may be wider than the canvas, and no covering step
  // follows as it does for a wallpaper.
  iv->setFrame(kit::Rect(0, 0, S / (r.height() / r.width()), S));
  iv->setImage(picture);
  iv->setCenter(viewCenterPoint_);
  updateStrokeBorder();
  // There is no status bar here; the navigation bar stays hidden.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  markChanged();
  isExportedVideoUsable_ = false;
  // Shown selected, as a design is: the gestures below act on it, and OK ends them.
  registerCreationUndoLater(iv, true);
  setUpResizingStrokeBorder();
  setUpGestures();
  updateLayerTapGestures();
}

// Returns an image of exactly the requested size with the source fitted whole and centred, leaving
// bands undrawn where the proportions differ. Null comes back for a null image, a size that is not
// above zero, or a context or result that cannot be made, so callers must check.
kit::Ref<kit::Image> QKDrawingViewController::imageByScalingProportionallyToSizeWithSize(const kit::Ref<kit::Image>& image,
                                                                                         kit::Size size) {
  if (!image || !(size.width > 0) || !(size.height > 0)) {
    kit::log("could not scale image");
    return nullptr;
  }
  const double w = image->size().width, h = image->size().height;
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  if (!ctx || !(w > 0) || !(h > 0)) {
    kit::log("could not scale image");
    return nullptr;
  }
  const double W = size.width, H = size.height;
  kit::Rect target(0, 0, W, H);
  if (w != W || h != H) {
    // The smaller factor is the one at which both sides fit, and the other direction gets the
    // spare room. A 400 by 200 image into 100 by 100 has fx = 0.25 and fy = 0.5, so it is drawn
    // 100 by 50 at y = 25. Equal factors leave no spare room, and the origin stays at 0, 0.
    const double fx = W / w, fy = H / h, f = std::min(fx, fy);
    target = kit::Rect(0, 0, w * f, h * f);
    if (fx < fy) target = kit::Rect(0, (H - h * f) / 2, w * f, h * f);
    else if (fx > fy) target = kit::Rect((W - w * f) / 2, 0, w * f, h * f);
  }
  ctx->drawImage(*image, target);
  auto result = ctx->makeImage();
  if (!result) kit::log("could not scale image");
  return result;
}

// ---- the import choice ----

void QKDrawingViewController::buildImportChoice() {
  // Builds both views once and leaves them in the tree at alpha 0. importAction() and
  // importCloseAction() only change the alpha, so nothing is rebuilt between uses.
  auto root = view();
  const kit::Rect screen = root->bounds();
  // The dimmed screen behind the choice closes it.
  importViewClose_ = kit::Button::create(kit::ButtonType::Custom, screen);
  importViewClose_->setBackgroundColor(kit::Color::black());
  importViewClose_->setAlpha(0);
  root->addSubview(importViewClose_);
  importView_ = kit::View::create(kit::Rect(0, 0, 260, 150));
  importView_->setBackgroundColor(kit::Color::fromRGB24(0xFAFAFA));
  importView_->setClipsToBounds(true);
  importView_->setAlpha(0);
  auto title = kit::Label::create(kit::Rect(0, 12, 260, 22));
  title->setText("Import a Photo");
  title->setTextAlignment(kit::TextAlignment::Center);
  title->setTextColor(kit::Color::fromRGB24(0x212121));
  importView_->addSubview(title);
  // Adds straight to importView_, so that view must exist before the first call. Only the title
  // and the vertical position differ between the buttons.
  auto choice = [this](const char* text, double y) {
    auto b = kit::Button::create(kit::ButtonType::System, kit::Rect(20, y, 220, 40));
    b->setTitle(text);
    b->setBackgroundColor(kit::Color::white(0.92));
    b->layer().setCornerRadius(8);
    importView_->addSubview(b);
    return b;
  };
  photoLibraryButton_ = choice("Photo Library", 46);
  cameraButton_ = choice("Camera", 96);
  root->addSubview(importView_);
  // The editor holds the buttons and the buttons hold these closures, so a strong reference here
  // would let the editor keep itself alive through its own views.
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  auto on = [weak](void (QKDrawingViewController::*action)()) {
    return [weak, action](kit::Control&) {
      if (auto e = weak.lock()) ((*e).*action)();
    };
  };
  photoLibraryButton_->addTarget(this, on(&QKDrawingViewController::showPhotoPrompt), kit::ControlEventTouchUpInside);
  cameraButton_->addTarget(this, on(&QKDrawingViewController::showCameraPrompt), kit::ControlEventTouchUpInside);
  importViewClose_->addTarget(this, on(&QKDrawingViewController::importCloseAction), kit::ControlEventTouchUpInside);
}

void QKDrawingViewController::importAction() {
  auto root = view();
  if (!importView_ || !importViewClose_) return;
  // The order matters: the dimmed backdrop is raised first and the choice second, so that the
  // choice ends above it and its buttons can be reached.
  root->bringSubviewToFront(importViewClose_);
  root->bringSubviewToFront(importView_);
  importView_->setAlpha(1);
  importViewClose_->setAlpha(0.65);
}

void QKDrawingViewController::importCloseAction() {
  if (importView_) importView_->setAlpha(0);
  if (importViewClose_) importViewClose_->setAlpha(0);
}

// ---- background colours ----

void QKDrawingViewController::setSelectedPrimaryColor(const kit::Color& color) {
  // This is the canvas colour, which belongs to the project. The colour around the canvas is set
  // on the root view by projectBackgroundColorPopUpChanger().
  if (layerContainerViewMain_) layerContainerViewMain_->setBackgroundColor(color);
  markChanged();
}

// In spite of the name, the canvas gets an opaque, almost white colour, its default. Clearing the
// flag undoes what showColorPicker() sets when it opens.
void QKDrawingViewController::setTransparentBackground() {
  userDidChangeBackgroundColor_ = false;
  if (layerContainerViewMain_)
    layerContainerViewMain_->setBackgroundColor(getUIColorObjectFromHexStringAlpha("#fafafa", 1));
  markChanged();
  isExportedVideoUsable_ = false;
}

// Puts the stored flag back to false; closeColorPanel() holds it at true while the colour panel is
// being closed.
void QKDrawingViewController::setAnimatedBool() { kit::UserDefaults::standard().setBool("AnimateView", false); }

void QKDrawingViewController::projectBackgroundColorPopUpChanger() {
  // Only while the export menu has it tinted.
  if (!viewColorButton_ || viewColorButton_->tintColor().a <= 0) return;
  closeAllViews();
  if (auto sv = projectScrollView_) {
    // The stored limits are put in place for the zoom, and the completion below sets both to 0
    // again once it is over. With a minimum of 0.5 the view zooms to 0.75.
    sv->setMaximumZoomScale(maximumZoomScale_);
    sv->setMinimumZoomScale(minimumZoomScale_);
    kit::Weak<QKDrawingViewController> weak = editorSelf();
    const double zoom = minimumZoomScale_ * 1.5;
    kit::View::animate(
        0.5,
        [weak, zoom] {
          if (auto e = weak.lock(); e && e->projectScrollView_) {
            e->projectScrollView_->setZoomScale(zoom);
            e->centerScrollViewContents(0);
          }
        },
        [weak](bool) {
          if (auto e = weak.lock(); e && e->projectScrollView_) {
            e->projectScrollView_->setMinimumZoomScale(0);
            e->projectScrollView_->setMaximumZoomScale(0);
          }
        });
  }
  auto dialog = kit::AlertDialog::create();
  dialog->setShowCircularIcon(false);
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  const std::pair<const char*, kit::Color> colors[] = {{"White", kit::Color::whiteColor()},
                                                       {"Light Gray", kit::Color::lightGray()},
                                                       {"Dark Gray", kit::Color::darkGray()},
                                                       {"Gray", kit::Color::gray()},
                                                       {"Black", kit::Color::black()}};
  for (const auto& [title, color] : colors) {
    // The colour is copied into the closure because the array is local and the buttons can be
    // pressed after this function has returned. The explicit color = color form is needed in
    // C++17, where a structured binding cannot be captured by its plain name.
    dialog->addButton(title, [weak, color = color] {
      // The change runs later on the main queue, so the editor is looked up again there and its
      // view is checked before use.
      kit::MainQueue::async([weak, color] {
        auto e = weak.lock();
        if (!e || !e->isViewLoaded()) return;
        e->view()->setBackgroundColor(color);
        auto& defaults = kit::UserDefaults::standard();
        // Saved as a user default rather than in the project, so markChanged() is not called here
        // as it is for the canvas colour.
        defaults.setData("projectBackgroundColor", kit::ColorCoding::archivedData(color));
        defaults.synchronize();
      });
    });
  }
  dialog->show(kit::AlertDialogStyle::Edit, "View Color", "Chose Project Background Color", "Cancel");
}

// ---- small operations ----

void QKDrawingViewController::blockTouchTime(double seconds) {
  if (!isViewLoaded()) return;
  view()->setUserInteractionEnabled(false);
  kit::performAfterDelay<QKDrawingViewController>(editorSelf(), seconds, [](QKDrawingViewController& e) {
    if (e.isViewLoaded()) e.view()->setUserInteractionEnabled(true);
  });
}

void QKDrawingViewController::setSelectedSize(double x) {
  const double w = x * 100;
  // The fraction is cut off, so 0.257 gives 25. Zero, negative and NaN input all give 0;
  // converting a negative or NaN double to an unsigned integer is undefined, so the test has to
  // come first.
  if (toolSettings_) toolSettings_->setLineWidth(w > 0 ? uint64_t(w) : 0);
}

void QKDrawingViewController::dismissPopover(const kit::Ref<kit::Responder>&) {
  if (popoverController_) popoverController_->dismissViewControllerAnimated(true);
}

// ---- the pickers' reports ----

// What the colour panel and the design picker report reaches the editor through this. They
// hold it weakly; the editor keeps it, and it does not keep the editor.
class EditorPickerReports : public TavikColorPickerViewControllerDelegate,
                            public QKBrushSettingsViewControllerDelegate,
                            public kit::ImagePickerControllerDelegate {
 public:
  explicit EditorPickerReports(kit::Weak<QKDrawingViewController> editor) : editor_(std::move(editor)) {}
  // Each report locks the weak reference for the length of the call, so the editor cannot go away
  // halfway through. If it is already gone, the report is dropped.
  void setSelectedPrimaryColor(const kit::Color& c) override {
    if (auto e = editor_.lock()) e->setSelectedPrimaryColor(c);
  }
  void setToolColor(const kit::Color& c) override {
    if (auto e = editor_.lock()) e->setToolColor(c);
  }
  void closeToolSettings() override {
    if (auto e = editor_.lock()) e->closeToolSettings();
  }
  void viewControllerWasDismissed1(QKBrushSettingsViewController& picker, bool chosen) override {
    if (auto e = editor_.lock()) e->viewControllerWasDismissed1(picker, chosen);
  }
  void closePickers() override {
    if (auto e = editor_.lock()) e->closePickers();
  }
  void nextButtonPressed(const std::shared_ptr<void>&) override {
    // The argument that came with the report is ignored, and the editor passes itself on instead.
    if (auto e = editor_.lock()) e->nextButtonPressed(e);
  }
  void imagePickerControllerDidFinishPickingMediaWithInfo(kit::ImagePickerController& picker,
                                                         const kit::ImagePickerInfo& info) override {
    // The image picker covers the screen and the editor normally dismisses it. When the editor is
    // gone this is the only place left to do so, hence the else here and in the cancel report.
    if (auto e = editor_.lock()) e->imagePickerControllerDidFinishPickingMediaWithInfo(picker, info);
    else picker.dismissViewControllerAnimated(false);
  }
  void imagePickerControllerDidCancel(kit::ImagePickerController& picker) override {
    if (auto e = editor_.lock()) e->imagePickerControllerDidCancel(picker);
    else picker.dismissViewControllerAnimated(false);
  }

 private:
  kit::Weak<QKDrawingViewController> editor_;
};

// One object, made on first use, serves the colour panel, the design picker and the image picker.
// It has to stay in the member: as the pickers hold it weakly, one made for a single call would be
// destroyed at once and its reports lost.
std::shared_ptr<EditorPickerReports> QKDrawingViewController::pickerReports() {
  if (!pickerReports_) pickerReports_ = std::make_shared<EditorPickerReports>(editorSelf());
  return pickerReports_;
}

// ---- closing ----

void QKDrawingViewController::closePickers() { closeAllViews(); }

void QKDrawingViewController::swipeDownMenuClose(kit::GestureRecognizer&) { closeAllViews(); }

// A panel's opener: true when it may open now; otherwise it closed what is open and asked
// to be called again 0.25 s later.
bool QKDrawingViewController::mayOpenPanel(std::function<void(QKDrawingViewController&)> retry) {
  if (!isChildViewShowing_ && !isRightTabsShowing_) return true;
  closeAllViews();
  // The retry is the opener itself, so it passes through this check again. If a panel is still
  // marked as showing by then, it is closed and waited for once more. Callers must return straight
  // away on false.
  kit::performAfterDelay<QKDrawingViewController>(editorSelf(), 0.25, std::move(retry));
  return false;
}

kit::Ref<kit::View> QKDrawingViewController::panelViewWithTag(int tag) const {
  auto root = viewIfLoaded();
  if (!root) return nullptr;
  auto v = root->viewWithTag(tag);
  // A search by tag can match the root view itself. That is treated as not found, because callers
  // remove or slide away the view they get. Using viewIfLoaded() above keeps a mere query from
  // loading the view.
  return v == root ? nullptr : v;
}

// ---- the colour panel ----

void QKDrawingViewController::toolSettingsAction() { showColorPicker(false); }

void QKDrawingViewController::showColorPicker(bool toolColor) {
  // Asking for the panel while it is on screen closes it, so the same button opens and closes.
  // This must come before mayOpenPanel(), which would close the panel and then open it again.
  if (panelViewWithTag(kColorPanelViewTag)) {
    closeToolSettings();
    return;
  }
  if (!mayOpenPanel([toolColor](QKDrawingViewController& e) { e.showColorPicker(toolColor); })) return;
  kit::Ref<TavikSampleColorPickerViewController> panel;
  if (auto board = storyboard())
    panel = std::dynamic_pointer_cast<TavikSampleColorPickerViewController>(
        board->instantiateViewControllerWithIdentifier(TavikSampleColorPickerViewController::kStoryboardIdentifier));
  // Used when there is no storyboard, and also when the storyboard yields another type, since the
  // cast then gives null.
  if (!panel) panel = std::make_shared<TavikSampleColorPickerViewController>();
  auto me = editorSelf();
  auto root = view();
  panel->willMoveToParentViewController(me);
  root->addSubview(panel->view());
  addChildViewController(panel);
  panel->didMoveToParentViewController(me);
  // The tag is how the panel is found again, both by the toggle check above and by
  // closeColorPanel(). No member refers to the panel itself.
  panel->view()->setTag(kColorPanelViewTag);
  if (toolColor) panel->setChangeToolColor(true);
  panel->setDelegate(pickerReports());
  const double P = isPad() ? 310 : 250;
  // With a root 800 high, a touch view 700 high and P = 250, the panel gets height 350 and y =
  // 550. Both values are kept from going below zero before the conversion to an unsigned type.
  const double height = root->frame().height() - touchView_->frame().height() + P;
  panel->setHeightValue(height > 0 ? uint64_t(height) : 0);
  panel->setYValue(uint64_t(std::max(0.0, root->frame().height() - P)));
  panel->setXValue(0);
  panel->setWidthValue(uint64_t(root->frame().width()));
  panel->setColor(layerContainerViewMain_->backgroundColor().value_or(kit::Color::clear()));
  userDidChangeBackgroundColor_ = true;
  isChildViewShowing_ = true;
  auto swipe = std::make_shared<kit::SwipeGestureRecognizer>();
  swipe->setDirection(kit::SwipeDirectionDown);
  swipe->setDelegate(me);
  kit::Weak<QKDrawingViewController> weak = me;
  swipe->addTarget(this, [weak](kit::GestureRecognizer& g) {
    if (auto e = weak.lock()) e->menuDownSwipe(g);
  });
  panel->view()->addGestureRecognizer(swipe);
  // Drops the button of an earlier panel first, because a panel opened for the tool colour does
  // not get one.
  defaultColorButton_.reset();
  if (!toolColor) addDefaultColorButton(panel);
  isExportedVideoUsable_ = false;
  markChanged();
}

void QKDrawingViewController::addDefaultColorButton(const kit::Ref<TavikSampleColorPickerViewController>& panel) {
  // The canvas colour back to its default, beside the colour map, at the left of its title bar.
  auto button = kit::Button::create(kit::ButtonType::System, kit::Rect(4, 0, 84, kit::NavigationBar::kHeight));
  button->setTitle("Default");
  button->setTitleColor(kit::Color::whiteColor());
  button->setTitleColor(kit::Color::white(1, 0.5), kit::ControlStateHighlighted);
  button->titleLabel()->setFont(kit::Font::systemFont(15));
  button->setBackgroundColor(std::nullopt);
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // The panel's view holds the button and the button holds this closure, so a strong reference
  // would keep the panel alive after it has been closed.
  kit::Weak<TavikSampleColorPickerViewController> weakPanel = panel;
  button->addTarget(
      this,
      [weak, weakPanel](kit::Control&) {
        auto e = weak.lock();
        if (!e) return;
        e->setTransparentBackground();
        // The map shows the colour the canvas has now.
        if (auto p = weakPanel.lock(); p && e->layerContainerViewMain_) {
          // The canvas must be reset before this, as the panel takes its colour from the canvas
          // and not from a constant of its own.
          p->setColor(e->layerContainerViewMain_->backgroundColor().value_or(kit::Color::clear()));
          p->updatePickerVariables();
        }
      },
      kit::ControlEventTouchUpInside);
  panel->view()->addSubview(button);
  defaultColorButton_ = button;
}

void QKDrawingViewController::closeToolSettings() { closeColorPanel(true); }

void QKDrawingViewController::closeColorPanel(bool animated) {
  auto panelView = panelViewWithTag(kColorPanelViewTag);
  if (!panelView) return;
  auto& defaults = kit::UserDefaults::standard();
  // The flag is true from here until remove() has run, on both the animated and the immediate
  // path.
  defaults.setBool("AnimateView", true);
  defaults.synchronize();
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // Serves as the animation's completion and as a direct call, which is why it takes a bool it
  // does not use. It holds the view strongly, so the view is taken down even if the editor has
  // gone by then.
  auto remove = [weak, panelView](bool) {
    panelView->removeFromSuperview();
    // The panel goes with its view.
    if (auto e = weak.lock()) {
      // Loops over a copy, because removing a child changes the editor's own list during the loop.
      // The panel's controller is recognised by its view.
      for (auto& child : std::vector<kit::Ref<kit::ViewController>>(e->childViewControllers()))
        if (child->viewIfLoaded() == panelView) {
          child->willMoveToParentViewController(nullptr);
          child->removeFromParentViewController();
        }
    }
    auto& d = kit::UserDefaults::standard();
    d.setBool("AnimateView", false);
    d.synchronize();
  };
  if (!animated) {
    remove(true);
    return;
  }
  // A whole screen height is enough to carry the panel out of sight from wherever it stands.
  const double drop = kit::Screen::main().bounds().height();
  kit::View::animate(
      0.2, [panelView, drop] { panelView->setCenter({panelView->center().x, panelView->center().y + drop}); }, remove);
}

void QKDrawingViewController::menuDownSwipe(kit::GestureRecognizer& sender) {
  if (!textBlackOverview_ || !isViewLoaded()) return;
  if (sender.locationInView(view()).y < textBlackOverview_->frame().y() + 20) closeToolSettings();
}

// ---- the design picker ----

void QKDrawingViewController::showWallpapers(const kit::Ref<kit::Responder>& sender) {
  showDesignPicker("Wallpaper", "brandWallpaper", sender);
}

void QKDrawingViewController::showbrandDesigns(const kit::Ref<kit::Responder>& sender) {
  showDesignPicker("Brand", "brandDesign", sender);
}

// The two names serve different sides. tabName becomes activeTabName_, which later decides the
// file type, the layer name and how the design is sized; pickerTab only tells the picker which tab
// to show. Asking for the tab that is already active closes it instead.
void QKDrawingViewController::showDesignPicker(const std::string& tabName, const std::string& pickerTab,
                                               const kit::Ref<kit::Responder>& sender) {
  closeResizeOptions();
  if (textBlackOverview_ && !textBlackOverview_->isHidden()) closeResizeOptions();
  if (tabName == "Brand") player_.reset();
  if (activeTabName_ == tabName) {
    closeAllViews();
    return;
  }
  if (!mayOpenPanel([tabName, pickerTab, sender](QKDrawingViewController& e) {
        e.showDesignPicker(tabName, pickerTab, sender);
      }))
    return;
  player_.reset();
  kit::StatusOverlay::show();
  activeTabName_ = tabName;
  menuName_ = tabName;
  if (auto iv = activeImageView()) iv->setUserInteractionEnabled(false);
  showEmojiPicker(pickerTab);
}

void QKDrawingViewController::showEmojiPicker(const std::string& tab) {
  // Marks a panel as open, so that the next call of mayOpenPanel() closes this one first.
  isChildViewShowing_ = true;
  kit::Ref<QKBrushSettingsViewController> picker;
  if (auto board = storyboard())
    picker = std::dynamic_pointer_cast<QKBrushSettingsViewController>(
        board->instantiateViewControllerWithIdentifier(QKBrushSettingsViewController::kStoryboardIdentifier));
  if (!picker) picker = std::make_shared<QKBrushSettingsViewController>();
  const double h = textBlackOverview_->frame().height();
  // Set before view() is first asked for, so the tab is known if that call loads the view.
  picker->setTabName(tab);
  auto pv = picker->view();
  pv->setTag(kDesignPickerViewTag);
  picker->setHeightValue(int64_t(h));
  auto root = view();
  const double W = root->frame().width();
  // Starts just below the bottom edge and slides up to top. With a touch view 700 high and h =
  // 250, it comes to rest at y = 450.
  pv->setFrame(kit::Rect(0, root->frame().height(), W, h));
  // Only its view is kept: the picker lives while that view is on screen.
  root->addSubview(pv);
  const double top = touchView_->frame().height() - h;
  kit::View::animate(0.2, [pv, W, h, top] { pv->setFrame(kit::Rect(0, top, W, h)); });
  picker->setDelegate(pickerReports());
}

void QKDrawingViewController::viewControllerWasDismissed1(QKBrushSettingsViewController&, bool chosen) {
  if (chosen) {
    // The chosen name arrives through the user defaults, not as an argument, so it must have been
    // stored before this report is sent. An empty name ends as a null picture, for which no layer
    // is added.
    const std::string name = kit::UserDefaults::standard().stringForKey("DESIGN_PATTERN_IMAGE_NAME");
    kit::log("activeTabName: " + activeTabName_);
    addDesignPicture(designPictureNamed(name));
  }
  // Chosen, missing or nothing chosen: the selection is set up again all the same.
  refreshSelectionAfterDesign();
}

// ---- photos from the pickers ----

void QKDrawingViewController::showPhotoPrompt() {
  auto picker = kit::ImagePickerController::create();
  picker->setModalPresentationStyle(kit::ModalPresentationStyle::OverFullScreen);
  picker->setDelegate(pickerReports());
  picker->setSourceType(kit::ImagePickerControllerSourceType::PhotoLibrary);
  picker->becomeFirstResponder();
  // On a pad the picker is shown only if the photo library is available, and on other devices
  // without asking. The import choice is closed in either case.
  if (!isPad() || kit::ImagePickerController::isSourceTypeAvailable(kit::ImagePickerControllerSourceType::PhotoLibrary))
    presentViewController(picker, true);
  importCloseAction();
}

// Without a camera the picker says so and offers Cancel, which comes back as a cancel.
void QKDrawingViewController::showCameraPrompt() {
  auto picker = kit::ImagePickerController::create();
  picker->setModalPresentationStyle(kit::ModalPresentationStyle::OverFullScreen);
  picker->setDelegate(pickerReports());
  picker->setSourceType(kit::ImagePickerControllerSourceType::Camera);
  // Editing stays off, in keeping with the finish handler, which reads the original image.
  picker->setAllowsEditing(false);
  presentViewController(picker, true);
  importCloseAction();
}

void QKDrawingViewController::imagePickerControllerDidCancel(kit::ImagePickerController& picker) {
  picker.dismissViewControllerAnimated(false);
}

void QKDrawingViewController::imagePickerControllerDidFinishPickingMediaWithInfo(kit::ImagePickerController& picker,
                                                                              const kit::ImagePickerInfo& info) {
  picker.dismissViewControllerAnimated(false);
  // If the info holds no image, addPhoto() gets null and returns without a change; the picker has
  // already been dismissed by then.
  addPhoto(info.image(kit::ImagePickerControllerOriginalImage));
}

}  // namespace quillmark
