// The editor with its real panels: the layers strip opened and closed by the Layers button and
// driven by touches, and the colour strips and progress bar placed by the layout.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "LayersTestFixture.h"
#include "Quillmark/panels/CapsuleProgressBar.h"
#include "Quillmark/panels/QKImageLoader.h"
#include "Quillmark/panels/QKLayersViewController.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "kit/components/PopOutMenu.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "kit/ui/WindowFrame.h"

namespace layers_test {
namespace {

using quillmark::QKLayersViewController;

class LayersStripWiringTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    parkAll();
    // Front first: blue, green, red.
    red_ = addImageLayer(kit::Rect(100, 100, 300, 300), kit::Color::red());
    green_ = addImageLayer(kit::Rect(400, 600, 300, 300), kit::Color::green());
    blue_ = addImageLayer(kit::Rect(600, 1200, 300, 300), kit::Color::blue());
  }
  void pressLayersButton() {
    auto b = editor_->layersButton();
    backend_->tap(b->convertPointToView(b->bounds().center(), nullptr));
  }
  // Lets thumbnails be written and read, and the strip settle.
  void settle(double seconds = 1) {
    backend_->advance(seconds);
    kit::DispatchQueue::global().waitIdle();
    backend_->runDue();
    backend_->window()->layoutTree();
  }
  kit::Ref<QKLayersViewController> strip() { return editor_->layersViewController(); }
  kit::Ref<kit::CollectionViewCell> cell(int64_t section) {
    backend_->window()->layoutTree();
    return strip()->collectionView()->cellForItemAtIndexPath({section, 0});
  }
  kit::Point onScreen(int64_t section, kit::Point inCell) { return cell(section)->convertPointToView(inCell, nullptr); }

  kit::Ref<QKDrawingLayer> red_, green_, blue_;
};

TEST_F(LayersStripWiringTest, TheLayersButtonOpensTheStripAboveTheBottomBarAndClosesIt) {
  pressLayersButton();
  settle();
  auto s = strip();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(editor_->isLayerViewShowing());
  EXPECT_EQ(s->view()->superview(), editor_->view());
  const kit::Rect screen = kit::Screen::main().bounds();
  // Right above the round buttons of the bottom bar.
  const double top =
      std::floor(std::min(editor_->roundMenu()->frame().minY(), editor_->importSoloButton()->frame().minY())) - 100;
  EXPECT_EQ(s->view()->frame(), kit::Rect(0, top, screen.width(), 100));
  EXPECT_LE(s->view()->frame().maxY(), editor_->importSoloButton()->frame().minY());
  // The parked layer of the load has no thumbnail; the three pictures have theirs, read back.
  EXPECT_EQ(s->collectionView()->numberOfSections(), 3);
  for (int64_t k = 0; k < 3; ++k) EXPECT_NE(s->thumbnailImageForSection(k), nullptr) << k;
  EXPECT_EQ(cell(0)->tag(), 0);  // blue, the front layer
  EXPECT_EQ(cell(2)->tag(), 2);  // red; the parked layer of the load is last in the list
  // The ring is on the active layer (the front one).
  EXPECT_EQ(s->selectedPickerItemIndexPath(), (kit::IndexPath{0, 0}));

  kit::Weak<kit::ViewController> weak = s;
  s.reset();
  pressLayersButton();
  settle();
  EXPECT_FALSE(editor_->isLayerViewShowing());
  EXPECT_EQ(editor_->layersViewController(), nullptr);
  EXPECT_TRUE(weak.expired());
  // And once more: the retry through the closing of the panels opens it again.
  pressLayersButton();
  settle();
  EXPECT_NE(strip(), nullptr);
}

TEST_F(LayersStripWiringTest, SelectHideAndReorderByTouch) {
  pressLayersButton();
  settle();
  // Select the red layer (third thumbnail).
  backend_->tap(onScreen(2, {40, 30}));
  EXPECT_EQ(editor_->activeLayer(), red_);
  EXPECT_FALSE(editor_->resizingBorderView()->isHidden());
  settle(0.1);
  EXPECT_EQ(cell(2)->layer().borderWidth(), 2);

  // Hide the green one with its eye: the view and the saved flag.
  auto eye = cell(1)->subviews()[2];
  backend_->tap(eye->convertPointToView(eye->bounds().center(), nullptr));
  EXPECT_TRUE(green_->imageView()->isHidden());
  settle();
  auto icon = std::static_pointer_cast<kit::ImageView>(cell(1)->subviews()[1]);
  EXPECT_EQ(icon->image()->pixels().bytes, kit::imageNamed("eyeHidden", "png")->pixels().bytes);

  // Long press on the red thumbnail and drag it to the front.
  const kit::Point from = onScreen(2, {40, 40}), to = onScreen(0, {30, 40});
  backend_->touchDown(1, from);
  backend_->advance(0.6);
  for (int i = 1; i <= 10; ++i) {
    backend_->advance(0.02);
    backend_->touchMove(1, {from.x + (to.x - from.x) * i / 10, from.y});
  }
  backend_->touchUp(1, to);
  ASSERT_EQ(editor_->layers().size(), 4u);
  EXPECT_EQ(editor_->layers()[0], red_);
  EXPECT_EQ(editor_->layers()[1], blue_);
  EXPECT_EQ(editor_->layers()[2], green_);
  EXPECT_EQ(editor_->activeLayer(), red_);
  // The strip refreshes a moment later with the ring on the moved layer, now first.
  settle();
  EXPECT_EQ(strip()->selectedPickerItemIndexPath(), (kit::IndexPath{0, 0}));
  EXPECT_EQ(cell(0)->layer().borderWidth(), 2);
  EXPECT_EQ(cell(0)->tag(), 0);
}

TEST_F(LayersStripWiringTest, OnlyBothCoordinatesAtTheParkingPointParkALayer) {
  // Moved far right on the same line as the parking point, but not parked.
  green_->imageView()->setCenter({4400, 300});
  pressLayersButton();
  settle();
  EXPECT_EQ(strip()->collectionView()->numberOfSections(), 3);
  EXPECT_TRUE(std::filesystem::exists(QKDrawingViewController::layerPreviewPath(green_->layerID())));
  EXPECT_NE(strip()->thumbnailImageForSection(1), nullptr);
  // Parked: gone from the strip, and no thumbnail is written for it.
  pressLayersButton();
  settle();
  green_->imageView()->setCenter({4400, 4400});
  pressLayersButton();
  settle();
  EXPECT_EQ(strip()->collectionView()->numberOfSections(), 2);
  EXPECT_FALSE(std::filesystem::exists(QKDrawingViewController::layerPreviewPath(green_->layerID())));
}

TEST_F(LayersStripWiringTest, AnOpenStripDoesNotKeepTheEditorAlive) {
  pressLayersButton();
  settle();
  ASSERT_NE(strip(), nullptr);
  kit::Weak<QKDrawingViewController> weak = editor_;
  backend_->setRootViewController(nullptr);
  editor_.reset();
  settle(3);
  EXPECT_TRUE(weak.expired());
}

TEST_F(LayersStripWiringTest, TheLayoutPlacesTheColourStripsAndTheProgressBar) {
  auto text = editor_->pickerView(), tools = editor_->pickerViewToolsMenu();
  ASSERT_NE(text, nullptr);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(text->superview(), editor_->textBlackOverview());
  // While no sticker is edited the text tool keeps its strip off the left edge, at its size.
  EXPECT_EQ(text->frame().size, editor_->colorStrips().text.size);
  EXPECT_EQ(text->frame().y(), editor_->colorStrips().text.y());
  EXPECT_LE(text->frame().maxX(), 0);
  EXPECT_EQ(tools->frame(), editor_->colorStrips().toolsMenu);
  EXPECT_TRUE(text->isHidden());
  EXPECT_TRUE(tools->isHidden());
  EXPECT_EQ(text->selectedIndex(), (kit::IndexPath{0, 0}));
  EXPECT_EQ(tools->selectedIndex(), (kit::IndexPath{0, 111}));  // the tools' first colour
  EXPECT_EQ(tools->cellSpacing(), 0);
  EXPECT_EQ(tools->selectionColor(), kit::Color::darkGray());
  auto bar = editor_->progressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->superview(), editor_->topTabView());
  EXPECT_EQ(bar->frame(), editor_->progressBarFrame());
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->outlineWidth(), 0);
  EXPECT_EQ(bar->progressColor(), kit::Color::darkGray());
}

// The window's frames while the strip slides in and its thumbnails arrive (read in the
// background, some while the strip is still below the screen's edge): every frame drawn only
// where things changed must end as a frame drawn whole, thumbnails in it.
TEST_F(LayersStripWiringTest, FramesDrawnWhereThingsChangedShowTheThumbnailsAsTheyArrive) {
  auto window = backend_->window();
  const kit::Size points = window->bounds().size;
  // The thumbnails arrive at one frame or another of the slide.
  for (int arrival : {0, 2, 5, 9, 14, 40}) {
    SCOPED_TRACE(arrival);
    kit::WindowFrame frame;
    ASSERT_TRUE(frame.reset(int(points.width), int(points.height), points));
    frame.draw(*window);
    pressLayersButton();
    for (int i = 0; i < 60; ++i) {
      backend_->advance(1.0 / 60);
      if (i == arrival) {
        kit::DispatchQueue::global().waitIdle();
        backend_->runDue();
      }
      frame.draw(*window);
    }
    settle();
    frame.draw(*window);
    ASSERT_NE(strip(), nullptr);
    kit::WindowFrame whole;
    ASSERT_TRUE(whole.reset(frame.pixelWidth(), frame.pixelHeight(), points));
    ASSERT_TRUE(whole.draw(*window));
    int differing = 0;
    for (int y = 0; y < frame.pixelHeight(); ++y)
      differing += std::memcmp(frame.data() + size_t(y) * size_t(frame.stride()),
                               whole.data() + size_t(y) * size_t(whole.stride()), size_t(frame.pixelWidth()) * 4) != 0;
    EXPECT_EQ(differing, 0) << "rows that differ from a frame drawn whole";
    pressLayersButton();  // closed again
    settle();
    quillmark::QKImageLoader::shared().removeAllImages();
  }
}

}  // namespace
}  // namespace layers_test
