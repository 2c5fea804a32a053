// The raster brush: pattern, stamps, overlay and the merge into the layer's image; the drag
// recogniser that feeds it.
#include <gtest/gtest.h>

#include <filesystem>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Window.h"
#include "Quillmark/canvas/DragGestureRecognizer.h"
#include "Quillmark/canvas/QKBrushTool.h"
#include "Quillmark/canvas/QKImageTint.h"
#include "Quillmark/canvas/QKPhotoTool.h"

#include "PixelDifference.h"

using namespace quillmark;
using kit::Point;

namespace {

// A 10x10 pattern: the top half opaque, the bottom half transparent, so a stamp shows
// whether it is upright.
kit::Ref<kit::Image> halfPattern() {
  auto ctx = kit::GraphicsContext::createImage({10, 10}, false, 1);
  ctx->setFillColor(kit::Color::black());
  ctx->fillRect({0, 0, 10, 5});
  return ctx->makeImage();
}

kit::Ref<kit::Image> solid(kit::Size size, kit::Color c) {
  auto ctx = kit::GraphicsContext::createImage(size, false, 1);
  ctx->setFillColor(c);
  ctx->fillRect({{0, 0}, size});
  return ctx->makeImage();
}

class QKBrushToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() /
            ("qm-brush-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    kit::Paths::setHome(home_.string());
    kit::UserDefaults::resetStandard();
    kit::RunLoop::main().reset();
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
    kit::GraphicsContext::setMainScreenScale(1);
    previousLoader_ = QKImageTint::setNamedImageLoader([this](const std::string& name) -> kit::Ref<kit::Image> {
      requested.push_back(name);
      return name == "missing.png" ? nullptr : halfPattern();
    });

    window = kit::Window::create({0, 0, 400, 400});
    canvas = kit::View::create({0, 0, 400, 400});
    window->addSubview(canvas);
    target = kit::ImageView::create({30, 40, 200, 200});  // not at its superview's origin
    target->setImage(solid({200, 200}, kit::Color::blue()));
    canvas->addSubview(target);

    settings = std::make_shared<QKToolSettings>();
    settings->setLineWidth(40);
    settings->setTransparency(25);
    settings->setPrimaryColor(kit::Color::red());
    settings->setSecondaryColor(kit::Color::green());
    brush = QKBrushTool::initWithCompletion([this] { ++completions; });
    brush->setToolName("Brush");
  }
  void TearDown() override {
    QKImageTint::setNamedImageLoader(previousLoader_);
    window.reset();
    kit::RunLoop::main().reset();
    kit::UserDefaults::resetStandard();
    std::filesystem::remove_all(home_);
  }

  // A touch at a point of the target's own coordinates.
  kit::Ref<kit::Touch> touchAt(Point local) {
    auto t = std::make_shared<kit::Touch>();
    t->setWindow(window);
    t->setView(target);
    t->setInitialLocation(target->convertPointToView(local, static_cast<const kit::View*>(nullptr)));
    return t;
  }
  void moveTouch(kit::Touch& t, Point local) { t.moveTo(target->convertPointToView(local, static_cast<const kit::View*>(nullptr))); }

  kit::RGBA8 targetPixel(int x, int y) const { return target->image()->colorAt(x, y); }

  std::filesystem::path home_;
  QKImageTint::Loader previousLoader_;
  std::vector<std::string> requested;
  kit::Ref<kit::Window> window;
  kit::Ref<kit::View> canvas;
  kit::Ref<kit::ImageView> target;
  kit::Ref<QKToolSettings> settings;
  kit::Ref<QKBrushTool> brush;
  int completions = 0;
};

}  // namespace

TEST(QKImageTint, TintKeepsTheShapeAndStaysUpright) {
  auto tinted = QKImageTint::imageWithTint(*halfPattern(), kit::Color::rgba(0, 0.5, 1));
  ASSERT_TRUE(tinted);
  EXPECT_EQ(tinted->scale(), 1);
  EXPECT_EQ(tinted->colorAt(5, 2), (kit::RGBA8{0, 128, 255, 255}));
  EXPECT_EQ(tinted->colorAt(5, 8).a, 0);
}

TEST_F(QKBrushToolTest, StrokeStampsAtWidthAndMergesAtItsTransparency) {
  auto t = touchAt({50, 50});
  brush->touchBeganInImageViewWithSettings(*t, target, settings);
  EXPECT_EQ(requested, (std::vector<std::string>{"color_brush9.png"}));
  ASSERT_TRUE(brush->brushTemplate());
  EXPECT_EQ(brush->brushTemplate()->size(), (kit::Size{240, 240}));  // six times the width
  auto overlay = brush->drawingImageView();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->superview(), target);
  EXPECT_EQ(overlay->frame(), (kit::Rect{0, 0, 200, 200}));
  EXPECT_DOUBLE_EQ(overlay->alpha(), 0.75);
  EXPECT_EQ(overlay->image(), nullptr);  // no stamp at the touch start
  EXPECT_EQ(brush->firstPoint(), (Point{50, 50}));

  moveTouch(*t, {100, 100});
  brush->touchMoved(*t);
  auto stamped = overlay->image();
  ASSERT_TRUE(stamped);
  // a 40x40 square centred on the touch, upper half painted: the pattern is upright
  EXPECT_EQ(stamped->colorAt(100, 85), (kit::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(stamped->colorAt(82, 82), (kit::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(stamped->colorAt(100, 115).a, 0);
  EXPECT_EQ(stamped->colorAt(100, 77).a, 0);
  EXPECT_EQ(stamped->colorAt(123, 85).a, 0);
  EXPECT_EQ(targetPixel(100, 85), (kit::RGBA8{0, 0, 255, 255}));  // the layer is untouched so far
  EXPECT_EQ(completions, 0);

  moveTouch(*t, {150, 150});
  brush->touchEnded(*t);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(brush->drawingImageView(), nullptr);
  EXPECT_TRUE(target->subviews().empty());
  EXPECT_EQ(brush->drawingSnapshot(), nullptr);
  // merged at alpha 0.75 over blue, where it was drawn in the target's own coordinates
  for (Point p : {Point{100, 85}, Point{150, 135}}) {
    auto px = targetPixel(int(p.x), int(p.y));
    EXPECT_NEAR(px.r, 191, 2) << p.x;
    EXPECT_EQ(px.g, 0);
    EXPECT_NEAR(px.b, 64, 2) << p.x;
  }
  EXPECT_EQ(targetPixel(100, 115), (kit::RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(targetPixel(10, 10), (kit::RGBA8{0, 0, 255, 255}));
}

TEST_F(QKBrushToolTest, TouchWithoutMovesMakesOneStampAtTheEnd) {
  settings->setTransparency(0);
  auto t = touchAt({20, 20});
  brush->touchBeganInImageViewWithSettings(*t, target, settings);
  moveTouch(*t, {60, 60});
  brush->touchEnded(*t);
  EXPECT_EQ(targetPixel(60, 50), (kit::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(targetPixel(20, 10), (kit::RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(completions, 1);
}

// What the brush did before it painted in place: every stamp redrew the whole overlay into a
// new picture, and the merge redrew the whole layer. The in-place stamps and the merge of
// the painted area only must give the same pixels.
kit::Ref<kit::Image> mergedTheFullWay(const kit::Image& layer, kit::Size bounds, const kit::Image& pattern,
                                      const std::vector<Point>& stamps, double width, double alpha) {
  kit::Ref<kit::Image> overlay;
  for (Point p : stamps) {
    auto ctx = kit::GraphicsContext::createImage(bounds, false, 0);
    if (overlay) ctx->drawImage(*overlay, {{0, 0}, bounds});
    ctx->drawImage(pattern, {p.x - width / 2, p.y - width / 2, width, width}, kit::BlendMode::Normal, 1.0);
    overlay = ctx->makeImage();
  }
  auto ctx = kit::GraphicsContext::createImage(bounds, false, 0);
  ctx->drawImage(layer, {{0, 0}, bounds});
  ctx->drawImage(*overlay, {{0, 0}, bounds}, kit::BlendMode::Normal, alpha);
  return ctx->makeImage();
}

TEST_F(QKBrushToolTest, InPlaceStampsMatchAFullRedrawOnScreenAndInTheLayer) {
  kit::GraphicsContext::setMainScreenScale(2);
  const std::vector<Point> path = {{40, 40}, {47.5, 44}, {61, 52.25}, {90, 70}, {150, 160}, {199, 5}};
  struct Case {
    const char* what;
    kit::Size picture;  // the layer's picture in points, at the screen's scale
  };
  // A picture of the layer's size takes the copy-and-merge path; any other is drawn in.
  const Case cases[] = {{"picture of the layer's size", {200, 200}}, {"smaller picture", {120, 90}}};
  for (const auto& c : cases) {
    auto picture = kit::GraphicsContext::createImage(c.picture, false, 2);
    picture->setFillColor(kit::Color::rgba(0.1, 0.6, 0.3, 0.8));
    picture->fillEllipseInRect({{0, 0}, c.picture});
    target->setImage(picture->makeImage());
    const auto before = target->image();
    const auto beforePixels = before->pixels().bytes;

    auto t = touchAt(path[0]);
    brush->touchBeganInImageViewWithSettings(*t, target, settings);
    auto overlay = brush->drawingImageView();
    for (size_t i = 1; i + 1 < path.size(); ++i) {
      moveTouch(*t, path[i]);
      brush->touchMoved(*t);
      // the window is drawn after every stamp, redrawing only the stamp's square
      auto shown = kit::renderViewToImage(*window, 1.5);
      if (i + 2 == path.size()) {
        overlay->setNeedsDisplay();
        target->setNeedsDisplay();
        auto full = kit::renderViewToImage(*window, 1.5);
        // The overlay is resampled for the screen, and the filter rounds a pixel by one level
        // differently depending on where its row of the redraw starts; anything missed or
        // drawn twice would be far off.
        EXPECT_LE(largestChannelDifference(*shown, *full), 1) << c.what << ": the screen after the stamps";
      }
    }
    moveTouch(*t, path.back());
    brush->touchEnded(*t);

    std::vector<Point> stamps(path.begin() + 1, path.end());
    auto expected = mergedTheFullWay(*before, {200, 200}, *brush->brushTemplate(), stamps, 40, 0.75);
    ASSERT_TRUE(target->image());
    EXPECT_NE(target->image(), before) << c.what;
    EXPECT_EQ(target->image()->pixelWidth(), expected->pixelWidth()) << c.what;
    EXPECT_TRUE(target->image()->pixels().bytes == expected->pixels().bytes) << c.what << ": the merged layer";
    EXPECT_TRUE(before->pixels().bytes == beforePixels) << c.what << ": the old picture is left as it was";
  }
}

TEST_F(QKBrushToolTest, PatternNameAndMissingPattern) {
  struct Case {
    const char* stored;  // null: key absent
    const char* expected;
  };
  const Case cases[] = {{nullptr, "color_brush9.png"}, {"", "color_brush9.png"}, {"color_brush3.png", "color_brush3.png"}};
  for (const auto& c : cases) {
    if (c.stored) kit::UserDefaults::standard().setString("BRUSH_PATTERN_IMAGE_NAME", c.stored);
    requested.clear();
    auto t = touchAt({10, 10});
    brush->touchBeganInImageViewWithSettings(*t, target, settings);
    brush->touchCancelled();
    EXPECT_EQ(requested, std::vector<std::string>{c.expected}) << (c.stored ? c.stored : "(absent)");
  }

  // a pattern that is not among the resources: no stamps, but the stroke still ends normally
  kit::UserDefaults::standard().setString("BRUSH_PATTERN_IMAGE_NAME", "missing.png");
  auto t = touchAt({10, 10});
  brush->touchBeganInImageViewWithSettings(*t, target, settings);
  EXPECT_EQ(brush->brushTemplate(), nullptr);
  moveTouch(*t, {100, 100});
  brush->touchMoved(*t);
  brush->touchEnded(*t);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(targetPixel(100, 100), (kit::RGBA8{0, 0, 255, 255}));
}

TEST_F(QKBrushToolTest, CancelledStrokeLeavesNothingBehind) {
  auto t = touchAt({50, 50});
  brush->touchBeganInImageViewWithSettings(*t, target, settings);
  moveTouch(*t, {100, 100});
  brush->touchMoved(*t);
  auto before = target->image();
  brush->touchCancelled();
  EXPECT_TRUE(target->subviews().empty());
  EXPECT_EQ(brush->drawingImageView(), nullptr);
  EXPECT_EQ(target->image(), before);
  EXPECT_EQ(completions, 0);

  // a stroke that never ended is dropped when the next begins
  brush->touchBeganInImageViewWithSettings(*t, target, settings);
  brush->touchBeganInImageViewWithSettings(*t, target, settings);
  EXPECT_EQ(target->subviews().size(), 1u);
}

TEST_F(QKBrushToolTest, PhotoToolReplacesItsRectangleAtEveryMove) {
  auto photo = std::make_shared<QKPhotoTool>([this] { ++completions; });
  photo->setPhoto(solid({10, 10}, kit::Color::green()));
  settings->setTransparency(0);
  auto t = touchAt({100, 100});
  photo->touchBeganInImageViewWithSettings(*t, target, settings);
  moveTouch(*t, {150, 150});
  photo->touchMoved(*t);
  moveTouch(*t, {60, 70});  // dragged up and left of the start
  photo->touchMoved(*t);
  photo->touchEnded(*t);
  EXPECT_EQ(photo->photo(), nullptr);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(targetPixel(80, 85), (kit::RGBA8{0, 255, 0, 255}));
  EXPECT_EQ(targetPixel(125, 125), (kit::RGBA8{0, 0, 255, 255}));  // the first rectangle is gone
}

namespace {

struct DragRecorder : DragGestureRecognizerDelegate {
  unsigned mask = Began | Moved | Ended | Cancelled;
  std::vector<std::string> calls;
  unsigned implementedDragMessages() const override { return mask; }
  void gestureRecognizerBeganWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) override {
    calls.push_back("began");
  }
  void gestureRecognizerMovedWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) override {
    calls.push_back("moved");
  }
  void gestureRecognizerEndedWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&, const kit::Event*) override {
    calls.push_back("ended");
  }
  void gestureRecognizerCancelledWithTouchesAndEvent(DragGestureRecognizer&, const kit::TouchSet&,
                                                     const kit::Event*) override {
    calls.push_back("cancelled");
  }
};

}  // namespace

TEST_F(QKBrushToolTest, DragRecognizerForwardsTouchesAndNeverPresses) {
  int actions = 0;
  auto drag = std::make_shared<DragGestureRecognizer>([&](kit::GestureRecognizer&) { ++actions; });
  auto recorder = std::make_shared<DragRecorder>();
  drag->setDelegate(kit::Ref<kit::GestureRecognizerDelegate>(recorder));
  canvas->addGestureRecognizer(drag);

  window->touchDown(1, {300, 300}, 0);
  kit::RunLoop::main().advance(3);  // held still far longer than a press
  window->touchMove(1, {350, 350}, 3.1);  // far from where it began
  window->touchMove(1, {20, 20}, 3.2);
  window->touchUp(1, {20, 20}, 3.3);
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"began", "moved", "moved", "ended"}));

  // the next stroke is forwarded again; a cancel is reported; unimplemented messages are not
  recorder->calls.clear();
  recorder->mask = DragGestureRecognizerDelegate::Began | DragGestureRecognizerDelegate::Cancelled;
  window->touchDown(1, {100, 100}, 4);
  window->touchMove(1, {120, 100}, 4.1);
  window->touchCancel(1, 4.2);
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"began", "cancelled"}));
  EXPECT_EQ(actions, 0);
}

// Each stamp brings the overlay's content analysis up to date from its own square; drawn at the
// screen's density, what the overlay says it holds stays what a full look at its pixels finds.
TEST_F(QKBrushToolTest, OverlayContentFollowsEveryStamp) {
  kit::GraphicsContext::setMainScreenScale(2);
  const std::vector<Point> path = {{40, 40}, {47.5, 44}, {10.25, 190}, {199, 5}, {100, 100}, {-15, 120}};
  auto t = touchAt(path[0]);
  brush->touchBeganInImageViewWithSettings(*t, target, settings);
  for (size_t i = 1; i < path.size(); ++i) {
    moveTouch(*t, path[i]);
    brush->touchMoved(*t);
    (void)kit::renderViewToImage(*window, 1);  // the frame looks at the overlay's content
    auto overlay = brush->drawingImageView()->image();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->scale(), 2);
    const auto fresh = kit::Image::fromPixels(kit::PixelBuffer(overlay->pixels()), 2);
    const kit::Rect said = overlay->contentPixelBounds(), found = fresh->contentPixelBounds();
    EXPECT_EQ(said, found) << "stamp " << i << ": " << said.x() << "," << said.y() << " " << said.width() << "x"
                           << said.height() << " against " << found.x() << "," << found.y() << " " << found.width()
                           << "x" << found.height();
    EXPECT_FALSE(overlay->isOpaque());
  }
  brush->touchEnded(*t);
}
