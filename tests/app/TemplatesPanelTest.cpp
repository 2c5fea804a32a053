// The gallery's templates panel and new-project modes: the group strip and template grid, one
// group per swipe, the blank template, a template project installed and opened after the
// picker's report, the grid's geometry per device and the custom size fields.
#include "tests/app/GalleryTestFixture.h"

#include "Quillmark/app/QKTemplateGroupCells.h"
#include "kit/foundation/Bundle.h"
#include "kit/media/ImagePickerController.h"
#include "kit/media/MediaPicker.h"
#include "kit/media/MediaPickerGridViewController.h"
#include "kit/media/MediaPickerLibrary.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace {

using namespace gallerytest;
using quillmark::QKDrawingsViewController;

// Shared gestures and photo-library set-up for the panel tests. The helpers act through taps and
// drags on backend_, as a user would, and then give the app time with settle, so a test can check
// the outcome straight after the call. A failed ASSERT inside a void helper returns from that
// helper only; the test itself carries on.
class TemplatesPanelTest : public GalleryTest {
 protected:
  void openPanel() {
    tapView(gallery_->templatesButton());
    settle(0.5);
    ASSERT_FALSE(gallery_->darkView()->isHidden());
  }
  void tapItem(const kit::Ref<kit::CollectionView>& cv, int64_t item) {
    // A cell is found only while its item is on screen, so a test scrolls the list first when it
    // wants an item further along.
    auto cell = cv->cellForItemAtIndexPath({0, item});
    ASSERT_TRUE(cell) << "item " << item << " is on screen";
    tapView(cell);
    settle(0.5);
  }
  // A picture in the photo library; a larger `age` lists it further down the picker.
  void addPhoto(const std::string& name, kit::Size size, kit::Color colour, int age) {
    const fs::path p = home_ / "Pictures" / name;
    writeBytes(p, solidImage(size, colour)->pngData());
    // Age 0 dates the file 100 seconds back and age 1 dates it 110 seconds back. The ten-second
    // steps give the pictures distinct times, so the picker's order does not depend on how fast
    // the files were written.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(100 + age * 10));
    kit::MediaPickerLibrary::setSearchFolders({(home_ / "Pictures").string()});
  }
  void TearDown() override {
    // The search folders are static state of the library. Left set, they would keep pointing at
    // this test's pictures while the next test runs.
    kit::MediaPickerLibrary::setSearchFolders({});
    GalleryTest::TearDown();
  }
  // The grid of the picker on screen, its pictures listed.
  kit::Ref<kit::MediaPickerGridViewController> listed(kit::Ref<kit::MediaPickerGridViewController> grid) {
    // Polls for at most 200 settles until the grid is loaded and idle. A null grid ends the loop
    // at once and is handed back, and a grid that never becomes idle is returned as it is, so
    // callers assert on what they get.
    for (int i = 0; i < 200 && grid && !(grid->isLoaded() && !grid->isBusy()); ++i) settle();
    return grid;
  }
  kit::Ref<kit::MediaPickerGridViewController> importGrid() {
    auto picker = QKDrawingsViewController::importController()->picker();
    // The import controller may hold a picker that is not on screen; only one with a presenting
    // controller counts. The null result lets a test assert that the picker really came up.
    if (!picker || !picker->presentingViewController()) return nullptr;
    return listed(picker->gridViewController());
  }
  void tapPicture(const kit::Ref<kit::MediaPickerGridViewController>& grid, size_t index) {
    // The tap needs a point in the window, so the item's frame is asked for in window coordinates
    // rather than in those of the grid.
    auto frame = grid->frameOfItemInWindow(index);
    ASSERT_TRUE(frame) << "picture " << index;
    backend_->tap(frame->center());
    settle();
  }
  // The editor on screen, its presentation over (the picker reports once its pictures are read).
  kit::Ref<quillmark::QKDrawingViewController> shownEditor() {
    // Waits up to about 10 seconds, 100 rounds of 0.1. An editor still in its presentation does
    // not count, because the test would then look at it mid-transition.
    for (int i = 0; i < 100; ++i) {
      if (auto e = visibleEditor(); e && !e->isBeingPresented()) return e;
      settle(0.1);
    }
    return nullptr;
  }
  // A sideways swipe over the grid, `dx` points long.
  void swipe(double dx) {
    const kit::Rect f = gallery_->darkView()->frame();
    // Centres the path on the panel so that long swipes stay inside it: with a width of 400, a dx
    // of -120 runs from x 260 to 140, and a dx of 300 from 50 to 350.
    const kit::Point from{f.width() / 2 - dx / 2, f.height() / 2};
    backend_->drag(from, {from.x + dx, from.y}, 12, 0.3);
    settle(0.5);
  }
};

TEST_F(TemplatesPanelTest, GroupsAndTheirTemplates) {
  launch();
  EXPECT_TRUE(gallery_->darkView()->isHidden()) << "closed until the Templates button";
  openPanel();
  EXPECT_EQ(gallery_->carousel()->settingsButton()->alpha(), 0) << "settings stay out of the panel's way";
  auto strip = gallery_->collectionView();
  auto grid = gallery_->templateCollectionView();
  ASSERT_EQ(strip->numberOfItemsInSection(0), 5);
  const char* labels[] = {"Best of All", "Modern", "All Day", "Chilling", "Enjoying Life"};
  for (int64_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    // The cell is requested from the gallery itself, not from the strip's visible cells, so groups
    // beyond the edge of the screen are checked too.
    auto cell = std::dynamic_pointer_cast<quillmark::QKTemplateGroupCell>(
        gallery_->collectionViewCellForItemAtIndexPath(*strip, {0, k}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), labels[k]);
    EXPECT_TRUE(cell->iconView()->image());
    // The transform's a component is the horizontal scale: 1.0 for the selected group 0 and 0.8
    // for the other four.
    EXPECT_EQ(cell->contentHolder()->transform().a, k == 0 ? 1.0 : 0.8) << "the chosen group is full size";
  }
  EXPECT_EQ(gallery_->previewViewLabel()->text(), "Best of All Templates");
  EXPECT_EQ(grid->numberOfItemsInSection(0), 12);
  auto preview = std::dynamic_pointer_cast<quillmark::QKTemplatePreviewCell>(grid->cellForItemAtIndexPath({0, 0}));
  ASSERT_TRUE(preview && preview->previewView()->image());

  // Group 3 may lie outside the visible strip, where tapItem would find no cell. The scroll is not
  // animated, so one settle is enough before the tap.
  strip->scrollToItemAtIndexPath({0, 3}, kit::CollectionViewScrollPositionCenteredHorizontally, false);
  settle();
  tapItem(strip, 3);
  EXPECT_EQ(gallery_->selectedPage(), 3);
  EXPECT_EQ(gallery_->activeGroupNumber(), 3);
  EXPECT_EQ(gallery_->previewViewLabel()->text(), "Chilling Templates");
  EXPECT_EQ(grid->numberOfItemsInSection(0), 8);

  // A swipe moves one group, never past the ends.
  struct Step {
    // Negative moves the finger left, towards higher group numbers.
    double dx;
    int64_t group;
  };
  // Starts from group 3. The first step reaches the last group, 4, and the second stays there; 300
  // points then move back one group to 3, not several, and three short swipes of 60 reach 0, where
  // the final 200 changes nothing.
  for (const Step s : {Step{-120, 4}, Step{-300, 4}, Step{300, 3}, Step{60, 2}, Step{60, 1}, Step{60, 0}, Step{200, 0}}) {
    swipe(s.dx);
    EXPECT_EQ(gallery_->selectedPage(), s.group) << "swipe " << s.dx;
    EXPECT_EQ(gallery_->previewViewLabel()->text(), QKDrawingsViewController::groupPanelTitle(s.group));
  }
  // A vertical drag scrolls the grid and leaves the group alone.
  backend_->drag({200, 400}, {200, 250}, 10, 0.3);
  settle(0.5);
  EXPECT_EQ(gallery_->selectedPage(), 0);

  tapView(gallery_->darkViewClose());
  settle(0.5);
  EXPECT_TRUE(gallery_->darkView()->isHidden());
  EXPECT_EQ(gallery_->carousel()->settingsButton()->alpha(), 1);

  // Escape closes it as its close button does.
  openPanel();
  backend_->pressKey(kit::KeyCode::Escape);
  settle(0.5);
  EXPECT_TRUE(gallery_->darkView()->isHidden());
  EXPECT_EQ(gallery_->carousel()->settingsButton()->alpha(), 1);
}

// The mouse wheel scrolls the templates grid under the pointer, and the row of groups.
TEST_F(TemplatesPanelTest, TheWheelScrollsTheTemplatesAndTheGroups) {
  launch();
  openPanel();
  for (const auto& list : {gallery_->templateCollectionView(), gallery_->collectionView()}) {
    // The scroll check means something only if the content is longer than the view. Adding x and y
    // lets one loop serve both the grid, which scrolls vertically, and the strip, which scrolls
    // sideways.
    ASSERT_GT(list->maximumContentOffset().x + list->maximumContentOffset().y, 0);
    const kit::Point before = list->contentOffset();
    EXPECT_TRUE(backend_->wheel(list->convertPointToView(list->bounds().center(), nullptr), 3));
    settle(1);
    EXPECT_GT(list->contentOffset().x + list->contentOffset().y, before.x + before.y + 50);
  }
}

TEST_F(TemplatesPanelTest, BlankTemplateOpensANewProjectAtOnce) {
  launch();
  openPanel();
  auto grid = gallery_->templateCollectionView();
  // Item 10 of the first group's 12 is the blank template. At three to a row it sits in the fourth
  // row, so it is brought on screen before the tap.
  grid->scrollToItemAtIndexPath({0, 10}, kit::CollectionViewScrollPositionCenteredVertically, false);
  settle();
  tapItem(grid, 10);
  // The editor is expected right after the tap, without a picker in between, while the panel may
  // still be open behind it.
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isNewDrawing());
  EXPECT_EQ(gallery_->projectModeName(), "BlankProject");
  settle(1.2);
  EXPECT_TRUE(gallery_->darkView()->isHidden()) << "the panel closes a second later";
}

// Follows the order of a template start: the tap records mode and number, the picker reports a
// picture, the project is written to disk, and only then does the editor open. The checks between
// the waits pin each stage separately.
TEST_F(TemplatesPanelTest, TemplateProjectInstallsThePremadeAndOpensIt) {
  addPhoto("logo.png", {300, 300}, kit::Color(0, 1, 0, 1), 0);
  launch();
  openPanel();
  tapItem(gallery_->templateCollectionView(), 4);
  EXPECT_EQ(gallery_->projectModeName(), "Template");
  EXPECT_EQ(gallery_->templateNumber(), 4);
  EXPECT_FALSE(visibleEditor()) << "a template waits for the picker";
  auto grid = importGrid();
  ASSERT_TRUE(grid) << "the picker shows";
  tapPicture(grid, 0);
  // The project is held from its installation until the editor opens, and is cleared again by
  // then. The files below must therefore exist while no editor is visible yet.
  ASSERT_TRUE(gallery_->templateProject());
  const std::string id = gallery_->newId();
  EXPECT_TRUE(fs::exists(drawings() / id / "layers.txt"));
  EXPECT_TRUE(fs::exists(drawings() / id / "flat.png"));
  EXPECT_FALSE(visibleEditor());
  settle(1.2);
  auto editor = visibleEditor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->drawingID(), id);
  // The project was already on disk when the editor opened it, so it counts as an existing
  // drawing, unlike the blank template's.
  EXPECT_FALSE(editor->isNewDrawing());
  EXPECT_FALSE(gallery_->templateProject());
  EXPECT_EQ(gallery_->projectWidthValue(), 1080u);
  EXPECT_EQ(gallery_->projectHeightValue(), 1920u);
  // Layers are checked only after a further wait, since the editor can be visible before they have
  // been read.
  settle(3);
  EXPECT_FALSE(editor->layers().empty()) << "the premade project's layers";
}

TEST_F(TemplatesPanelTest, TemplateThatCannotBeInstalledIsReported) {
  addPhoto("logo.png", {300, 300}, kit::Color(0, 1, 0, 1), 0);
  launch();
  // Points the bundle lookup at the test's home folder after the launch, so the gallery itself
  // starts with its normal resources and only the template's installation fails.
  kit::Bundle::main().setSearchPaths({home_.string()});  // no premade projects here
  openPanel();
  tapItem(gallery_->templateCollectionView(), 2);
  auto grid = importGrid();
  ASSERT_TRUE(grid);
  tapPicture(grid, 0);
  settle(0.5);
  // Restored ahead of the fatal assertion below, which would otherwise leave the main bundle
  // redirected for later tests if it failed.
  kit::Bundle::main().reset();
  ASSERT_TRUE(kit::StatusOverlay::isVisible());
  EXPECT_EQ(kit::StatusOverlay::shared()->kind(), kit::StatusOverlayKind::Error);
  // A result of 0 from rfind with position 0 means the status starts with this sentence; further
  // detail may follow it.
  EXPECT_EQ(kit::StatusOverlay::shared()->status().rfind("The template could not be installed.", 0), 0u);
  EXPECT_FALSE(gallery_->templateProject());
  // Longer than the wait after which a successful install shows its editor, so one opened late by
  // mistake would be caught.
  settle(1.5);
  EXPECT_FALSE(visibleEditor());
  // The drawings folder may never have been created, or may exist empty; both mean that nothing
  // was left behind.
  EXPECT_TRUE(!fs::exists(drawings()) || fs::is_empty(drawings())) << "no half project";
}

TEST_F(TemplatesPanelTest, ImportedPhotosBecomeTheNewProjectsLayers) {
  addPhoto("red.png", {300, 600}, kit::Color(1, 0, 0, 1), 0);
  addPhoto("blue.png", {2000, 1000}, kit::Color(0, 0, 1, 1), 1);
  launch();
  gallery_->multiIMGPhotoAction();
  settle();
  EXPECT_EQ(gallery_->projectModeName(), "MultipleIMG");
  auto grid = importGrid();
  ASSERT_TRUE(grid);
  // Red has age 0 and is listed at index 0, blue has age 1 and is at index 1. Tapping blue first
  // shows that the order of picking decides the result, not the order in the library.
  tapPicture(grid, 1);  // the wide blue one first
  tapPicture(grid, 0);
  backend_->tap(grid->doneButton()->convertRectToView(grid->doneButton()->bounds(), nullptr).center());
  auto editor = shownEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isNewDrawing());
  std::vector<kit::Rect> frames;
  for (const auto& layer : editor->layers()) {
    // Layers without a picture are skipped, so frames holds just the imported photos, in layer
    // order.
    if (layer->imageView() && layer->imageView()->image()) frames.push_back(layer->imageView()->frame());
  }
  // A grid over the 1080 x 1920 canvas: each picture whole and in its own place (the wide one
  // above the tall one), keeping its shape; the first picked in front.
  ASSERT_EQ(frames.size(), 2u);
  for (const auto& f : frames) EXPECT_TRUE(kit::Rect(0, 0, 1080, 1920).contains(f)) << kit::stringFromRect(f);
  EXPECT_TRUE(frames[0].intersection(frames[1]).isEmpty());
  EXPECT_LT(frames[0].maxY(), frames[1].minY());
  // The sources are 2000 x 1000 and 300 x 600, so the ratios 2 and 0.5 identify which frame
  // belongs to which photo and show that neither was stretched.
  EXPECT_NEAR(frames[0].width() / frames[0].height(), 2, 1e-6);
  EXPECT_NEAR(frames[1].width() / frames[1].height(), 0.5, 1e-6);
  // Each half of the canvas is 1080 x 960. The wide photo could fill 1080 x 540 and the tall one
  // 480 x 960, so the limits of 1000 and 900 leave room for a small margin.
  EXPECT_GT(frames[0].width(), 1000) << "as large as its half of the canvas allows";
  EXPECT_GT(frames[1].height(), 900);
  EXPECT_TRUE(editor->didUserMakeChanges());
}

TEST_F(TemplatesPanelTest, PhotoPromptOpensAProjectWithThePickedPhoto) {
  addPhoto("beach.png", {300, 600}, kit::Color(1, 0.5, 0, 1), 0);
  launch();
  gallery_->showPhotoPrompt();
  // This path presents the platform's picker on the navigation controller, so it is looked up
  // there and not through importGrid.
  auto picker = kit::cast<kit::ImagePickerController>(nav_->presentedViewController());
  ASSERT_TRUE(picker);
  auto grid = listed(picker->gridViewController());
  tapPicture(grid, 0);
  auto editor = shownEditor();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isNewDrawing());
  bool found = false;
  for (const auto& layer : editor->layers()) {
    // A 300 x 600 photo in a 1080 x 1920 canvas can grow by 3.6 across but only 3.2 down; the
    // smaller factor gives 960 x 1920.
    if (layer->imageView() && layer->imageView()->image()) found = layer->imageView()->bounds().size == kit::Size(960, 1920);
  }
  EXPECT_TRUE(found) << "the photo, fitted into the canvas";
}

// The tile's Photo button offers the ways of starting from one photo; each picks the photo
// in its picker, and the new project starts with it.
TEST_F(TemplatesPanelTest, ThePhotoButtonOffersEachWayOfStartingFromAPhoto) {
  struct Case {
    const char* choice;
    const char* mode;      // the mode the editor is given
    bool platformPicker;   // the platform's photo picker rather than the media picker
  };
  for (const Case c : {Case{QKDrawingsViewController::kPhotoChoicePhoto, "CustomPhoto", false},
                       Case{QKDrawingsViewController::kPhotoChoiceLiveText, "LiveTxt", false},
                       Case{QKDrawingsViewController::kPhotoChoiceLiveBackground, "LiveBG", false},
                       Case{QKDrawingsViewController::kPhotoChoiceLibrary, "", true}}) {
    SCOPED_TRACE(c.choice);
    // Restarts the fixture so that each choice begins with a fresh gallery. The framework's own
    // SetUp and TearDown enclose the loop, which keeps the calls paired. The photo has to be added
    // after this, because TearDown clears the search folders.
    TearDown();
    SetUp();
    addPhoto("beach.png", {300, 600}, kit::Color(1, 0.5, 0, 1), 0);
    launch();
    tapView(gallery_->photoButton());
    settle(0.5);
    auto dialog = gallery_->photoChoices();
    ASSERT_TRUE(dialog && dialog->isShowing());
    EXPECT_EQ(dialog->buttonTitles(), (std::vector<std::string>{"Photo", "Live Text", "Live Background",
                                                                "Photo Library", "Cancel"}));
    auto button = dialog->buttonTitled(c.choice);
    ASSERT_TRUE(button);
    tapView(button);
    settle(0.5);
    kit::Ref<kit::MediaPickerGridViewController> grid;
    // The two kinds of picker are reached differently, but both end in the same grid type, so the
    // rest of the case is shared.
    if (c.platformPicker) {
      auto picker = kit::cast<kit::ImagePickerController>(nav_->presentedViewController());
      ASSERT_TRUE(picker);
      grid = listed(picker->gridViewController());
    } else {
      grid = importGrid();
    }
    ASSERT_TRUE(grid);
    tapPicture(grid, 0);
    auto editor = shownEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isNewDrawing());
    EXPECT_EQ(gallery_->projectModeName(), c.mode);
    bool found = false;
    for (const auto& layer : editor->layers()) {
      if (layer->imageView() && layer->imageView()->image()) found = layer->imageView()->bounds().size == kit::Size(960, 1920);
    }
    EXPECT_TRUE(found) << "the photo, fitted into the canvas";
  }
}

TEST_F(TemplatesPanelTest, GridGeometryByDevice) {
  struct Case {
    const char* device;
    kit::Size cell;
    double sideInset;
  };
  // Inset and cell width belong together: on the 375-point wide iPhone6, 27.5 on each side leaves
  // 320, which is three cells of 100 and 20 points of gaps. Changing one of these numbers means
  // changing the others.
  for (const Case c : {Case{"iPhoneXMax", {120, 212}, 17}, Case{"iPhone6", {100, 177}, 27.5},
                       Case{"iPadProDevice11", {162, 286}, 164}}) {
    SCOPED_TRACE(c.device);
    TearDown();
    SetUp();
    launch(c.device);
    auto grid = gallery_->templateCollectionView();
    EXPECT_EQ(grid->contentInset().left, c.sideInset);
    EXPECT_EQ(grid->contentInset().right, c.sideInset);
    // The grid starts 20 points under the title: its inset leaves out the window's top inset,
    // which the grid adds itself.
    const double top = kit::Screen::main().safeAreaInsets().top;
    const double under = gallery_->previewViewLabel()->frame().maxY() + 20;
    EXPECT_EQ(grid->contentInset().top, under - top);
    EXPECT_EQ(grid->adjustedContentInset().top, under);
    // On the phones without a notch the close control sits in the top corner.
    if (std::string(c.device) == "iPhone6") {
      // The left edge is at 343, so the 30-point control ends at 373, two points from the right
      // edge and two from the top.
      EXPECT_EQ(gallery_->darkViewClose()->frame(), kit::Rect(375 - 32, 2, 30, 30));
    }
    auto layout = grid->layoutAttributesForItemAtIndexPath({0, 2});
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->frame.size, c.cell);
    // Measures from the left edge of item 0 to the right edge of item 2, which is 320 on the
    // iPhone6. Had item 2 wrapped to the next row, the distance would be a single cell's width.
    EXPECT_NEAR(layout->frame.maxX() - grid->layoutAttributesForItemAtIndexPath({0, 0})->frame.x(),
                3 * c.cell.width + 20, 0.5)
        << "three to a row";
  }
}

TEST_F(TemplatesPanelTest, CustomSizeFieldsStayBelowTheLimit) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // 4799 is the largest number here that stays as typed; from 4800 up the text becomes 4800. A
  // negative number also turns into 4800, not 0, while empty text and text with letters in it come
  // back unchanged.
  for (const Case c : {Case{"12345", "4800"}, Case{"4800", "4800"}, Case{"4799", "4799"}, Case{"-5", "4800"},
                       Case{"0", "0"}, Case{"", ""}, Case{"12ab", "12ab"}, Case{"99999", "4800"}}) {
    EXPECT_EQ(QKDrawingsViewController::clampedSizeFieldText(c.text), c.shown) << c.text;
  }
}

}  // namespace
