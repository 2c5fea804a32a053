// One bottom panel at a time, the colour panel and the design picker, designs and photos added
// as layers without taking any layer's content, and the canvas and workspace colours.
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "LayersTestFixture.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/panels/QKBrushSettingsViewController.h"
#include "Quillmark/panels/TavikSampleColorPickerViewController.h"
#include "kit/components/StatusOverlay.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/media/ImagePickerController.h"
#include "kit/media/MediaPickerCamera.h"
#include "kit/media/MediaPickerLibrary.h"
#include "kit/media/PhotoLibrary.h"
#include "kit/ui/ScrollView.h"

namespace layers_test {
namespace {

using quillmark::QKBrushSettingsViewController;
using quillmark::TavikSampleColorPickerViewController;

class DesignsTest : public EditorFixture {
 protected:
  // The export menu asks for photo access when it first opens; these tests do not.
  void SetUp() override {
    EditorFixture::SetUp();
    kit::PhotoLibrary::setAuthorizationStatus(kit::PhotoAuthorizationStatus::Authorized);
  }
  void TearDown() override {
    kit::DispatchQueue::global().waitIdle();
    EditorFixture::TearDown();
  }
  kit::Ref<kit::View> tagged(int tag) {
    auto v = editor_->view()->viewWithTag(tag);
    return v == editor_->view() ? nullptr : v;
  }
  // The design named `name` chosen in the picker of `tab` ("Wallpaper" or "Brand").
  void choose(const std::string& tab, const std::string& name) {
    editor_->setActiveTabName(tab);
    kit::UserDefaults::standard().setString("DESIGN_PATTERN_IMAGE_NAME", name);
    auto picker = std::make_shared<QKBrushSettingsViewController>();
    editor_->viewControllerWasDismissed1(*picker, true);
    backend_->advance(0.6);
  }
  kit::Ref<QKDrawingLayer> front() { return editor_->layers().front(); }
};

// The panels' buttons: a second press closes the panel; a press while another panel is open
// closes that one and opens its own 0.25 s later.
TEST_F(DesignsTest, OnePanelAtATime) {
  editor_->showWallpapers(nullptr);
  backend_->advance(0.3);
  ASSERT_TRUE(tagged(QKDrawingViewController::kDesignPickerViewTag));
  EXPECT_FALSE(kit::StatusOverlay::isVisible()) << "the picker took the spinner away";
  EXPECT_EQ(editor_->activeTabName(), "Wallpaper");
  EXPECT_TRUE(editor_->isChildViewShowing());
  editor_->showWallpapers(nullptr);
  backend_->advance(0.3);
  EXPECT_FALSE(tagged(QKDrawingViewController::kDesignPickerViewTag));
  EXPECT_EQ(editor_->activeTabName(), "");
  EXPECT_FALSE(editor_->isChildViewShowing());

  // Export menu open, then the brand designs: the menu closes first.
  editor_->showSaveMenu(editor_);
  backend_->advance(0.3);
  ASSERT_EQ(editor_->activeTabName(), "Save");
  editor_->showbrandDesigns(nullptr);
  backend_->advance(0.1);
  EXPECT_FALSE(tagged(QKDrawingViewController::kDesignPickerViewTag)) << "not before the retry";
  backend_->advance(0.3);
  ASSERT_TRUE(tagged(QKDrawingViewController::kDesignPickerViewTag));
  EXPECT_EQ(editor_->activeTabName(), "Brand");
  EXPECT_EQ(editor_->menuName(), "Brand");

  // The colour panel from there: the picker goes, the panel (tag 85) comes as a child screen.
  editor_->toolSettingsAction();
  backend_->advance(0.6);
  EXPECT_FALSE(tagged(QKDrawingViewController::kDesignPickerViewTag));
  auto panel = tagged(QKDrawingViewController::kColorPanelViewTag);
  ASSERT_TRUE(panel);
  ASSERT_EQ(editor_->childViewControllers().size(), 1u);
  auto colors = std::dynamic_pointer_cast<TavikSampleColorPickerViewController>(editor_->childViewControllers()[0]);
  ASSERT_TRUE(colors);
  EXPECT_FALSE(colors->changeToolColor());
  EXPECT_TRUE(editor_->userDidChangeBackgroundColor());
  editor_->toolSettingsAction();
  backend_->advance(0.3);
  EXPECT_FALSE(tagged(QKDrawingViewController::kColorPanelViewTag));
  EXPECT_TRUE(editor_->childViewControllers().empty());
  // The shape menu's colour entry opens it for the drawing colour.
  editor_->shapeMenuChose(12);
  backend_->advance(0.6);
  ASSERT_EQ(editor_->childViewControllers().size(), 1u);
  colors = std::dynamic_pointer_cast<TavikSampleColorPickerViewController>(editor_->childViewControllers()[0]);
  ASSERT_TRUE(colors && colors->changeToolColor());
  editor_->closeAllViews();
  backend_->advance(0.3);
  EXPECT_TRUE(editor_->childViewControllers().empty());
}

// A design goes into an empty front layer; a layer with a picture, a drawing or a sticker keeps
// its content and the design gets a new front layer. Each choice is an edit.
TEST_F(DesignsTest, ADesignNeverTakesALayersContent) {
  parkAll();
  auto empty = editor_->layers().front();
  editor_->setDidUserMakeChanges(false);
  choose("Wallpaper", "wp_1");
  EXPECT_EQ(editor_->layers().size(), 1u) << "the empty layer took it";
  EXPECT_EQ(empty->layerName(), "Wallpaper");
  ASSERT_TRUE(empty->imageView()->image());
  EXPECT_TRUE(editor_->didUserMakeChanges());

  // A picture, a text layer, an empty layer behind another: each keeps its place and content.
  auto picture = empty->imageView()->image();
  choose("Brand", "brandDesign1");
  ASSERT_EQ(editor_->layers().size(), 2u);
  EXPECT_EQ(empty->imageView()->image(), picture);
  EXPECT_EQ(front()->layerName(), "Brand");
  editor_->addNewLayer();
  auto text = front();
  text->setLayerName("Text");
  choose("Brand", "brandDesign2");
  EXPECT_EQ(editor_->layers().size(), 4u);
  EXPECT_FALSE(text->imageView()->image());
  EXPECT_EQ(text->layerName(), "Text");
  // An empty layer that is not in front: the picture still goes in front, over the others.
  editor_->addNewLayer();
  auto emptyBehind = front();
  editor_->addNewLayer();
  front()->imageView()->setImage(solidImage({10, 10}, kit::Color::red()));
  editor_->setActiveLayerIndex(1);
  choose("Brand", "brandDesign3");
  EXPECT_EQ(editor_->activeLayerIndex(), 0u);
  ASSERT_TRUE(front()->imageView()->image());
  EXPECT_GT(front()->imageView()->image()->pixelWidth(), 10);
  EXPECT_EQ(editor_->layers()[1]->imageView()->image()->pixelWidth(), 10) << "the red picture is kept";
  EXPECT_EQ(editor_->layers()[2], emptyBehind);
  EXPECT_FALSE(emptyBehind->imageView()->image());
}

// Sizes: a brand design ends 1/1.35 of the container wide, centred; a wallpaper covers the
// container. A missing design adds nothing. Undo parks the new layer.
TEST_F(DesignsTest, DesignSizesAndMissingDesigns) {
  parkAll();
  const kit::Size container = editor_->layerContainerView()->bounds().size;
  choose("Brand", "brandDesign5");
  kit::Rect f = front()->imageView()->frame();
  EXPECT_NEAR(f.width(), container.width / 1.35, 1e-6);
  EXPECT_NEAR(front()->imageView()->center().x, container.width / 2, 1e-6);
  EXPECT_NEAR(front()->imageView()->center().y, container.height / 2, 1e-6);
  choose("Wallpaper", "wp_2");
  f = front()->imageView()->frame();
  EXPECT_GE(f.width(), container.width) << "no hairline of the canvas beside it";
  EXPECT_GE(f.height(), container.height);
  editor_->undoNew();
  EXPECT_EQ(front()->imageView()->center(), kit::Point(4400, 4400));

  const size_t count = editor_->layers().size();
  editor_->setDidUserMakeChanges(false);
  choose("Brand", "noSuchDesign");
  choose("Wallpaper", "");
  EXPECT_EQ(editor_->layers().size(), count);
  EXPECT_FALSE(editor_->didUserMakeChanges());
}

// A 2000 x 1000 photo on the 1080 x 1920 poster: fitted into the canvas at the screen's
// density, cut back to its own pixels and shown as high as the canvas's shorter side.
TEST_F(DesignsTest, PhotoIsFittedAndAddedAsALayer) {
  parkAll();
  const auto wide = solidImage({2000, 1000}, kit::Color::blue());
  auto scaled = QKDrawingViewController::imageByScalingProportionallyToSizeWithSize(wide, {3240, 5760});
  ASSERT_TRUE(scaled);
  EXPECT_EQ(QKDrawingViewController::cropRectForImage(scaled), kit::Rect(0, 2070, 3239, 1619));
  struct Case {
    kit::Size image, box;
    kit::Rect drawn;
  };
  for (const Case c : {Case{{100, 50}, {100, 50}, {0, 0, 100, 50}}, Case{{100, 100}, {200, 100}, {50, 0, 100, 100}},
                       Case{{100, 100}, {100, 200}, {0, 50, 100, 100}}}) {
    auto out = QKDrawingViewController::imageByScalingProportionallyToSizeWithSize(solidImage(c.image, kit::Color::blue()),
                                                                                   c.box);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), c.box);
    EXPECT_EQ(QKDrawingViewController::cropRectForImage(out),
              kit::Rect(c.drawn.x(), c.drawn.y(), c.drawn.width() - 1, c.drawn.height() - 1));
  }

  editor_->setDidUserMakeChanges(false);
  editor_->addPhoto(solidImage({2000, 1000}, kit::Color::blue()));
  auto photo = front()->imageView();
  ASSERT_TRUE(photo->image());
  EXPECT_NEAR(photo->frame().height(), 1080, 1e-6);
  EXPECT_NEAR(photo->frame().width(), 2160, 1e-6);
  // It keeps the pixels it brought: not enlarged to the screen's density, none cut off.
  EXPECT_EQ(photo->image()->pixelWidth(), 2000);
  EXPECT_EQ(photo->image()->pixelHeight(), 1000);
  EXPECT_EQ(photo->center(), editor_->viewCenterPoint());
  EXPECT_TRUE(editor_->didUserMakeChanges());
  EXPECT_FALSE(editor_->resizingBorderView()->isHidden()) << "shown selected";
  EXPECT_EQ(editor_->resizingBorderView()->frame(), photo->frame());
  // The next photo gets a layer of its own.
  editor_->addPhoto(solidImage({600, 600}, kit::Color::green()));
  EXPECT_EQ(editor_->layers()[1]->imageView(), photo);
  EXPECT_NE(front()->imageView(), photo);
  backend_->runDue();
  editor_->undoNew();
  EXPECT_EQ(front()->imageView()->center(), kit::Point(4400, 4400));
}

// Several starting pictures share the canvas as a grid: every one whole on the canvas, none over
// another, each as large as its cell allows; one picture has the whole canvas.
TEST_F(DesignsTest, CollageCellsShowEveryPictureWholeAndApart) {
  const kit::Size canvas{1080, 1920};
  const kit::Size wide{4000, 3000}, tall{3000, 4000}, square{1000, 1000};
  struct Case {
    std::vector<kit::Size> pictures;
    size_t columns;
  } cases[] = {
      {{wide}, 1},
      {{wide, tall}, 1},
      {{square, square, square}, 1},
      {{square, square, square, square}, 2},
      {{tall, tall, tall, tall, tall}, 2},
      {std::vector<kit::Size>(10, wide), 2},
      {{wide, tall, square, wide, tall, square, wide}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pictures.size());
    const auto cells = QKDrawingViewController::collageCells(canvas, c.pictures);
    ASSERT_EQ(cells.size(), c.pictures.size());
    std::set<double> lefts;
    for (size_t i = 0; i < cells.size(); ++i) {
      EXPECT_TRUE(kit::Rect({0, 0}, canvas).contains(cells[i]));
      for (size_t j = 0; j < i; ++j) EXPECT_TRUE(cells[i].intersection(cells[j]).isEmpty()) << i << " " << j;
      if (i + 1 < cells.size() || cells.size() % c.columns == 0) lefts.insert(std::round(cells[i].x()));
      // Reading order: a later picture is further right on its row, or lower.
      if (i > 0) {
        EXPECT_TRUE(cells[i].y() > cells[i - 1].y() || cells[i].x() > cells[i - 1].x());
      }
    }
    EXPECT_EQ(lefts.size(), c.columns);
  }
  EXPECT_EQ(QKDrawingViewController::collageCells(canvas, {wide}).front(), kit::Rect({0, 0}, canvas));
}

// The import choice, then a photo picked from the library's grid: it comes in as a layer.
// The camera source, on a machine without one, says so and its Cancel adds nothing.
TEST_F(DesignsTest, PhotoImportFromTheLibraryAndNoCamera) {
  const auto folder = home_ / "Pictures";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(solidImage({600, 300}, kit::Color::rgba(0.1, 0.8, 0.2))->writePNG((folder / "field.png").string()));
  kit::MediaPickerLibrary::setSearchFolders({folder.string()});
  kit::MediaPickerCamera::setDevicesForTesting(std::vector<kit::MediaPickerCameraDevice>{});
  parkAll();
  addImageLayer(kit::Rect(100, 100, 50, 50));  // the photo gets a layer of its own
  const size_t before = editor_->layers().size();
  auto tapView = [&](const kit::Ref<kit::View>& v) {
    backend_->window()->layoutIfNeeded();
    const kit::Rect f = v->convertRectToView(v->bounds(), nullptr);
    backend_->tap({f.midX(), f.midY()});
  };
  // Runs the picker's reading and the main loop until `done`.
  auto settle = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      kit::DispatchQueue::global().waitIdle();
      backend_->step();
    }
    return done();
  };

  tapView(editor_->importSoloButton());
  EXPECT_EQ(editor_->importView()->alpha(), 1);
  EXPECT_EQ(editor_->importViewClose()->alpha(), 0.65);
  tapView(editor_->photoLibraryButton());
  EXPECT_EQ(editor_->importView()->alpha(), 0);
  auto picker = std::dynamic_pointer_cast<kit::ImagePickerController>(editor_->presentedViewController());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->sourceType(), kit::ImagePickerControllerSourceType::PhotoLibrary);
  backend_->run(0.6);  // slid in
  auto grid = picker->gridViewController();
  ASSERT_TRUE(settle([&] { return grid->isLoaded() && !grid->isBusy(); }));
  auto item = grid->frameOfItemInWindow(0);
  ASSERT_TRUE(item);
  backend_->tap({item->midX(), item->midY()});
  ASSERT_TRUE(settle([&] { return editor_->layers().size() == before + 1; }));
  EXPECT_FALSE(editor_->presentedViewController());
  auto photo = front()->imageView();
  ASSERT_TRUE(photo->image());
  EXPECT_NEAR(photo->frame().height(), 1080, 1e-6) << "as high as the canvas's shorter side";
  EXPECT_NEAR(photo->frame().width(), 2160, 5);
  EXPECT_TRUE(editor_->didUserMakeChanges());

  tapView(editor_->importSoloButton());
  tapView(editor_->cameraButton());
  auto camera = std::dynamic_pointer_cast<kit::ImagePickerController>(editor_->presentedViewController());
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->sourceType(), kit::ImagePickerControllerSourceType::Camera);
  ASSERT_TRUE(settle([&] { return camera->gridViewController()->isLoaded(); }));
  EXPECT_EQ(camera->gridViewController()->messageLabel()->text(), "No Camera");
  tapView(camera->gridViewController()->cancelButton());
  backend_->run(0.5);
  EXPECT_FALSE(editor_->presentedViewController());
  EXPECT_EQ(editor_->layers().size(), before + 1);

  kit::MediaPickerLibrary::setSearchFolders({});
  kit::MediaPickerCamera::setDevicesForTesting(std::nullopt);
}

// The canvas shows the project's background colour, as flat.png does; the default colour
// comes back with setTransparentBackground.
TEST_F(DesignsTest, TheCanvasShowsTheProjectBackgroundColour) {
  parkAll();
  addImageLayer(kit::Rect(100, 100, 200, 200), kit::Color::blue());
  editor_->setSelectedPrimaryColor(kit::Color::rgba(1, 0.5, 0));
  const auto shown = backend_->pixelAt(toWindow({800, 1500}));
  EXPECT_EQ(shown, (kit::RGBA8{255, 128, 0, 255}));
  ASSERT_TRUE(editor_->saveCurrentDrawing());
  auto flat = kit::Image::contentsOfFile(editor_->drawingsDirectory() + "/" + editor_->drawingID() + "/flat.png");
  ASSERT_TRUE(flat.ok());
  EXPECT_EQ((*flat)->colorAt(800, 1500), shown) << "the editor and flat.png agree";
  EXPECT_EQ((*flat)->colorAt(150, 150), (kit::RGBA8{0, 0, 255, 255}));

  // The colour panel's Default button, beside its map.
  editor_->toolSettingsAction();
  backend_->advance(0.6);
  auto defaultButton = editor_->defaultColorButton();
  ASSERT_TRUE(defaultButton);
  auto panel = tagged(QKDrawingViewController::kColorPanelViewTag);
  ASSERT_TRUE(panel);
  EXPECT_TRUE(defaultButton->isDescendantOfView(panel.get()));
  EXPECT_TRUE(editor_->userDidChangeBackgroundColor());
  backend_->tap(defaultButton->convertRectToView(defaultButton->bounds(), nullptr).center());
  EXPECT_FALSE(editor_->userDidChangeBackgroundColor());
  EXPECT_EQ(backend_->pixelAt(toWindow({800, 1500})), (kit::RGBA8{0xFA, 0xFA, 0xFA, 255}));
  // The map shows the colour the canvas has now.
  auto colors = std::dynamic_pointer_cast<TavikSampleColorPickerViewController>(editor_->childViewControllers().at(0));
  ASSERT_TRUE(colors);
  EXPECT_EQ(colors->colorPickerView()->color().rgb24(), 0xFAFAFAu);
  // The drawing colour has no default to go back to.
  editor_->closeAllViews();
  backend_->advance(0.6);
  editor_->showColorPicker(true);
  backend_->advance(0.6);
  ASSERT_TRUE(tagged(QKDrawingViewController::kColorPanelViewTag));
  EXPECT_FALSE(editor_->defaultColorButton());
}

// Whichever panel a close finds open, no panel title stays behind.
TEST_F(DesignsTest, ClosingAnyPanelClearsItsTitle) {
  for (bool fast : {false, true}) {
    for (const char* tab : {"Layers", "Wallpaper", "Brand"}) {
      SCOPED_TRACE(std::string(tab) + (fast ? " fast" : ""));
      editor_->showSaveMenu(editor_);
      backend_->advance(0.6);
      ASSERT_EQ(editor_->activeTabTitle(), "Save Options");
      // Another panel's bookkeeping over the menu's title.
      editor_->setActiveTabName(tab);
      if (fast) editor_->closeAllViewsFast();
      else editor_->closeAllViews();
      backend_->advance(0.6);
      EXPECT_EQ(editor_->activeTabTitle(), "");
      EXPECT_EQ(editor_->activeTabName(), "");
      // The menu itself closed too.
      editor_->setActiveTabName("Save");
      editor_->closeAllViewsFast();
      backend_->advance(0.6);
    }
  }
}

// A picker that reports no choice, or a choice whose design is missing, still has the
// selection set up again, as after a choice, and adds nothing.
TEST_F(DesignsTest, APickerClosedWithoutADesignSetsTheSelectionUpAgain) {
  struct Case {
    const char* name;
    bool chosen;
    std::string design;
  };
  for (const Case& c : {Case{"no choice", false, ""}, Case{"missing design", true, "noSuchDesign"}}) {
    parkAll();
    addImageLayer(kit::Rect(100, 100, 300, 300), kit::Color::blue());
    editor_->setActiveLayerIndex(0);
    editor_->hideResizeBorder();
    editor_->setDidUserMakeChanges(false);
    ASSERT_TRUE(editor_->resizingBorderView()->isHidden()) << c.name;
    const size_t layers = editor_->layers().size();
    editor_->setActiveTabName("Brand");
    kit::UserDefaults::standard().setString("DESIGN_PATTERN_IMAGE_NAME", c.design);
    auto picker = std::make_shared<QKBrushSettingsViewController>();
    editor_->viewControllerWasDismissed1(*picker, c.chosen);
    backend_->advance(0.6);
    EXPECT_FALSE(editor_->resizingBorderView()->isHidden()) << c.name << ": the active layer is selected";
    EXPECT_FALSE(editor_->drawingView()->isUserInteractionEnabled()) << c.name << ": the canvas moves the layer now";
    EXPECT_EQ(editor_->layers().size(), layers) << c.name;
    EXPECT_FALSE(editor_->didUserMakeChanges()) << c.name;
  }
}

// The "View Color" dialog: nothing while the export menu is closed; with it open, each colour
// goes to the workspace and to "projectBackgroundColor".
TEST_F(DesignsTest, ViewColorDialogSetsTheWorkspace) {
  editor_->projectBackgroundColorPopUpChanger();
  EXPECT_TRUE(kit::AlertDialog::visibleDialogs().empty());
  editor_->showSaveMenu(editor_);
  backend_->advance(0.3);
  editor_->projectBackgroundColorPopUpChanger();
  ASSERT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u);
  auto dialog = kit::AlertDialog::visibleDialogs()[0];
  EXPECT_EQ(dialog->title(), "View Color");
  EXPECT_EQ(dialog->subtitle(), "Chose Project Background Color");
  EXPECT_EQ(dialog->buttonTitles(),
            (std::vector<std::string>{"White", "Light Gray", "Dark Gray", "Gray", "Black", "Cancel"}));
  backend_->advance(0.6);
  EXPECT_EQ(editor_->activeTabName(), "") << "the export menu closed";
  EXPECT_NEAR(editor_->projectScrollView()->zoomScale(), editor_->minimumZoomScale() * 1.5, 1e-9);
  EXPECT_EQ(editor_->projectScrollView()->maximumZoomScale(), 0);
  ASSERT_TRUE(dialog->pressButton("Light Gray"));
  backend_->runDue();
  EXPECT_EQ(editor_->view()->backgroundColor(), kit::Color::lightGray());
  kit::UserDefaults::resetStandard();
  const auto data = kit::UserDefaults::standard().dataForKey("projectBackgroundColor");
  auto stored = kit::ColorCoding::colorFromArchivedData(data);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, kit::Color::lightGray());
}

}  // namespace
}  // namespace layers_test
