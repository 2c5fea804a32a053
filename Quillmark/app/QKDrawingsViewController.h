#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillmark/app/ImportController.h"
#include "Quillmark/app/Rondello.h"
#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"
#include "kit/foundation/FileManager.h"
#include "kit/graphics/Color.h"
#include "kit/media/ImagePickerController.h"
#include "kit/services/PrintInteractionController.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ViewController.h"

namespace kit {
class AlertDialog;
class Button;
class CollectionView;
class ImageView;
class Label;
class PanGestureRecognizer;
class SnapAPI;
}  // namespace kit

namespace quillmark {

class LottieReusableAnimationView;

// The projects gallery, the application's first screen: the saved projects as the pages of
// the carousel over the moving background (page 0 the new-project tile), share and delete on
// every project page, the templates panel with its group strip and template grid, and the
// ways of starting a new project (blank, template, import). It opens the editor on a saved or
// new project, answers the editor's project values, takes its reports, cleans up the
// application's own leftovers in the background and shows the review prompt when asked.
class QKDrawingsViewController : public kit::ViewController,
                                 public QKDrawingViewControllerDelegate,
                                 public RondelloDataSource,
                                 public RondelloDelegate,
                                 public ImportControllerDelegate,
                                 public kit::CollectionViewDataSource,
                                 public kit::CollectionViewDelegateFlowLayout,
                                 public kit::GestureRecognizerDelegate,
                                 public kit::ImagePickerControllerDelegate,
                                 public kit::PrintInteractionControllerDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "QKDrawingsViewController";
  // The size of every new project, in pixels.
  static constexpr uint64_t kNewProjectWidth = 1080;
  static constexpr uint64_t kNewProjectHeight = 1920;
  // The tag of a page's picture view.
  static constexpr int kPictureTag = 2;
  // Shown when a listed project's layer list cannot be read.
  static constexpr const char* kCannotOpenTitle = "This project could not be opened";
  static constexpr const char* kCannotOpenMessage = "Its list of layers cannot be read. The project is left as it is.";
  // The group table of the templates panel.
  static constexpr int64_t kGroupCount = 5;
  static const char* groupStripLabel(int64_t group);
  static const char* groupPanelTitle(int64_t group);
  static int64_t groupTemplateCount(int64_t group);
  // Template 10 of group 0 stands for the blank project.
  static constexpr int64_t kBlankTemplateGroup = 0;
  static constexpr int64_t kBlankTemplateIndex = 10;

  QKDrawingsViewController();
  ~QKDrawingsViewController() override;
  kit::Ref<QKDrawingsViewController> selfGallery() {
    return std::static_pointer_cast<QKDrawingsViewController>(shared_from_this());
  }

  // ---- life cycle ----
  // The scene's outlets, as the storyboard lays them out (+Scene.cpp).
  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // Covered (the editor, the settings), the moving background stops: nothing decodes or draws
  // for a picture no one sees. It plays on when the gallery shows again.
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void prepareForSegue(kit::StoryboardSegue& segue, const std::any& sender) override;
  // Escape closes the templates panel, as its close button does.
  bool keyPressed(const kit::KeyEvent& key) override;
  bool shouldAutorotateToInterfaceOrientation(int orientation) const;

  // ---- sent by the application delegate and the import controller ----
  // Two seconds later asks the review prompt to appear, then resets "rateValueCounter".
  virtual void displayReviewControllerX();
  // Takes the picker's snapshot away; brings an open templates panel to the front.
  void setupBGAnimation() override;
  // While the picker goes away: the spinner and the picker's last picture over the screen.
  void createScreenshot() override;
  void removeScreenshot();

  // ---- the projects ----
  // Full paths of the project folders, newest first.
  const std::vector<std::string>& drawings() const { return drawings_; }
  static std::string drawingsDirectory();
  // The file's modification date (seconds since the epoch), if it has one.
  static std::optional<double> modDateForFileAtPath(const std::string& path);
  // Lists the project folders (through the project store: interrupted saves are settled
  // first), newest first, and reloads the carousel.
  void populateDrawings();
  // "ShowDrawingInNavSegue" when the user default "NAVIGATE_TO_DRAW" is set, else
  // "ShowDrawingModalSegue".
  static bool useNavigationController();
  static std::string editorSegueIdentifier();
  // Removes the editor: dismissed when presented, else popped; never animated.
  void dismissDrawing();
  void setUpLoadingHud();

  // The size a project opens at: its "flat.png", else the canvas its layers cover, else a
  // new project's size. Nothing when its layer list cannot be read.
  struct ProjectOpening {
    uint64_t width = kNewProjectWidth;
    uint64_t height = kNewProjectHeight;
  };
  static std::optional<ProjectOpening> inspectProject(const std::string& folder);

  // ---- clean-up of the application's own leftovers ----
  // Queued on the background queue; returns at once. Removes the layer-thumbnail folder,
  // the staging folders of interrupted writes, the working copies in Documents and the
  // temporary directory's entries. It never removes a project (anything else in "drawings"
  // stays) and does nothing while a project is being written.
  void cleanupOrphanedDrawings();
  // The clean-up's work, on the calling thread. Returns false when it stopped because a
  // project was being written.
  static bool cleanupOrphanedDrawingsNow();
  static void cleanTempDirectory();
  // The Documents working copies ("VoiceOver.aif", "video.mov") of the project last open:
  // removed before a project opens and when the editor leaves, so that none reaches
  // another project's save.
  static void removeWorkingCopies();

  // ---- sharing (+Sharing.cpp) ----
  using ShareCompletion = std::function<void(bool success, const std::optional<kit::Error>& error)>;
  int64_t currentIndexEmoji() const { return currentIndexEmoji_; }
  void setCurrentIndexEmoji(int64_t i) { currentIndexEmoji_ = i; }
  // The carousel's share button: the project's picture in the share sheet.
  void shareTapped();
  // The export menu of the project at `currentIndexEmoji` ("Export to:"): the story composers,
  // Snapchat, Twitter, the share sheet and printing.
  void showVideoExportMenu();
  void shareInstagramImageStory(const kit::Bytes& imageData);
  void shareFBImageStory(const kit::Bytes& imageData);
  void shareInstagramVideoStory(const kit::Bytes& videoData);
  void shareFBVideoStory(const kit::Bytes& videoData);
  void shareSnapchatImageStoryWithCompletionImage(ShareCompletion completion, const kit::Ref<kit::Image>& image);
  void shareSnapchatVideoStoryWithCompletionUrl(ShareCompletion completion, const std::string& url);
  void saveVideoToPhotoAlbum(const std::string& url);
  // The photo library's report after a picture was written (the share sheet's Save to
  // Pictures): "Image saved to Photo Library", or why not.
  void imageDidFinishSavingWithErrorContextInfo(const kit::Ref<kit::Image>& image, const std::optional<kit::Error>& error,
                                                void* contextInfo);
  // The share sheet for `image`; a completed action shows "Image Exported".
  void shareDrawingWithActivityView(const kit::Ref<kit::Image>& image);
  // The picture in `exportTempImage`, passed once through JPEG at full quality.
  kit::Ref<kit::Image> jpegImagForBubbleShare();
  static kit::Ref<kit::Image> imageWithImageScaledToSizeIsAspectRation(const kit::Ref<kit::Image>& image, kit::Size size,
                                                                      bool keepAspect);
  // Prints the picture in `exportTempImage` through the desktop's print system.
  void saveMenuActionAirprint();
  kit::Ref<kit::ViewController> printInteractionControllerParentViewController(kit::PrintInteractionController&) override;
  // A project's picture as the gallery shares it: read within the gallery's picture budget.
  kit::Ref<kit::Image> sharePictureOfProject(const std::string& folder) const;
  // The most pixels a shared picture is read with: the screen at no more than two pixels a
  // point, and never less than a new project's picture.
  static int64_t sharePixelBudget();
  // Pixels per point of the pictures the gallery reads (the screen's, at most two).
  static double picturePixelsPerPoint();
  kit::Color getUIColorObjectFromHexStringAlpha(const std::string& hexStr, double alpha) const;
  static uint32_t intFromHexString(const std::string& hexStr);
  uint64_t customWidth() const { return customWidth_; }
  void setCustomWidth(uint64_t v) { customWidth_ = v; }
  uint64_t customHeight() const { return customHeight_; }
  void setCustomHeight(uint64_t v) { customHeight_ = v; }

  // ---- QKDrawingViewControllerDelegate ----
  void viewControllerDidSaveDrawing(QKDrawingViewController& editor) override;
  void viewControllerDidCancelDrawing(QKDrawingViewController& editor) override;
  void viewControllerDidDeleteDrawing(QKDrawingViewController& editor) override;
  uint64_t projectWidthValue() const override { return projectWidthValue_; }
  void setProjectWidthValue(uint64_t v) override { projectWidthValue_ = v; }
  uint64_t projectHeightValue() const override { return projectHeightValue_; }
  void setProjectHeightValue(uint64_t v) override { projectHeightValue_ = v; }
  std::string projectModeName() const override { return projectModeName_; }
  void setProjectModeName(const std::string& v) override { projectModeName_ = v; }
  int64_t templateNumber() const override { return templateNumber_; }
  void setTemplateNumber(int64_t v) override { templateNumber_ = v; }
  // A second listener of the editor's reports (nothing in the application sets it).
  void setDelegate(const kit::Weak<QKDrawingViewControllerDelegate>& d) { delegate_ = d; }
  kit::Ref<QKDrawingViewControllerDelegate> delegate() const { return delegate_.lock(); }

  // ---- the carousel's data source and delegate ----
  int64_t numberOfItemsInCarousel(Rondello& carousel) override;
  kit::Ref<kit::View> carouselViewForItemAtIndexReusingView(Rondello& carousel, int64_t index,
                                                            kit::Ref<kit::View> view) override;
  void carouselDidSelectItemAtIndex(Rondello& carousel, int64_t index) override;
  void carouselCurrentItemIndexDidChange(Rondello& carousel) override;
  void carouselSetUpShare(Rondello& carousel, int64_t index) override;
  void carouselSetUpExport(Rondello& carousel, int64_t index) override;
  bool carouselViewControllerDidDeleteDrawing(Rondello& carousel, int64_t index) override;

  // ---- the new-project side (+Templates.cpp) ----
  void tapOnButton();
  void tapOnButtonCancel();
  void startNewProject();
  void showBlankProjectPicker();
  void closeProjectSizePicker();
  // Opens the templates panel (its button on the tile page).
  void showTemplatesPanel();
  void moveCollectionViewAction(kit::PanGestureRecognizer& pan);
  void updatePickerTitle();
  void setTemplateWidthPoint();
  void refreshTopTemplatepoint();
  void triggerActiveGroupWithIndex(int64_t templateIndex);
  void templateActionShowVideo(int64_t templateIndex, bool showVideo);
  void selectGroup(int64_t group);
  // The tile's Photo button: the ways of starting from one photo (the media picker as is, live
  // text, live background, the platform's photo picker).
  static constexpr const char* kPhotoChoicePhoto = "Photo";
  static constexpr const char* kPhotoChoiceLiveText = "Live Text";
  static constexpr const char* kPhotoChoiceLiveBackground = "Live Background";
  static constexpr const char* kPhotoChoiceLibrary = "Photo Library";
  void showPhotoChoices();
  kit::Ref<kit::AlertDialog> photoChoices() const { return photoChoices_; }
  void liveTxtPhotoAction();
  void liveBGPhotoAction();
  void customPhotoAction();
  void multiIMGPhotoAction();
  // The platform's photo picker: one photo from the library for a new project.
  void showPhotoPrompt();
  void imagePickerControllerDidFinishPickingMediaWithInfo(kit::ImagePickerController& picker,
                                                          const kit::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(kit::ImagePickerController& picker) override;
  // The import controller's reports.
  void setUpPickedImage(const kit::Ref<kit::Image>& image) override;
  void setUpPickedTemplateImage(const kit::Ref<kit::Image>& image) override;
  void setUpPickedTemplateVideoWithImage(const std::string& videoPath, const kit::Ref<kit::Image>& image) override;
  void setUpMultiplePickedImage(const std::vector<kit::Ref<kit::Image>>& images) override;
  // The gallery's import controller (a new one each time the view loads).
  static kit::Ref<ImportController> importController();
  // A picked template picture or video: installs the premade project and opens it.
  void openTemplateProject();
  // A picked photo or photos: a new project of the mode set before the import.
  void openImportProject(std::vector<kit::Ref<kit::Image>> images);
  // The custom size entry.
  void widthTextFieldDidChangeForProject(const std::string& text);
  void heighTextFieldDidChangeForProject(const std::string& text);
  static std::string clampedSizeFieldText(const std::string& text);
  void changeFrameFromCustomAnimationViewHeight(double width, double height);
  void createProjectWithNewSize();
  kit::Point setMinusXValues(const kit::Ref<kit::View>& v);
  kit::Point setRightXValues(const kit::Ref<kit::View>& v);
  kit::Point setOutsideDownYValues(const kit::Ref<kit::View>& v);

  int64_t groupCount() const { return groupCount_; }
  int64_t templateCount() const { return templateCount_; }
  int64_t selectedPage() const { return selectedPage_; }
  int64_t activeGroupNumber() const { return activeGroupNumber_; }
  bool templateProject() const { return templateProject_; }
  const std::string& newId() const { return newId_; }
  // The pictures picked for the project that opens next (the editor takes them over).
  const std::vector<kit::Ref<kit::Image>>& pickedImages() const { return pickedImages_; }

  // collection views: the group strip and the template grid
  int64_t numberOfSectionsInCollectionView(kit::CollectionView&) override { return 1; }
  int64_t collectionViewNumberOfItemsInSection(kit::CollectionView& cv, int64_t section) override;
  kit::Ref<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView& cv,
                                                                        const kit::IndexPath& indexPath) override;
  std::optional<kit::Size> collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView& cv,
                                                                      kit::CollectionViewLayout& layout,
                                                                      const kit::IndexPath& indexPath) override;
  std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(kit::CollectionView& cv,
                                                                               kit::CollectionViewLayout& layout,
                                                                               int64_t section) override;
  void collectionViewDidSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& indexPath) override;
  // The panel's pans start only sideways, alongside the grid's and the strip's own scrolling.
  bool gestureRecognizerShouldBegin(kit::GestureRecognizer& g) override;
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(kit::GestureRecognizer&,
                                                                          kit::GestureRecognizer&) override {
    return true;
  }

  // ---- outlets ----
  kit::Ref<Rondello> carousel() const { return carousel_; }
  kit::Ref<kit::Button> addButton() const { return addButton_; }
  kit::Ref<kit::ImageView> screenshotView() const { return screenshotView_; }
  kit::Ref<kit::View> darkView() const { return darkView_; }
  kit::Ref<kit::View> darkViewClose() const { return darkViewClose_; }
  kit::Ref<kit::Label> previewViewLabel() const { return previewViewLabel_; }
  kit::Ref<kit::CollectionView> collectionView() const { return collectionView_; }
  kit::Ref<kit::CollectionView> templateCollectionView() const { return templateCollectionView_; }
  kit::Ref<kit::ImageView> exportTempImage() const { return exportTempImage_; }
  kit::Ref<kit::ImageView> customPreviewImageView() const { return customPreviewImageView_; }
  kit::Ref<LottieReusableAnimationView> backgroundView() const { return backgroundView_; }
  // The tile page's buttons for templates and imports.
  kit::Ref<kit::View> newProjectOptions() const { return newProjectOptions_; }
  kit::Ref<kit::Button> templatesButton() const { return templatesButton_; }
  kit::Ref<kit::Button> photoButton() const { return photoButton_; }
  kit::Ref<kit::Button> collageButton() const { return collageButton_; }
  // The picture view of a loaded page (tag 2).
  kit::Ref<kit::ImageView> pictureOfPage(int64_t index) const;
  // The frame of a page's picture on this device, and of a project page's dark outline.
  kit::Rect pictureFrame() const;
  kit::Rect outlineFrame();

 private:
  // The background was paused because the gallery went out of sight.
  bool videoPausedWhileCovered_ = false;
  // +Scene.cpp
  void buildCarouselScene(const kit::Rect& bounds);
  void buildTemplatesPanel(const kit::Rect& bounds);
  void buildNewProjectOptions(const kit::Rect& bounds);
  // +Templates.cpp
  void layOutTemplatesPanel();
  void wireNewProjectActions();

  void initializeCarouselViewAtIndex(const kit::Ref<kit::ImageView>& page, int64_t index);
  void populateCarouselViewForIndex(const kit::Ref<kit::ImageView>& page, int64_t index);
  void loadThumbnail(const kit::Ref<kit::ImageView>& picture, const std::string& folder);
  kit::Ref<kit::Image> roundedThumbnail(const kit::Ref<kit::Image>& image);
  void forwardReport(void (QKDrawingViewControllerDelegate::*report)(QKDrawingViewController&),
                     QKDrawingViewController& editor);
  void performEditorSegue(uint64_t sender);
  void showCannotOpen();
  void handOverPickedImages(QKDrawingViewController& editor);

  // The rounded copies of the pictures the image loader gave, while it keeps them.
  struct Rounded {
    kit::Weak<kit::Image> source;
    kit::Ref<kit::Image> rounded;
  };
  std::map<const kit::Image*, Rounded> rounded_;
  std::vector<std::string> drawings_;
  uint64_t projectWidthValue_ = kNewProjectWidth;
  uint64_t projectHeightValue_ = kNewProjectHeight;
  std::string projectModeName_;
  int64_t templateNumber_ = 0;
  bool templateProject_ = false;
  std::string newId_;
  int64_t currentIndexEmoji_ = 0;
  kit::Weak<QKDrawingViewControllerDelegate> delegate_;
  kit::Ref<kit::SnapAPI> snapAPI_;
  std::vector<kit::Ref<kit::Image>> pickedImages_;
  // A saved project is opening (the spinner shows for a second first, while the project is
  // looked at off the main thread; the editor opens once both are done).
  bool opening_ = false;
  struct PendingOpening {
    int64_t index = 0;
    bool waited = false, inspected = false;
    std::optional<ProjectOpening> opening;
  };
  std::shared_ptr<PendingOpening> pendingOpening_;
  void finishOpening(const std::shared_ptr<PendingOpening>& pending);
  std::optional<kit::Rect> outlineFrame_;

  // Templates panel state.
  int64_t groupCount_ = 5;
  int64_t templateCount_ = 8;
  int64_t selectedPage_ = 0;
  int64_t activeGroupNumber_ = 0;
  double originalFrame_ = 0;
  int64_t defaultProjectSize_ = 480;
  uint64_t customWidth_ = 0;
  uint64_t customHeight_ = 0;
  int64_t customPreviewSize_ = 0;
  std::string widthFieldText_;
  std::string heightFieldText_;
  bool panMovedGroup_ = false;

  // Outlets.
  kit::Ref<Rondello> carousel_;
  kit::Ref<kit::Button> addButton_;
  kit::Ref<kit::ImageView> screenshotView_;
  kit::Ref<kit::View> darkView_;
  kit::Ref<kit::View> darkViewClose_;
  kit::Ref<kit::Label> previewViewLabel_;
  kit::Ref<kit::CollectionView> collectionView_;
  kit::Ref<kit::CollectionView> templateCollectionView_;
  kit::Ref<kit::ImageView> exportTempImage_;
  kit::Ref<kit::ImageView> customPreviewImageView_;
  kit::Ref<kit::ImageView> blueprintView_;
  kit::Ref<LottieReusableAnimationView> backgroundView_;
  kit::Ref<kit::View> newProjectOptions_;
  kit::Ref<kit::Button> templatesButton_;
  kit::Ref<kit::Button> photoButton_;
  kit::Ref<kit::Button> collageButton_;
  kit::Ref<kit::View> stripShadow_;
  kit::Ref<kit::AlertDialog> photoChoices_;
  kit::Ref<kit::View> labelBacking_;
};

}  // namespace quillmark
