// Strokes and shapes drawn on the canvas, the brush, the shape menu and its sliders, the
// two-finger scroll, the stepped pinch, the zoom buttons and the canvas at its largest zoom.
#include <cmath>
#include <map>
#include <string>

#include "LayersTestFixture.h"
#include "Quillmark/canvas/OrvelDrawingRegularPolygonTool.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKImageTint.h"
#include "Quillmark/canvas/QKBrushTool.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/panels/QKBrushSettingsViewController.h"
#include "Quillmark/resources/Storyboards.h"
#include "kit/ui/Storyboard.h"
#include "kit/components/PopOutMenu.h"
#include "Quillmark/editor/QKLayerPictureBudget.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/ScrollView.h"

namespace layers_test {
namespace {

constexpr kit::Point kParked{4400, 4400};

class ToolsTest : public EditorFixture {
 protected:
  // A drag across the canvas between two canvas points.
  void stroke(kit::Point from, kit::Point to) {
    backend_->drag(toWindow(from), toWindow(to));
    backend_->advance(0.3);
  }
  size_t layerCount() const { return editor_->layers().size(); }
  kit::Ref<kit::ImageView> front() const { return editor_->layers().front()->imageView(); }
};

// A stroke goes into the empty first layer; a rectangle from the shape menu then gets a new
// front layer of its own, cut to what was drawn; the drawing view is empty after each, and
// undo parks the shape's layer.
TEST_F(ToolsTest, StrokesAndShapesLandInLayersOfTheirOwn) {
  ASSERT_EQ(layerCount(), 1u);
  auto first = editor_->layers().front();
  stroke({200, 300}, {600, 700});
  ASSERT_EQ(layerCount(), 1u) << "the empty layer took the stroke";
  EXPECT_EQ(first->layerName(), "Extra");
  ASSERT_TRUE(first->imageView()->image());
  kit::Rect f = first->imageView()->frame();
  EXPECT_TRUE(f.contains({210, 310}) && f.contains({590, 690})) << f.x() << "," << f.y();
  EXPECT_LT(f.width(), 450);
  EXPECT_TRUE(editor_->drawingView()->pathArray().empty());
  EXPECT_TRUE(editor_->didUserMakeChanges());

  editor_->shapeMenuChose(2);
  EXPECT_EQ(editor_->drawingView()->drawTool(), 3);
  stroke({100, 1000}, {500, 1400});
  ASSERT_EQ(layerCount(), 2u);
  EXPECT_EQ(editor_->activeLayerIndex(), 0u);
  EXPECT_NE(editor_->layers().front(), first);
  EXPECT_TRUE(first->imageView()->image()) << "the stroke's layer keeps its picture";
  f = front()->frame();
  const double w = editor_->drawingView()->lineWidth();
  EXPECT_NEAR(f.x(), 100 - w / 2, 3);
  EXPECT_NEAR(f.maxX(), 500 + w / 2, 3);
  EXPECT_NEAR(f.maxY(), 1400 + w / 2, 3);
  // The window shows it where it was drawn.
  const auto at = backend_->pixelAt(toWindow({100, 1200}));
  EXPECT_LT(at.r + at.g + at.b, 3 * 200);

  editor_->undoNew();
  EXPECT_EQ(front()->center(), kParked);
  EXPECT_NE(first->imageView()->center(), kParked);
}

// A layer selected by a tap and confirmed with OK leaves nothing in the way of the next
// stroke: not its corner handles (a stroke may start where one was), nor the tap itself when
// the canvas was in transform mode (the drawing view put away) as it was tapped.
TEST_F(ToolsTest, AStrokeAfterASelectionIsDrawn) {
  parkAll();
  addImageLayer(kit::Rect(300, 300, 400, 400), kit::Color::blue());
  editor_->updateLayerTapGestures();
  backend_->advance(1.1);
  struct Case {
    bool transformMode;
    kit::Point from, to;
  };
  for (const Case c : {Case{false, {300, 700}, {200, 900}},  // from the lower-left corner's handle
                       Case{true, {100, 1200}, {400, 1500}}}) {
    if (c.transformMode) editor_->setUpGestures();
    backend_->tap(toWindow({500, 500}));
    backend_->advance(0.3);
    ASSERT_FALSE(editor_->resizingBorderView()->isHidden());
    editor_->resizeOKButtonPressed();
    backend_->advance(0.3);
    const size_t before = layerCount();
    stroke(c.from, c.to);
    EXPECT_EQ(layerCount(), before + 1) << c.transformMode;
  }
}

// A shape never touches a text layer, or one that is hidden: it gets a layer in front.
TEST_F(ToolsTest, ShapeNeverTouchesATextOrHiddenLayer) {
  for (const bool text : {true, false}) {
    editor_->addNewLayer();
    auto layer = editor_->layers().front();
    if (text) layer->setLayerName("Text");
    else layer->imageView()->setHidden(true);
    const size_t before = layerCount();
    stroke({300, 300}, {500, 500});
    EXPECT_EQ(layerCount(), before + 1) << text;
    EXPECT_FALSE(layer->imageView()->image()) << text;
    EXPECT_EQ(layer->layerName(), text ? "Text" : "Wallpaper") << "its name is kept";
  }
}

// An empty layer takes the name of the open tab.
TEST_F(ToolsTest, EmptyLayerTakesTheOpenTabsName) {
  for (const auto& [tab, name] : {std::pair{"", "Extra"}, {"Wallpaper", "Wallpaper"}, {"Brand", "Brand"},
                                  {"Layers", "Extra"}}) {
    editor_->setActiveTabName("");
    editor_->addNewLayer();
    auto layer = editor_->layers().front();
    editor_->setActiveTabName(tab);
    stroke({300, 300}, {500, 500});
    EXPECT_EQ(editor_->layers().front(), layer) << tab;
    EXPECT_EQ(layer->layerName(), name) << tab;
  }
  editor_->setActiveTabName("");
}

// The cut: three pixels of margin around the drawn pixels, the frame in points.
TEST(ToolsCropTest, CutsToTheDrawnPixelsWithAMargin) {
  auto ctx = kit::GraphicsContext::createImage({540, 960}, false, 2);
  ctx->setFillColor(kit::Color::black());
  ctx->fillRect(kit::Rect(50, 50, 50, 25));  // pixels 100..199 x 100..149
  auto drawn = ctx->makeImage();
  auto cut = QKDrawingViewController::cropDrawing(drawn);
  ASSERT_TRUE(cut);
  EXPECT_EQ(QKDrawingViewController::cropRectForImage(drawn), kit::Rect(100, 100, 99, 49));
  EXPECT_EQ(cut->frame, kit::Rect(48.5, 48.5, 52.5, 27.5));
  EXPECT_EQ(cut->image->pixelWidth(), 105);
  // At the picture's edge the margin stops there: the frame shows exactly the pixels kept.
  ctx->fillRect(kit::Rect(0, 0, 10, 10));
  cut = QKDrawingViewController::cropDrawing(ctx->makeImage());
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->frame.origin, kit::Point(0, 0));
  EXPECT_DOUBLE_EQ(cut->frame.width() * 2, cut->image->pixelWidth());
  // Nothing drawn: nothing to show.
  auto empty = kit::GraphicsContext::createImage({540, 960}, false, 2)->makeImage();
  EXPECT_FALSE(QKDrawingViewController::cropDrawing(empty));
  EXPECT_FALSE(QKDrawingViewController::cropDrawing(nullptr));
}

// The part of the drawing view that holds the drawing is found from a small picture and drawn
// alone: the same cut, in the same place, as from a picture of the whole canvas; a faint
// hairline, too thin for the small picture, still counts.
TEST_F(ToolsTest, TheDrawnPartIsCutAsFromTheWholeCanvas) {
  auto dv = editor_->drawingView();
  for (const double alpha : {1.0, 0.02}) {
    auto ctx = kit::GraphicsContext::createImage(dv->bounds().size, false, 1);
    ctx->setStrokeColor(kit::Color(0.2, 0.3, 0.9, alpha));
    ctx->setLineWidth(alpha == 1 ? 12 : 0.5);
    ctx->strokeEllipseInRect(kit::Rect(317.5, 640.25, 211, 97));
    dv->loadImage(ctx->makeImage());
    const auto part = QKDrawingViewController::drawnPartOf(*dv);
    const auto whole = QKDrawingViewController::cropDrawing(dv->image());
    ASSERT_TRUE(part && whole) << alpha;
    EXPECT_EQ(part->frame, whole->frame) << alpha;
    ASSERT_EQ(part->image->pixelWidth(), whole->image->pixelWidth()) << alpha;
    ASSERT_EQ(part->image->pixelHeight(), whole->image->pixelHeight()) << alpha;
    for (int y = 0; y < part->image->pixelHeight(); y += 7)
      for (int x = 0; x < part->image->pixelWidth(); x += 7)
        ASSERT_EQ(part->image->colorAt(x, y), whole->image->colorAt(x, y)) << alpha << " at " << x << "," << y;
    dv->clear();
  }
}

// What the editor makes keeps its pixels through a save and a reopen: a stroke across the whole
// canvas (drawn at the screen's density) and a photo of 1000 x 1000 (which stays 1000 x 1000,
// not enlarged to the screen's density) open as large as they were saved.
TEST_F(ToolsTest, PicturesTheEditorMadeOpenAsLargeAsTheyWereSaved) {
  stroke({100, 250}, {1000, 1750});
  auto photo = kit::Image::fromPixels(kit::PixelBuffer(1000, 1000), 1);
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 1000; ++x) photo->editablePixels().row(y)[x] = 0xFF000000u | uint32_t(x % 256) << 8 | uint32_t(y % 256);
  editor_->addPhoto(photo);
  backend_->advance(0.5);
  std::map<std::string, std::pair<int, int>> saved;
  for (const auto& l : editor_->layers()) {
    if (auto image = l->imageView()->image()) saved[l->layerID()] = {image->pixelWidth(), image->pixelHeight()};
  }
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[editor_->layers().front()->layerID()], std::make_pair(1000, 1000));
  const int64_t perLayer = quillmark::QKLayerPictureBudget::perLayer(editor_->layerContainerView()->bounds().size);
  for (const auto& [id, size] : saved) EXPECT_LE(int64_t(size.first) * size.second, perLayer) << id;
  ASSERT_TRUE(editor_->saveCurrentDrawing());

  auto reopened = std::make_shared<QKDrawingViewController>();
  reopened->setDelegate(opener_);
  reopened->setDrawingID(editor_->drawingID());
  backend_->setRootViewController(reopened);
  backend_->advance(3);
  std::map<std::string, std::pair<int, int>> opened;
  for (const auto& l : reopened->layers()) {
    if (auto image = l->imageView()->image()) opened[l->layerID()] = {image->pixelWidth(), image->pixelHeight()};
  }
  EXPECT_EQ(opened, saved);
  for (const auto& line : log_) EXPECT_EQ(line.find("to fit in memory"), std::string::npos) << line;
}

// Whatever the pictures, what a save keeps of them is read back whole: one layer's worth each,
// the project's budget together.
TEST(LayerPictureBudget, WhatTheEditorKeepsIsReadBackWhole) {
  using quillmark::QKLayerPictureBudget;
  const kit::Size canvas{1080, 1920};
  const int64_t each = QKLayerPictureBudget::perLayer(canvas);
  EXPECT_EQ(each, 4 * 1080 * 1920);
  const std::vector<std::vector<int64_t>> projects = {
      {1000 * 1000, 0, 3240LL * 5760},
      std::vector<int64_t>(15, each),
      std::vector<int64_t>(16, each),
      std::vector<int64_t>(40, 3240LL * 5760),
      {0, 0, 5, each + 1, 2048LL * 2048, 12'000'000, each, each, each, each, each, each, each, each, each, each, each},
  };
  for (const auto& pixels : projects) {
    const auto kept = QKLayerPictureBudget::fitted(canvas, pixels);
    int64_t total = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      EXPECT_LE(kept[i], std::min(pixels[i], each));
      EXPECT_EQ(kept[i] > 0, pixels[i] > 0);
      total += kept[i];
    }
    EXPECT_LE(total, QKLayerPictureBudget::kProject);
    EXPECT_EQ(QKLayerPictureBudget::limits(canvas, kept), kept) << pixels.size() << " pictures";
  }
}

// The shape menu's polygon icons are turned as the tools draw: a triangle pointing down, a
// pentagon with a corner at the bottom. Compared by which end of the shape is flat: how much
// wider its top rows are than its bottom rows, for a part of its width.
TEST_F(ToolsTest, ShapeMenuIconsShowWhatTheShapeToolsDraw) {
  auto flatTop = [](const kit::Ref<kit::Image>& image) {
    const kit::Rect box = image->contentPixelBounds();
    const int y0 = int(box.minY()), y1 = int(box.maxY()), band = std::max(1, (y1 - y0) / 8);
    auto span = [&](int y) {
      int lo = -1, hi = -1;
      for (int x = int(box.minX()); x < int(box.maxX()); ++x) {
        if (image->colorAt(x, y).a < 128) continue;
        if (lo < 0) lo = x;
        hi = x;
      }
      return lo < 0 ? 0.0 : double(hi - lo + 1);
    };
    double top = 0, bottom = 0;
    for (int i = 0; i < band; ++i) {
      top += span(y0 + i);
      bottom += span(y1 - 1 - i);
    }
    return (top - bottom) / band / box.width();
  };
  struct Case {
    const char* icon;
    int sides;
    bool fill;
  } cases[] = {{"triangleStroke", 3, false}, {"triangleStrokeFill", 3, true}, {"pentagonStroke", 5, false},
               {"pentagonStrokeFill", 5, true}, {"hexagoneStroke", 6, false}, {"hexagoneStrokeFill", 6, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    auto icon = kit::imageNamed(c.icon);
    ASSERT_TRUE(icon);
    // The tool, at the icon's proportions: a radius of 3/8 of the side, strokes of 3/40.
    auto tool = std::make_shared<quillmark::OrvelDrawingRegularPolygonTool>(c.sides);
    tool->setFirstPoint({50, 12.5});
    tool->setLastPoint({50, 87.5});
    tool->setLineWidth(7.5);
    tool->setLineColor(kit::Color::black());
    tool->setLineAlpha(1);
    tool->setFill(c.fill);
    auto ctx = kit::GraphicsContext::createImage({100, 100}, false, 1);
    tool->draw(*ctx);
    const double drawn = flatTop(ctx->makeImage()), shown = flatTop(icon);
    EXPECT_NEAR(shown, drawn, 0.2) << "the tool's top rows are wider than its bottom rows by " << drawn;
  }
}

// A stroke or shape with no visible pixel makes no layer and no change: an invisible shape
// (the transparency slider at 0) and a brush stroke whose pattern is missing.
TEST_F(ToolsTest, DrawingWithoutExtentMakesNoLayer) {
  editor_->addNewLayer();
  editor_->layers().front()->setLayerName("Text");
  editor_->setDidUserMakeChanges(false);
  const size_t before = layerCount();
  editor_->transparencyToolsSlider()->setValue(0);
  editor_->transparencyToolsSliderChanged(*editor_->transparencyToolsSlider());
  editor_->shapeMenuChose(3);
  stroke({300, 300}, {500, 500});
  EXPECT_EQ(layerCount(), before);
  EXPECT_FALSE(editor_->didUserMakeChanges());

  auto previous = quillmark::QKImageTint::setNamedImageLoader([](const std::string&) { return nullptr; });
  editor_->setSetCustomToolActive(true);
  stroke({300, 300}, {500, 500});
  quillmark::QKImageTint::setNamedImageLoader(previous);
  EXPECT_EQ(layerCount(), before);
  EXPECT_FALSE(editor_->didUserMakeChanges());
  for (auto& l : editor_->layers()) {
    auto v = l->imageView();
    EXPECT_TRUE(v && v->bounds().width() > 0 && v->bounds().height() > 0);
  }
}

// In brush mode the raster brush paints a new layer; the stroke is marked while it lasts and
// 0.2 s after.
TEST_F(ToolsTest, BrushModePaintsANewLayer) {
  editor_->setSetCustomToolActive(true);
  EXPECT_FALSE(editor_->drawingView()->isUserInteractionEnabled());
  const size_t before = layerCount();
  backend_->drag(toWindow({300, 400}), toWindow({700, 800}));
  EXPECT_TRUE(editor_->isDrawingVectors());
  backend_->advance(0.3);
  EXPECT_FALSE(editor_->isDrawingVectors());
  ASSERT_EQ(layerCount(), before + 1);
  auto layer = editor_->layers().front();
  EXPECT_EQ(layer->layerAnimationName(), "None");
  ASSERT_TRUE(layer->imageView()->image());
  const kit::Rect f = layer->imageView()->frame();
  // Stamps at each move and at the end (none at the start).
  EXPECT_TRUE(f.contains({345, 445}) && f.contains({695, 795})) << f.x() << "," << f.y() << " " << f.width();
  EXPECT_LT(f.width(), 600) << "cut to the stroke";
  editor_->undoNew();
  EXPECT_EQ(layer->imageView()->center(), kParked);
  editor_->setSetCustomToolActive(false);
  EXPECT_TRUE(editor_->drawingView()->isUserInteractionEnabled());
}

// The two sliders set the drawing view and the brush settings.
TEST_F(ToolsTest, SlidersSetSizeAndTransparency) {
  auto size = editor_->sizeToolsSlider();
  size->setValue(40.7);
  editor_->sizeToolsSliderChanged(*size);
  EXPECT_EQ(editor_->drawingView()->lineWidth(), 40.7);
  EXPECT_EQ(editor_->toolSettings()->lineWidth(), 40u);
  for (const auto& [v, t] : {std::pair{1.0, 0u}, {0.0, 100u}, {0.25, 75u}}) {
    auto slider = editor_->transparencyToolsSlider();
    slider->setValue(v);
    editor_->transparencyToolsSliderChanged(*slider);
    EXPECT_EQ(editor_->toolSettings()->transparency(), t) << v;
    EXPECT_EQ(editor_->drawingView()->alpha(), v);
  }
}

// The shape menu: its entries set the drawing tool and its icon; the sliders show while it is
// open and hide when an entry is chosen.
TEST_F(ToolsTest, ShapeMenuChoosesTheTool) {
  auto menu = editor_->roundMenu();
  ASSERT_EQ(menu->iconCount(), 13u);
  backend_->tap(menu->convertPointToView(menu->bounds().center(), nullptr));
  ASSERT_TRUE(menu->isOpen());
  EXPECT_FALSE(editor_->sizeToolsSlider()->isHidden());
  EXPECT_FALSE(editor_->transparencyToolsSliderLabel()->isHidden());
  backend_->advance(0.6);
  const kit::Point icon = menu->convertPointToView(menu->openCenterOfIcon(8), nullptr);
  backend_->tap(icon);
  EXPECT_FALSE(menu->isOpen());
  EXPECT_EQ(editor_->drawingView()->drawTool(), 15);
  EXPECT_TRUE(logged("button 8 clicked !"));
  EXPECT_TRUE(editor_->sizeToolsSlider()->isHidden());
  EXPECT_TRUE(editor_->sizeToolsSliderLabel()->isHidden());
  // The tool codes of the table, in order.
  const int32_t codes[] = {5, 6, 3, 4, 11, 10, 13, 12, 15, 14, 2, 1};
  for (int i = 0; i < 12; ++i) {
    editor_->shapeMenuChose(i);
    EXPECT_EQ(editor_->drawingView()->drawTool(), codes[i]) << i;
  }
}

// A two-finger drag scrolls the canvas and draws nothing; a shape that ends during a zoom or
// within 0.01 s after it is dropped.
TEST_F(ToolsTest, TwoFingerScrollDrawsNothing) {
  auto sv = editor_->projectScrollView();
  const kit::Point before = sv->contentOffset();
  const size_t count = layerCount();
  backend_->twoFingerDrag(toWindow({540, 900}), {toWindow({540, 900}).x - 60, toWindow({540, 900}).y - 40});
  EXPECT_TRUE(editor_->isZooming());
  backend_->advance(0.05);
  EXPECT_FALSE(editor_->isZooming());
  EXPECT_NEAR(sv->contentOffset().x, before.x + 60, 1);
  EXPECT_NEAR(sv->contentOffset().y, before.y + 40, 1);
  EXPECT_EQ(layerCount(), count);
  EXPECT_TRUE(editor_->drawingView()->pathArray().empty());
  EXPECT_FALSE(editor_->drawingView()->isHidden());
}

// The stepped pinch: each changed report moves the zoom by 1/60 of the pinch's scale, nothing
// between 0.99 and 1.01, and the zoom limits are 0 again after it.
TEST_F(ToolsTest, PinchZoomsInSteps) {
  auto sv = editor_->projectScrollView();
  auto pinch = std::make_shared<kit::PinchGestureRecognizer>();
  const double z0 = sv->zoomScale();
  pinch->setState(kit::GestureRecognizerState::Began);
  editor_->zoomPinch(*pinch);
  EXPECT_TRUE(editor_->isZooming());
  EXPECT_TRUE(editor_->drawingView()->isHidden());
  pinch->setState(kit::GestureRecognizerState::Changed);
  pinch->setScale(1.005);
  const kit::Point o0 = sv->contentOffset();
  editor_->zoomPinch(*pinch);
  EXPECT_EQ(sv->zoomScale(), z0);
  EXPECT_EQ(sv->contentOffset(), o0);
  EXPECT_EQ(pinch->scale(), 1);
  pinch->setScale(1.5);
  const kit::Size content = sv->contentSize();
  const double W = editor_->view()->frame().width();
  editor_->zoomPinch(*pinch);
  EXPECT_NEAR(sv->zoomScale(), z0 + 1.5 / 60, 1e-9);
  EXPECT_NEAR(sv->contentOffset().x, o0.x + content.width / W / z0, 1e-9);
  EXPECT_NEAR(sv->contentOffset().y, o0.y + content.height / W / z0, 1e-9);
  EXPECT_FALSE(editor_->checkerBoardImageView()->isHidden());
  pinch->setScale(0.5);
  const double z1 = sv->zoomScale();
  editor_->zoomPinch(*pinch);
  EXPECT_NEAR(sv->zoomScale(), z1 - 0.5 / 60, 1e-9);
  pinch->setState(kit::GestureRecognizerState::Ended);
  editor_->zoomPinch(*pinch);
  EXPECT_EQ(sv->minimumZoomScale(), 0);
  EXPECT_EQ(sv->maximumZoomScale(), 0);
  EXPECT_FALSE(editor_->drawingView()->isHidden());
  // Still zooming for 0.01 s: a shape ending now is dropped.
  const size_t count = layerCount();
  editor_->drawingViewDidEndDrawUsingTool(*editor_->drawingView(), nullptr);
  EXPECT_FALSE(editor_->isZooming());
  EXPECT_EQ(layerCount(), count);
}

// Fingers on the canvas: each pinch zooms in steps of a sixtieth of its scale; the scroll
// view's own pinch is switched on when one begins and never takes the fingers of the next one,
// its zoom limits being back at 0 in between.
TEST_F(ToolsTest, RealPinchesZoomInStepsWithTheScrollViewsOwnPinchOn) {
  auto sv = editor_->projectScrollView();
  ASSERT_TRUE(sv->pinchGestureRecognizer());
  const kit::Point middle = toWindow({540, 960});
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const double z0 = sv->zoomScale();
    backend_->pinch(middle, 60, 140);
    backend_->advance(0.1);
    EXPECT_TRUE(sv->pinchGestureRecognizer()->isEnabled());
    EXPECT_GT(sv->zoomScale(), z0);
    EXPECT_LT(sv->zoomScale(), z0 + 0.5) << "stepped, not the scroll view's own pinch";
    EXPECT_EQ(sv->minimumZoomScale(), 0);
    EXPECT_EQ(sv->maximumZoomScale(), 0);
    EXPECT_FALSE(editor_->isZooming());
  }
}

// Holding a zoom button zooms by 0.01 every 0.05 s; letting go stops it and drops the timer.
TEST_F(ToolsTest, ZoomButtonsRepeatWhileHeld) {
  auto sv = editor_->projectScrollView();
  for (const auto& [button, sign] : {std::pair{editor_->zoomInButton(), 1.0}, {editor_->zoomOutButton(), -1.0}}) {
    const double z0 = sv->zoomScale();
    const kit::Point p = button->convertPointToView(button->bounds().center(), nullptr);
    backend_->touchDown(1, p);
    EXPECT_TRUE(editor_->zoomRepeat());
    backend_->advance(1.0);
    backend_->touchUp(1, p);
    EXPECT_NEAR(sv->zoomScale(), z0 + sign * 0.2, 0.0101);
    EXPECT_FALSE(editor_->isZoomTimerRunning());
    backend_->advance(0.5);
    const double z1 = sv->zoomScale();
    backend_->advance(0.5);
    EXPECT_EQ(sv->zoomScale(), z1) << "nothing more once let go";
    EXPECT_EQ(sv->minimumZoomScale(), 0);
    EXPECT_EQ(sv->maximumZoomScale(), 0);
  }
}

// Centring: a narrower canvas is centred across, a wider one starts at x = 0, a taller one
// keeps its y.
TEST_F(ToolsTest, CentringTheCanvas) {
  auto canvas = editor_->layerContainerViewMain();
  const kit::Size s = editor_->projectScrollView()->bounds().size;
  struct Case {
    kit::Size size;
    double x, y;
  };
  for (const Case c : {Case{{s.width / 2, s.height / 2}, s.width / 4, s.height / 4},
                       Case{{s.width * 2, s.height / 2}, 0, s.height / 4},
                       Case{{s.width / 2, s.height * 3}, s.width / 4, 17}}) {
    canvas->setTransform(kit::AffineTransform::identity());
    canvas->setFrame(kit::Rect(33, 17, c.size.width, c.size.height));
    editor_->centerScrollViewContents(0);
    EXPECT_DOUBLE_EQ(canvas->frame().x(), c.x);
    EXPECT_DOUBLE_EQ(canvas->frame().y(), c.y);
    EXPECT_EQ(canvas->frame().size, c.size);
  }
}

// At the editor's largest zoom the canvas is drawn at the screen's density, where it shows:
// the frame is made, and a picture of a layer shows under its place.
TEST_F(ToolsTest, LargestZoomRendersTheCanvas) {
  parkAll();
  addImageLayer(kit::Rect(500, 900, 80, 120), kit::Color(1, 0, 0, 1));
  stroke({200, 200}, {300, 300});
  auto sv = editor_->projectScrollView();
  sv->setMaximumZoomScale(editor_->maximumZoomScale());
  sv->setMinimumZoomScale(editor_->minimumZoomScale());
  sv->setZoomScale(editor_->maximumZoomScale());
  ASSERT_EQ(sv->zoomScale(), editor_->maximumZoomScale());
  // The red picture in the middle of the viewport.
  const kit::Point red = editor_->layerContainerView()->convertPointToView({540, 960}, sv);
  sv->setContentOffset({red.x - sv->bounds().width() / 2, red.y - sv->bounds().height() / 2});
  auto frame = backend_->render(3);
  ASSERT_TRUE(frame);
  const kit::Point mid = sv->convertPointToView(sv->bounds().center(), nullptr);
  const auto px = frame->colorAt(int(mid.x * 3), int(mid.y * 3));
  EXPECT_EQ(px.r, 255);
  EXPECT_EQ(px.g, 0);
}

// The brush's settings screen is made from its interface file once and kept; a plain raster
// tool has none.
TEST(BrushSettingsScreenTest, MadeOnceAndKept) {
  const bool registered = kit::Storyboard::hasStoryboard(quillmark::QKBrushTool::kSettingsInterfaceName);
  quillmark::Storyboards::registerAll();
  auto brush = quillmark::QKBrushTool::initWithCompletion(nullptr);
  auto screen = brush->settingsViewController();
  EXPECT_TRUE(std::dynamic_pointer_cast<quillmark::QKBrushSettingsViewController>(screen));
  EXPECT_EQ(brush->settingsViewController(), screen);
  EXPECT_NE(quillmark::QKBrushTool::initWithCompletion(nullptr)->settingsViewController(), screen);
  EXPECT_EQ(quillmark::QKDrawingTool::initWithCompletion(nullptr)->settingsViewController(), nullptr);
  if (!registered) kit::Storyboard::resetRegistry();
}

// Undo after deleting two layers: the first one deleted comes back onto the canvas, shown and
// saved, even though a layer was moved in between (which drops undone creations).
TEST_F(TwoLayersFixture, UndoAfterDeletingLayersBringsThemBackOnTheCanvas) {
  auto a = layer_->imageView(), b = back_->imageView();
  const kit::Point aHome = a->center();
  select(0);
  editor_->resizeDeleteButtonPressed();
  backend_->advance(0.4);
  select(1);
  editor_->resizeDeleteButtonPressed();
  backend_->advance(0.4);
  ASSERT_EQ(a->center(), kParked);
  ASSERT_EQ(b->center(), kParked);
  editor_->undoNew();
  ASSERT_NE(b->center(), kParked);
  select(1);
  const kit::Point p = toWindow(b->center());
  backend_->drag(p, {p.x + 30, p.y + 20});
  backend_->advance(0.3);
  editor_->undoNew();
  editor_->undoNew();
  EXPECT_EQ(a->center(), aHome);
  EXPECT_EQ(a->superview(), editor_->layerContainerView());
  EXPECT_EQ(backend_->pixelAt(toWindow(aHome)), (kit::RGBA8{255, 0, 0, 255}));
  ASSERT_TRUE(editor_->saveCurrentDrawing());
  auto flat = kit::Image::contentsOfFile(editor_->drawingsDirectory() + "/" + editor_->drawingID() + "/flat.png");
  ASSERT_TRUE(flat.ok());
  EXPECT_EQ((*flat)->colorAt(int(aHome.x), int(aHome.y)), (kit::RGBA8{255, 0, 0, 255}));
}

}  // namespace
}  // namespace layers_test
