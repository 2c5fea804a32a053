// The gallery's new-project side: the add button over the tile, the templates panel with its
// group strip and template grid, the import modes, and the custom size entry.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Quillmark/app/PremadeProjectControll.h"
#include "Quillmark/app/QKDrawingsViewController.h"
#include "Quillmark/app/QKTemplateGroupCells.h"
#include "Quillmark/canvas/CurrentDeviceCheck.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "kit/components/AlertDialog.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/Device.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/media/ImagePickerController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionViewFlowLayout.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

// Runs the ways a new project starts from the gallery, which meet in performEditorSegue(0). A
// button, a template cell or the photo dialog picks a route; the route notes its mode, size and
// pictures or project id in members first, and then asks for the editor. Pictures wait in
// pickedImages_ until handOverPickedImages moves them into the editor. In the templates panel,
// selectedPage_ is the chosen group, and updatePickerTitle copies it into the title, the template
// count and activeGroupNumber_ before the grid reloads. The import controller sits in one static
// slot, so a route sets its delegate before showing it.
bool templatesOnPad() { return kit::Device::current().idiom == kit::UserInterfaceIdiom::Pad; }

// The key window's safe area (the screen's while the window is still being made).
kit::EdgeInsets keyWindowSafeArea() {
  if (auto w = kit::Application::shared().keyWindow()) return w->windowSafeAreaInsets();
  return kit::Screen::main().safeAreaInsets();
}

// The static lives as long as the process and is shared by all galleries, not kept per instance.
// It starts out null; wireNewProjectActions overwrites it and importController fills it on demand.
kit::Ref<ImportController>& importControllerSlot() {
  static kit::Ref<ImportController> controller;
  return controller;
}

// The platform's integer reading of a text: leading blanks, an optional sign, digits.
int64_t integerValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The sign is consumed in the same step that tests it, so a second sign ends the number: "-12px"
  // gives -12, while "--5" and "abc" have no digits at the reading position and give 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Tested before multiplying, so the sum cannot overflow. The largest value let through is
    // 922337203685477579, and times 10 plus 9 that is 9223372036854775799, still within int64_t.
    // Longer numbers stick at the limit for their sign.
    if (value > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

// Creates the controller on first use, so callers get a non-null slot even if the wiring has not
// run. The reference points at the shared controller, whose delegate may still be one set by an
// earlier import.
kit::Ref<ImportController> QKDrawingsViewController::importController() {
  auto& slot = importControllerSlot();
  if (!slot) slot = ImportController::create();
  return slot;
}

// ---------------------------------------------------------------------------------------------
// Wiring and layout of the panel (part of the view's loading)

void QKDrawingsViewController::wireNewProjectActions() {
  // A new import controller replaces the previous one.
  importControllerSlot() = ImportController::create();
  // The handlers are stored in controls that this controller itself holds, so a strong reference
  // in them would form a cycle and keep the gallery alive. Each handler locks the weak one and
  // does nothing once the gallery is gone.
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  auto on = [this, weak](const kit::Ref<kit::Control>& control, unsigned events, void (QKDrawingsViewController::*fn)()) {
    control->addTarget(
        this,
        [weak, fn](kit::Control&) {
          if (auto self = weak.lock()) ((*self).*fn)();
        },
        events);
  };
  // Touch down dims the tile's picture. Release outside and cancel restore it through
  // tapOnButtonCancel; a release inside arrives only at startNewProject, which therefore has to
  // restore it as well.
  on(addButton_, kit::ControlEventTouchDown, &QKDrawingsViewController::tapOnButton);
  on(addButton_, kit::ControlEventTouchUpOutside | kit::ControlEventTouchCancel,
     &QKDrawingsViewController::tapOnButtonCancel);
  on(addButton_, kit::ControlEventTouchUpInside, &QKDrawingsViewController::startNewProject);
  on(templatesButton_, kit::ControlEventTouchUpInside, &QKDrawingsViewController::showTemplatesPanel);
  on(photoButton_, kit::ControlEventTouchUpInside, &QKDrawingsViewController::showPhotoChoices);
  on(collageButton_, kit::ControlEventTouchUpInside, &QKDrawingsViewController::multiIMGPhotoAction);
  // The close view is held as a plain view, so it gets an action only if it really is a control;
  // otherwise the cast gives null and the wiring is skipped.
  if (auto close = std::dynamic_pointer_cast<kit::Control>(darkViewClose_)) {
    on(close, kit::ControlEventTouchUpInside, &QKDrawingsViewController::closeProjectSizePicker);
  }

  const kit::Ref<kit::CollectionViewDataSource> source = selfGallery();
  const kit::Ref<kit::CollectionViewDelegate> delegate = selfGallery();
  // Both views use the identifier "Cell" for different classes. That works because registration is
  // per view, and it lets the cell method dequeue with one identifier and sort out the type
  // afterwards.
  templateCollectionView_->registerCellClass<QKTemplatePreviewCell>("Cell");
  collectionView_->registerCellClass<QKTemplateGroupCell>("Cell");
  for (const auto& cv : {templateCollectionView_, collectionView_}) {
    cv->setDataSource(source);
    cv->setDelegate(delegate);
  }
  carousel_->setDataSource(kit::Ref<RondelloDataSource>(selfGallery()));
  carousel_->setDelegate(kit::Ref<RondelloDelegate>(selfGallery()));
}

void QKDrawingsViewController::layOutTemplatesPanel() {
  const kit::Rect bounds = view()->bounds();
  // The panel's title moves down by half the top inset.
  const double halfTop = keyWindowSafeArea().top / 2;
  if (halfTop != 0) previewViewLabel_->setCenter({previewViewLabel_->center().x, previewViewLabel_->center().y + halfTop});
  // A larger title on a tablet; on the smaller phones a smaller one and a round close button.
  const std::string phone = CurrentDeviceCheck::getDeviceName();
  // Three outcomes: 18 points on a tablet, 15 points on other phones, and on "iPhoneX" and
  // "iPhoneXMax" the title and close button stay as they were loaded.
  if (templatesOnPad()) {
    previewViewLabel_->setFont(previewViewLabel_->font()->withSize(18));
  } else if (phone != "iPhoneXMax" && phone != "iPhoneX") {
    darkViewClose_->setFrame(kit::Rect(bounds.width() - 32, 2, 30, 30));
    darkViewClose_->layer().setCornerRadius(15);
    previewViewLabel_->setFont(previewViewLabel_->font()->withSize(15));
  }
  // A rounded tab whose left end is square against the screen's edge.
  previewViewLabel_->layer().setCornerRadius(15);
  previewViewLabel_->setClipsToBounds(true);
  const kit::Rect l = previewViewLabel_->frame();
  // The backing has the label's colour and covers only its left half, so it fills the two rounded
  // corners there and leaves the right ones round. It copies the label's frame, so it must be made
  // after the title has been moved down.
  labelBacking_ = kit::View::create(kit::Rect(l.x(), l.y(), l.width() / 2, l.height()));
  labelBacking_->setBackgroundColor(previewViewLabel_->backgroundColor());
  darkView_->insertSubviewBelowSubview(labelBacking_, previewViewLabel_);
  // The group strip starts with its first group in the middle.
  auto strip = std::static_pointer_cast<kit::CollectionViewFlowLayout>(collectionView_->collectionViewLayout());
  // If the layout pointer is null, the spacing falls back to 10. The width of 120 has to match the
  // strip's cell width in the item size method.
  const double w = 120, s = strip ? strip->minimumInteritemSpacing() : 10;
  // The insets give the end cells room to reach the middle. With a width of 375 and spacing 10, L
  // is (375 - 65) / 2 = 155, so the left inset is 155 and the right one 130 + 155 = 285. Centring
  // the first cell takes 127.5 points of blank space, which 155 covers.
  const double L = (bounds.width() - (w + s) / 2) / 2;
  collectionView_->setContentInset({0, L, 0, w + s + L});
  collectionView_->scrollToItemAtIndexPath({0, 0}, kit::CollectionViewScrollPositionCenteredHorizontally, true);
  // Above the bottom inset.
  const double B = keyWindowSafeArea().bottom;
  if (B != 0) {
    kit::Rect f = collectionView_->frame();
    // The top edge rises by B and the height grows by B, so the bottom edge stays where it was.
    // With B = 34 the strip is 34 points taller and its bottom inset is 17. The side insets set
    // above are read back and kept.
    collectionView_->setFrame(kit::Rect(f.x(), f.y() - B, f.width(), f.height() + B));
    kit::EdgeInsets inset = collectionView_->contentInset();
    inset.bottom = B / 2;
    collectionView_->setContentInset(inset);
  }
  // A sideways swipe over the panel or the strip moves one group.
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  const kit::Ref<kit::GestureRecognizerDelegate> asDelegate = selfGallery();
  // Each view gets a recognizer of its own, but both report to the same handler and share
  // originalFrame_ and panMovedGroup_. The delegate set here is what lets
  // gestureRecognizerShouldBegin turn down vertical drags.
  for (const kit::Ref<kit::View>& target : {darkView_, kit::Ref<kit::View>(collectionView_)}) {
    auto pan = std::make_shared<kit::PanGestureRecognizer>([weak](kit::GestureRecognizer& g) {
      if (auto self = weak.lock()) self->moveCollectionViewAction(static_cast<kit::PanGestureRecognizer&>(g));
    });
    pan->setDelegate(asDelegate);
    target->addGestureRecognizer(pan);
  }
  // Must come before refreshTopTemplatepoint at the end: this call writes the side insets with
  // zero top and bottom, while the later one keeps the sides and fills in top and bottom. The
  // other way round, the top space would be lost.
  setTemplateWidthPoint();
  // A soft shadow along the strip's top edge.
  auto shadow = kit::ImageView::create(
      kit::Rect(0, collectionView_->frame().y() - 3, collectionView_->frame().width(), 4));
  shadow->setImage(kit::imageNamed("bottomShadow", "png"));
  shadow->setContentMode(kit::ContentMode::ScaleToFill);
  shadow->setAlpha(0.7);
  // The image starts 3 points above the strip and is 4 high, so it reaches 1 point under it. Its
  // position comes from the strip's frame, so this has to follow the change for the bottom inset.
  darkView_->insertSubviewBelowSubview(shadow, collectionView_);
  stripShadow_ = shadow;
  // Loads the title, template count and grid for the initial group, so the panel has its content
  // before it is first shown.
  updatePickerTitle();
  refreshTopTemplatepoint();
}

void QKDrawingsViewController::setTemplateWidthPoint() {
  // c is the width of three template cells plus 20 points for the gaps: 3 x 100 + 20 = 320, 3 x
  // 120 + 20 = 380 and 3 x 162 + 20 = 506. Change it together with the cell sizes in the item size
  // method.
  double c = 320;
  if (templatesOnPad()) c = 506;
  else if (CurrentDeviceCheck::getDeviceName() == "iPhoneXMax") c = 380;
  // What remains is split evenly between the sides: a view 375 wide leaves (375 - 320) / 2 = 27.5
  // on each.
  const double side = (view()->bounds().width() - c) / 2;
  templateCollectionView_->setContentInset({0, side, 0, side});
  templateCollectionView_->scrollToItemAtIndexPath({0, 0}, kit::CollectionViewScrollPositionCenteredHorizontally, true);
}

void QKDrawingsViewController::refreshTopTemplatepoint() {
  // The grid starts 20 points under the title; the grid adds the window's top inset itself.
  double T = previewViewLabel_->frame().y() + previewViewLabel_->frame().height() + 20;
  // With the title's bottom edge at 70, T is 90; a top inset of 44 brings it down to 46, since the
  // grid adds those 44 points back. The same T is used below the last row.
  if (const double top = keyWindowSafeArea().top; top != 0) T -= top;
  kit::EdgeInsets inset = templateCollectionView_->contentInset();
  templateCollectionView_->setContentInset({T, inset.left, T, inset.right});
  templateCollectionView_->scrollToItemAtIndexPath({0, 0}, kit::CollectionViewScrollPositionCenteredVertically, true);
}

// ---------------------------------------------------------------------------------------------
// Collection views

int64_t QKDrawingsViewController::collectionViewNumberOfItemsInSection(kit::CollectionView& cv, int64_t) {
  // The two views share this data source and are told apart by address; whatever is not the
  // template grid is treated as the group strip. templateCount_ changes with the group, so the
  // grid must be reloaded whenever it is set.
  return &cv == templateCollectionView_.get() ? templateCount_ : groupCount_;
}

kit::Ref<kit::CollectionViewCell> QKDrawingsViewController::collectionViewCellForItemAtIndexPath(
    kit::CollectionView& cv, const kit::IndexPath& indexPath) {
  auto cell = cv.dequeueReusableCellWithReuseIdentifierForIndexPath("Cell", indexPath);
  if (&cv == templateCollectionView_.get()) {
    if (auto preview = std::dynamic_pointer_cast<QKTemplatePreviewCell>(cell)) {
      // Uses activeGroupNumber_ rather than selectedPage_, because a swipe changes selectedPage_
      // before updatePickerTitle has set the matching template count. Until then the grid goes on
      // drawing the group its count belongs to.
      preview->showTemplate(activeGroupNumber_, indexPath.item);
    }
  } else if (auto group = std::dynamic_pointer_cast<QKTemplateGroupCell>(cell)) {
    group->showGroup(indexPath.item, indexPath.item == selectedPage_, groupStripLabel(indexPath.item),
                     CurrentDeviceCheck::getDeviceName() == "iPhone6");
  }
  return cell;
}

std::optional<kit::Size> QKDrawingsViewController::collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView& cv,
                                                                                             kit::CollectionViewLayout&,
                                                                                             const kit::IndexPath&) {
  if (&cv != templateCollectionView_.get()) return kit::Size{120, 90};
  if (templatesOnPad()) return kit::Size{162, 286};
  if (CurrentDeviceCheck::getDeviceName() == "iPhoneXMax") return kit::Size{120, 212};
  return kit::Size{100, 177};
}

std::optional<double> QKDrawingsViewController::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
    kit::CollectionView&, kit::CollectionViewLayout&, int64_t) {
  return CurrentDeviceCheck::getDeviceName() == "iPhoneXMax" && !templatesOnPad() ? 15.0 : 10.0;
}

void QKDrawingsViewController::collectionViewDidSelectItemAtIndexPath(kit::CollectionView& cv,
                                                                      const kit::IndexPath& indexPath) {
  // The view's own selection is dropped at once; the chosen group is remembered in selectedPage_,
  // which the strip's cells are compared with when they are drawn.
  cv.deselectItemAtIndexPath(indexPath, false);
  if (&cv == templateCollectionView_.get()) {
    triggerActiveGroupWithIndex(indexPath.item);
  } else {
    selectGroup(indexPath.item);
  }
}

// ---------------------------------------------------------------------------------------------
// Choosing a group

void QKDrawingsViewController::selectGroup(int64_t group) {
  // Choosing the current group again does nothing, so the grid keeps its scroll position.
  if (group < 0 || group >= groupCount_ || group == selectedPage_) return;
  selectedPage_ = group;
  collectionView_->scrollToItemAtIndexPath({0, selectedPage_}, kit::CollectionViewScrollPositionCenteredHorizontally,
                                           true);
  updatePickerTitle();
  // Redraws the strip so that the old group loses its mark and the new one gains it; showGroup is
  // told which item equals selectedPage_.
  collectionView_->reloadData();
  refreshTopTemplatepoint();
}

bool QKDrawingsViewController::gestureRecognizerShouldBegin(kit::GestureRecognizer& g) {
  // A group changes with a sideways swipe; scrolling the grid up and down is left alone.
  auto pan = dynamic_cast<kit::PanGestureRecognizer*>(&g);
  if (!pan) return true;
  const kit::Point t = pan->translationInView(darkView_.get());
  // The comparison is strict, so a diagonal or zero movement does not begin a pan: (-30, 10)
  // begins, (10, 10) does not.
  return std::fabs(t.x) > std::fabs(t.y);
}

void QKDrawingsViewController::moveCollectionViewAction(kit::PanGestureRecognizer& pan) {
  if (!darkView_ || darkView_->isHidden()) return;
  const double x = pan.locationInView(darkView_.get()).x;
  switch (pan.state()) {
    case kit::GestureRecognizerState::Began:
      originalFrame_ = x;
      panMovedGroup_ = false;
      break;
    case kit::GestureRecognizerState::Changed: {
      if (panMovedGroup_) break;
      // Positive when the finger has moved left, which leads to the next group; moving right leads
      // to the previous one. From 200 to 180 gives d = 20 and one step forward. At either end of
      // the strip the index stays put.
      const double d = originalFrame_ - x;
      if (d == 0) break;
      if (d < 0 && selectedPage_ > 0) --selectedPage_;
      if (d > 0 && selectedPage_ < groupCount_ - 1) ++selectedPage_;
      // One swipe moves one group.
      panMovedGroup_ = true;
      // Ends the gesture as soon as the step is made instead of waiting for the finger to lift.
      // Only selectedPage_ has changed so far; the strip, title and grid are brought up to date in
      // the Ended case.
      pan.setState(kit::GestureRecognizerState::Ended);
      break;
    }
    case kit::GestureRecognizerState::Ended:
      collectionView_->scrollToItemAtIndexPath({0, selectedPage_}, kit::CollectionViewScrollPositionCenteredHorizontally,
                                               true);
      updatePickerTitle();
      collectionView_->reloadData();
      refreshTopTemplatepoint();
      break;
    default:
      break;
  }
}

void QKDrawingsViewController::updatePickerTitle() {
  // The range check protects the title and count lookups. The count has to be in place before the
  // grid reloads below, because the reload asks for it.
  if (selectedPage_ >= 0 && selectedPage_ < kGroupCount) {
    previewViewLabel_->setText(groupPanelTitle(selectedPage_));
    templateCount_ = groupTemplateCount(selectedPage_);
  }
  activeGroupNumber_ = selectedPage_;
  templateCollectionView_->reloadData();
}

// ---------------------------------------------------------------------------------------------
// Choosing a template

void QKDrawingsViewController::triggerActiveGroupWithIndex(int64_t templateIndex) {
  // One cell of one group stands for an empty project and skips the import; all other cells go
  // through the import controller with video allowed.
  if (activeGroupNumber_ == kBlankTemplateGroup && templateIndex == kBlankTemplateIndex) {
    showBlankProjectPicker();
    return;
  }
  templateActionShowVideo(templateIndex, true);
}

void QKDrawingsViewController::templateActionShowVideo(int64_t templateIndex, bool showVideo) {
  projectModeName_ = "Template";
  templateNumber_ = templateIndex;
  auto importer = importController();
  // The controller is shared, so the delegate is set again before each import; otherwise the
  // result could go to whoever used it last.
  importer->setDelegate(kit::Ref<ImportControllerDelegate>(selfGallery()));
  importer->showImportForTemplateWithShowVideo(showVideo);
}

// The template opens as designed; what a picked picture or video should become in it is
// not decided yet, so it is only noted.
void QKDrawingsViewController::setUpPickedTemplateImage(const kit::Ref<kit::Image>& image) {
  // A null image is only left out of the log; the template is opened either way.
  if (image) kit::log("Template picture picked: " + std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()));
  openTemplateProject();
}

void QKDrawingsViewController::setUpPickedTemplateVideoWithImage(const std::string& videoPath, const kit::Ref<kit::Image>&) {
  kit::log("Template video picked: " + videoPath);
  openTemplateProject();
}

void QKDrawingsViewController::openTemplateProject() {
  PremadeProjectControll installer;
  auto installed = installer.copyPremadeLogoToDirectoryWithLogoName("Template");
  // Cleared whether or not the install succeeded, so pictures left from an earlier import cannot
  // be handed to the editor with this template.
  pickedImages_.clear();
  if (!installed) {
    kit::log("Template not installed: " + installed.error());
    kit::StatusOverlay::setMinimumDismissTimeInterval(2);
    kit::StatusOverlay::showErrorWithStatus("The template could not be installed.\n" + installed.error());
    setupBGAnimation();
    return;
  }
  templateProject_ = true;
  // The new id, the size and the template flag are all stored before the segue is scheduled. A
  // failed install returns above and leaves these members untouched.
  newId_ = *installed;
  projectHeightValue_ = kNewProjectHeight;
  projectWidthValue_ = kNewProjectWidth;
  kit::performAfterDelay<QKDrawingsViewController>(selfGallery(), 1.0,
                                                   [](QKDrawingsViewController& s) { s.performEditorSegue(0); });
}

// ---------------------------------------------------------------------------------------------
// Blank project

void QKDrawingsViewController::tapOnButton() {
  if (auto picture = pictureOfPage(0)) picture->setAlpha(0.8);
}

void QKDrawingsViewController::tapOnButtonCancel() {
  if (auto picture = pictureOfPage(0)) picture->setAlpha(1);
}

void QKDrawingsViewController::startNewProject() {
  tapOnButtonCancel();
  // Checked after the picture has been restored, so the tile does not stay dimmed when another
  // page is current.
  if (carousel_->currentItemIndex() != 0) return;
  kit::StatusOverlay::dismiss();
  refreshTopTemplatepoint();
  showBlankProjectPicker();
}

void QKDrawingsViewController::showBlankProjectPicker() {
  projectModeName_ = "BlankProject";
  pickedImages_.clear();
  QKProjectStore::runUnlessWriting([] { cleanTempDirectory(); });
  projectWidthValue_ = kNewProjectWidth;
  projectHeightValue_ = kNewProjectHeight;
  performEditorSegue(0);
  // The panel is closed a second after the editor is requested, so it does not vanish from the
  // gallery first. When the add button led here, the panel is already hidden and closing it again
  // has no visible effect.
  kit::performAfterDelay<QKDrawingsViewController>(selfGallery(), 1.0,
                                                   [](QKDrawingsViewController& s) { s.closeProjectSizePicker(); });
}

void QKDrawingsViewController::showTemplatesPanel() {
  if (carousel_->currentItemIndex() != 0) return;
  // Unhidden before the fade, since a hidden view would not show the alpha change. The fade starts
  // from 0 because closeProjectSizePicker leaves the alpha there.
  darkView_->setHidden(false);
  view()->bringSubviewToFront(darkView_);
  kit::View::animate(0.25, [this] { darkView_->setAlpha(1); });
  // The settings icon and button are made transparent while the panel is up; either may be null.
  // closeProjectSizePicker brings them back, so the panel should be closed through it.
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(carousel_->settingsIcon()), kit::Ref<kit::View>(carousel_->settingsButton())}) {
    if (v) v->setAlpha(0);
  }
  refreshTopTemplatepoint();
}

bool QKDrawingsViewController::keyPressed(const kit::KeyEvent& key) {
  if (key.key == kit::KeyCode::Escape && key.down && darkView_ && !darkView_->isHidden()) {
    closeProjectSizePicker();
    return true;
  }
  // Left and Right turn the pages as a swipe does, while nothing covers them.
  if ((key.key == kit::KeyCode::Left || key.key == kit::KeyCode::Right) && carousel_ &&
      (!darkView_ || darkView_->isHidden()) && kit::AlertDialog::visibleDialogs().empty()) {
    // Both press and release are consumed, but only the press turns a page, so one keystroke moves
    // one page.
    if (key.down) carousel_->turnPage(key.key == kit::KeyCode::Right ? 1 : -1);
    return true;
  }
  return kit::ViewController::keyPressed(key);
}

void QKDrawingsViewController::closeProjectSizePicker() {
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(carousel_->settingsIcon()), kit::Ref<kit::View>(carousel_->settingsButton())}) {
    if (v) v->setAlpha(1);
  }
  darkView_->setAlpha(0);
  darkView_->setHidden(true);
}

// ---------------------------------------------------------------------------------------------
// Import modes

void QKDrawingsViewController::showPhotoChoices() {
  if (carousel_->currentItemIndex() != 0) return;
  // Keeps a second tap from stacking another dialog on one that is still showing; photoChoices_ is
  // kept for this check.
  if (photoChoices_ && photoChoices_->isShowing()) return;
  auto dialog = kit::AlertDialog::create();
  photoChoices_ = dialog;
  dialog->setShowCircularIcon(false);
  dialog->setShowAnimationType(kit::AlertDialogShowAnimation::SlideInToCenter);
  dialog->setHideAnimationType(kit::AlertDialogHideAnimation::SlideOutFromCenter);
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  // Builds a button action from a member function. It holds the gallery weakly, so an open dialog
  // does not keep it alive.
  auto action = [weak](void (QKDrawingsViewController::*fn)()) {
    return [weak, fn] {
      if (auto self = weak.lock()) ((*self).*fn)();
    };
  };
  dialog->addButton(kPhotoChoicePhoto, action(&QKDrawingsViewController::customPhotoAction));
  dialog->addButton(kPhotoChoiceLiveText, action(&QKDrawingsViewController::liveTxtPhotoAction));
  dialog->addButton(kPhotoChoiceLiveBackground, action(&QKDrawingsViewController::liveBGPhotoAction));
  dialog->addButton(kPhotoChoiceLibrary, action(&QKDrawingsViewController::showPhotoPrompt));
  dialog->showCustom(nullptr, kit::Color::fromRGB24(0x0C72BE), "Start from a photo",
                     "The picture you pick is the new project's first layer.", "Cancel");
}

// This action and the next two run the same import and differ only in the mode name, which is set
// before the importer is shown.
void QKDrawingsViewController::liveTxtPhotoAction() {
  projectModeName_ = "LiveTxt";
  importController()->setDelegate(kit::Ref<ImportControllerDelegate>(selfGallery()));
  importController()->showImport();
}

void QKDrawingsViewController::liveBGPhotoAction() {
  projectModeName_ = "LiveBG";
  importController()->setDelegate(kit::Ref<ImportControllerDelegate>(selfGallery()));
  importController()->showImport();
}

void QKDrawingsViewController::customPhotoAction() {
  projectModeName_ = "CustomPhoto";
  importController()->setDelegate(kit::Ref<ImportControllerDelegate>(selfGallery()));
  importController()->showImport();
}

void QKDrawingsViewController::multiIMGPhotoAction() {
  projectModeName_ = "MultipleIMG";
  importController()->setDelegate(kit::Ref<ImportControllerDelegate>(selfGallery()));
  importController()->showMultipleImportWithNumberOfSelection(10);
}

void QKDrawingsViewController::showPhotoPrompt() {
  if (templatesOnPad() && !kit::ImagePickerController::isSourceTypeAvailable(kit::ImagePickerControllerSourceType::PhotoLibrary)) {
    return;
  }
  auto picker = kit::ImagePickerController::create();
  picker->setDelegate(kit::Ref<kit::ImagePickerControllerDelegate>(selfGallery()));
  picker->setSourceType(kit::ImagePickerControllerSourceType::PhotoLibrary);
  picker->setModalPresentationStyle(kit::ModalPresentationStyle::FullScreen);
  presentViewController(picker, true);
}

void QKDrawingsViewController::imagePickerControllerDidFinishPickingMediaWithInfo(kit::ImagePickerController& picker,
                                                                                  const kit::ImagePickerInfo& info) {
  kit::StatusOverlay::dismiss();
  auto image = info.image(kit::ImagePickerControllerOriginalImage);
  // The editor comes once the picker has gone (one screen is presented at a time).
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  // The closure holds the image itself, so it outlives the picker. With no image an empty list is
  // passed, and the editor still opens, without a starting picture.
  picker.dismissViewControllerAnimated(true, [weak, image] {
    if (auto self = weak.lock())
      self->openImportProject(image ? std::vector<kit::Ref<kit::Image>>{image} : std::vector<kit::Ref<kit::Image>>{});
  });
}

void QKDrawingsViewController::imagePickerControllerDidCancel(kit::ImagePickerController& picker) {
  picker.dismissViewControllerAnimated(false);
}

void QKDrawingsViewController::setUpPickedImage(const kit::Ref<kit::Image>& image) {
  openImportProject(image ? std::vector<kit::Ref<kit::Image>>{image} : std::vector<kit::Ref<kit::Image>>{});
}

void QKDrawingsViewController::setUpMultiplePickedImage(const std::vector<kit::Ref<kit::Image>>& images) {
  openImportProject(images);
}

void QKDrawingsViewController::openImportProject(std::vector<kit::Ref<kit::Image>> images) {
  projectHeightValue_ = kNewProjectHeight;
  projectWidthValue_ = kNewProjectWidth;
  // Stored before the segue, so the pictures are in place when handOverPickedImages collects them.
  // This also replaces any left from an earlier import.
  pickedImages_ = std::move(images);
  performEditorSegue(0);
}

void QKDrawingsViewController::handOverPickedImages(QKDrawingViewController& editor) {
  editor.setStartingPictures(std::move(pickedImages_));
  // A moved-from vector has no guaranteed content, so it is emptied explicitly; the next project
  // then cannot inherit these pictures.
  pickedImages_.clear();
}

// ---------------------------------------------------------------------------------------------
// Custom size

std::string QKDrawingsViewController::clampedSizeFieldText(const std::string& text) {
  // The unsigned cast turns a negative number into a huge one, so "-5" becomes "4800" just as
  // "5000" does. The length test comes first, so "00012" is capped too. Empty text or letters read
  // as 0 and are returned unchanged.
  if (text.size() > 4 || uint64_t(integerValue(text)) >= 4800) return "4800";
  return text;
}

void QKDrawingsViewController::widthTextFieldDidChangeForProject(const std::string& text) {
  widthFieldText_ = clampedSizeFieldText(text);
  // The typed width is compared with customPreviewSize_ as the height, so the preview shows this
  // one dimension against a fixed side; the height field works the other way round.
  changeFrameFromCustomAnimationViewHeight(double(integerValue(widthFieldText_)), double(customPreviewSize_));
}

void QKDrawingsViewController::heighTextFieldDidChangeForProject(const std::string& text) {
  heightFieldText_ = clampedSizeFieldText(text);
  changeFrameFromCustomAnimationViewHeight(double(customPreviewSize_), double(integerValue(heightFieldText_)));
}

void QKDrawingsViewController::changeFrameFromCustomAnimationViewHeight(double width, double height) {
  // An empty or zero field falls back to the default size, so the preview keeps a usable shape
  // while the user is still typing.
  const double w = width > 0 ? width : double(defaultProjectSize_);
  const double h = height > 0 ? height : double(defaultProjectSize_);
  const double side = double(customPreviewSize_);
  // The longer side takes the full preview size and the other follows the ratio. With a side of
  // 200, 1200 x 600 gives 200 x 100 and 600 x 1200 gives 100 x 200.
  const kit::Size size = w >= h ? kit::Size{side, side * h / w} : kit::Size{side * w / h, side};
  const kit::Point c = view()->center();
  const kit::Point target{c.x, templatesOnPad() ? c.y / 3 : c.y * 0.25};
  auto preview = customPreviewImageView_;
  kit::View::animate(0.6, [preview, size, target] {
    preview->setBounds(kit::Rect({0, 0}, size));
    preview->setCenter(target);
  });
}

void QKDrawingsViewController::createProjectWithNewSize() {
  kit::log("New Size");
  auto preview = customPreviewImageView_;
  kit::Weak<QKDrawingsViewController> weak = selfGallery();
  kit::View::animate(
      0.3,
      [preview] {
        // With its centre one full height above the top, the preview is entirely off screen: at a
        // height of 200 its lower edge ends at -100.
        preview->setCenter({preview->center().x, -preview->bounds().height()});
        preview->setAlpha(0);
      },
      [weak](bool) {
        // The segue waits for the animation's completion. The flag passed in is ignored, so the
        // editor opens even if the animation was cut short.
        if (auto self = weak.lock()) self->performEditorSegue(0);
      });
}

kit::Point QKDrawingsViewController::setMinusXValues(const kit::Ref<kit::View>& v) {
  const double w = view()->bounds().width();
  // Moves only a view whose centre is inside the width: at a width of 400 it goes to -200 when the
  // root view is centred at 200. A view already off to one side stays there.
  if (v->center().x > 0 && v->center().x < w) v->setCenter({-view()->center().x, v->center().y});
  return v->center();
}

kit::Point QKDrawingsViewController::setRightXValues(const kit::Ref<kit::View>& v) {
  // Sets an absolute position, 600 for a width of 400 centred at 200, so repeated calls give the
  // same result.
  v->setCenter({view()->center().x + view()->bounds().width(), v->center().y});
  return v->center();
}

kit::Point QKDrawingsViewController::setOutsideDownYValues(const kit::Ref<kit::View>& v) {
  // Unlike the two sideways helpers, this adds to the current position, so each call moves the
  // view down by another full height.
  v->setCenter({v->center().x, v->center().y + view()->bounds().height()});
  return v->center();
}

}  // namespace quillmark
