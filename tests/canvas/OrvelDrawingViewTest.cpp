// The drawing view driven by touches through a window: tools, undo and redo, snapping,
// labels, and what the delegate hears.
#include <gtest/gtest.h>

#include "kit/ui/Renderer.h"

#include <typeinfo>

#include "ScreenFrame.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Window.h"
#include "Quillmark/canvas/OrvelDrawingArrowTool.h"
#include "Quillmark/canvas/OrvelDrawingDraggableTextTool.h"
#include "Quillmark/canvas/OrvelDrawingEllipseTool.h"
#include "Quillmark/canvas/OrvelDrawingEraserTool.h"
#include "Quillmark/canvas/OrvelDrawingHexagonTool.h"
#include "Quillmark/canvas/OrvelDrawingLabelView.h"
#include "Quillmark/canvas/OrvelDrawingLineTool.h"
#include "Quillmark/canvas/OrvelDrawingPenTool.h"
#include "Quillmark/canvas/OrvelDrawingPentagonTool.h"
#include "Quillmark/canvas/OrvelDrawingRectangleTool.h"
#include "Quillmark/canvas/OrvelDrawingTriangleTool.h"
#include "Quillmark/canvas/OrvelDrawingView.h"

using namespace quillmark;
using kit::Point;

namespace {

// Drives a drawing view with touches sent through a window and checks what follows: the list of
// tools, the undo and redo lists, the delegate's messages and the pixels. The fixture's drag()
// plays a whole touch sequence and then lets virtual time pass, so most tests pick a tool, drag
// and look at the result. Text labels add a second path, because their taps, moves and closing act
// on the label, which in turn changes the view's lists. The recorder keeps each message with the
// tool it named, so tests can compare identity as well as order.
struct Recorder : OrvelDrawingViewDelegate {
  // Tests may narrow this set before they act; the view sends only the messages whose bit is set.
  unsigned mask = WillBeginDraw | DidEndDraw | DidRedoDraw | DidUndoDraw | ConfigureTextToolLabelView;
  std::vector<std::pair<std::string, kit::Ref<OrvelDrawingTool>>> calls;
  int configured = 0;
  unsigned implementedDrawingViewMessages() const override { return mask; }
  void drawingViewWillBeginDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>& t) override {
    calls.push_back({"willBegin", t});
  }
  void drawingViewDidEndDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>& t) override {
    calls.push_back({"didEnd", t});
  }
  void drawingViewDidRedoDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>& t) override {
    calls.push_back({"didRedo", t});
  }
  void drawingViewDidUndoDrawUsingTool(OrvelDrawingView&, const kit::Ref<OrvelDrawingTool>& t) override {
    calls.push_back({"didUndo", t});
  }
  // Counted apart from the calls, so this message does not appear in the sequences that names()
  // returns.
  void drawingViewConfigureTextToolLabelView(OrvelDrawingView&, OrvelDrawingLabelView&) override { ++configured; }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (auto& c : calls) n.push_back(c.first);
    return n;
  }
};

class OrvelDrawingViewTest : public ::testing::Test {
 protected:
  // The view sits at the window's origin, so window points are also view points. With the scale at
  // 1 they serve as pixel positions too.
  void SetUp() override {
    kit::RunLoop::main().reset();
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
    kit::GraphicsContext::setMainScreenScale(1);
    window = kit::Window::create({0, 0, 400, 400});
    view = OrvelDrawingView::initWithFrame({0, 0, 300, 300});
    window->addSubview(view);
    recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
  }
  void TearDown() override {
    window.reset();
    kit::RunLoop::main().reset();
  }

  // One finger from the first point through the others, lifted at the last.
  void drag(std::vector<Point> points) {
    // The clock value grows with every event and carries on from one drag to the next, so touches
    // never share a time or go backwards. The half second at the end lets delayed or animated work
    // on the virtual clock run before the test looks at the view.
    window->touchDown(1, points.front(), t_ += 0.01);
    for (size_t i = 1; i < points.size(); ++i) window->touchMove(1, points[i], t_ += 0.01);
    window->touchUp(1, points.back(), t_ += 0.01);
    kit::RunLoop::main().advance(0.5);
  }
  void tap(Point p) { drag({p}); }

  // Reads the stored bitmap and returns a zero pixel when there is none yet. shownPixel() instead
  // asks for the view's whole picture, which also includes labels and their handles.
  kit::RGBA8 cachePixel(int x, int y) const { return view->cacheImage() ? view->cacheImage()->colorAt(x, y) : kit::RGBA8{}; }
  kit::RGBA8 shownPixel(int x, int y) const { return view->image()->colorAt(x, y); }

  kit::Ref<kit::Window> window;
  kit::Ref<OrvelDrawingView> view;
  kit::Ref<Recorder> recorder;
  double t_ = 0;
};

}  // namespace

TEST_F(OrvelDrawingViewTest, StartsWithThePenAndEmptyLists) {
  EXPECT_EQ(view->drawTool(), 0);
  EXPECT_EQ(view->lineColor(), kit::Color::black());
  EXPECT_EQ(view->lineWidth(), 10);
  EXPECT_EQ(view->lineAlpha(), 1);
  EXPECT_EQ(view->drawMode(), 1u);
  EXPECT_EQ(view->edgeSnapThreshold(), 0);
  EXPECT_EQ(view->backgroundColor(), kit::Color::clear());
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_TRUE(view->undoStates().empty());
  EXPECT_TRUE(view->redoStates().empty());
  EXPECT_FALSE(view->canUndo());
  EXPECT_FALSE(view->canRedo());
  EXPECT_EQ(view->drawings(), nullptr);
  view->undoLatestStep();  // nothing to undo or redo: no effect
  view->redoLatestStep();
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(OrvelDrawingViewTest, EveryToolCodeMakesItsTool) {
  struct Case {
    int32_t code;
    const std::type_info& type;
    int fill;  // -1: no fill flag
  };
  // The two families order their codes differently. Rectangles and ellipses have the outline first
  // and the filled form next, 3 and 4, 5 and 6; the polygons have the filled form first, as with
  // 10 and 11.
  const Case cases[] = {
      {0, typeid(OrvelDrawingPenTool), -1},          {1, typeid(OrvelDrawingLineTool), -1},
      {2, typeid(OrvelDrawingArrowTool), -1},        {3, typeid(OrvelDrawingRectangleTool), 0},
      {4, typeid(OrvelDrawingRectangleTool), 1},     {5, typeid(OrvelDrawingEllipseTool), 0},
      {6, typeid(OrvelDrawingEllipseTool), 1},       {7, typeid(OrvelDrawingEraserTool), -1},
      {8, typeid(OrvelDrawingDraggableTextTool), -1}, {10, typeid(OrvelDrawingTriangleTool), 1},
      {11, typeid(OrvelDrawingTriangleTool), 0},     {12, typeid(OrvelDrawingPentagonTool), 1},
      {13, typeid(OrvelDrawingPentagonTool), 0},     {14, typeid(OrvelDrawingHexagonTool), 1},
      {15, typeid(OrvelDrawingHexagonTool), 0},
  };
  for (const auto& c : cases) {
    view->setDrawTool(c.code);
    auto tool = view->toolWithCurrentSettings();
    ASSERT_TRUE(tool) << c.code;
    // typeid needs the object itself to give its dynamic type; applied to the pointer it would
    // name only the pointer's type.
    const OrvelDrawingTool& ref = *tool;
    EXPECT_EQ(typeid(ref), c.type) << c.code;
    if (c.fill >= 0) {
      // At most one of the three casts succeeds, and the others give null, so the flag comes from
      // the family the tool belongs to.
      bool fill = false;
      if (auto r = kit::cast<OrvelDrawingRectangleTool>(tool)) fill = r->fill();
      if (auto e = kit::cast<OrvelDrawingEllipseTool>(tool)) fill = e->fill();
      if (auto p = kit::cast<OrvelDrawingRegularPolygonTool>(tool)) fill = p->fill();
      EXPECT_EQ(fill, c.fill == 1) << c.code;
    }
  }
  // The comma operator makes sure the tool code is set before the tool is made.
  auto text = kit::cast<OrvelDrawingDraggableTextTool>((view->setDrawTool(8), view->toolWithCurrentSettings()));
  EXPECT_EQ(text->drawingView(), view);
  for (int32_t code : {-1, 9, 16, 1000}) {
    view->setDrawTool(code);
    EXPECT_EQ(view->toolWithCurrentSettings(), nullptr) << code;  // 9 without a custom tool
  }
}

TEST_F(OrvelDrawingViewTest, ShapeUndoRedoAndClear) {
  view->setDrawTool(OrvelDrawingToolTypeRectangleFill);
  view->setLineColor(kit::Color::red());
  drag({{50, 50}, {100, 100}, {150, 150}});

  ASSERT_EQ(view->pathArray().size(), 1u);
  // Kept so that the redo can be shown to bring back this very object and not an equal copy.
  auto rect = view->pathArray()[0];
  EXPECT_EQ(view->undoStates().size(), 1u);
  EXPECT_EQ(view->currentTool(), nullptr);
  EXPECT_EQ(recorder->names(), (std::vector<std::string>{"willBegin", "didEnd"}));
  EXPECT_EQ(recorder->calls[0].second, rect);
  EXPECT_EQ(recorder->calls[1].second, rect);
  EXPECT_EQ(shownPixel(100, 100), (kit::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(shownPixel(160, 160).a, 0);

  view->undoLatestStep();
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_TRUE(view->undoStates().empty());
  // One undo leaves two entries in the redo list, yet the single redo below uses up both. The
  // list's length is therefore not the number of steps that can be redone.
  EXPECT_EQ(view->redoStates().size(), 2u);
  EXPECT_EQ(shownPixel(100, 100).a, 0);

  view->redoLatestStep();
  ASSERT_EQ(view->pathArray().size(), 1u);
  EXPECT_EQ(view->pathArray().back(), rect);
  EXPECT_EQ(view->undoStates().size(), 1u);
  EXPECT_TRUE(view->redoStates().empty());
  EXPECT_EQ(shownPixel(100, 100), (kit::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(recorder->names(), (std::vector<std::string>{"willBegin", "didEnd", "didUndo", "didRedo"}));

  // a new sequence after an undo forgets the redo list
  view->undoLatestStep();
  // The drag, not the choice of tool, is what starts the new sequence.
  view->setDrawTool(OrvelDrawingToolTypeLine);
  drag({{10, 10}, {20, 20}});
  EXPECT_TRUE(view->redoStates().empty());
  EXPECT_FALSE(view->canRedo());

  view->clear();
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_TRUE(view->undoStates().empty());
  auto img = view->image();
  for (int y = 0; y < img->pixelHeight(); y += 7)
    for (int x = 0; x < img->pixelWidth(); x += 7) ASSERT_EQ(img->colorAt(x, y).a, 0) << x << "," << y;
  EXPECT_EQ(view->drawTool(), OrvelDrawingToolTypeLine);  // settings stay
  EXPECT_EQ(view->lineColor(), kit::Color::red());
}

// A clear leaves nothing on the screen, however much more than the strokes was shown: a
// background given later, kept by a commit and drawn by a redraw of the whole view. Screen
// frames keep the view's drawing and redraw only what the clear marks, so they are what shows
// a part left out.
TEST_F(OrvelDrawingViewTest, ClearLeavesNothingAfterABackgroundAndACommit) {
  view->setDrawTool(OrvelDrawingToolTypePen);
  drag({{20, 20}, {30, 25}, {40, 30}});
  // A first frame, so that the view already has a kept drawing when the background arrives.
  drawScreenFrame(*window, 1, false);
  auto ctx = kit::GraphicsContext::createImage({300, 300}, true, 1);
  ctx->setFillColor(kit::Color::red());
  ctx->fillRect({0, 0, 300, 300});
  view->setBackgroundImage(ctx->makeImage());
  view->commitAndDiscardToolStack();
  // Marks the whole view, so the next frame shows the background also where no stroke ever was.
  // The strokes stay near the top-left corner, far from the pixel at (200, 200).
  view->setNeedsDisplay();
  // Proves that the background really is on the screen; without this the check after the clear
  // could pass on a view that never showed it.
  ASSERT_EQ(drawScreenFrame(*window, 1, false)->colorAt(200, 200), (kit::RGBA8{255, 0, 0, 255}));
  view->clear();
  auto img = drawScreenFrame(*window, 1, false);
  ASSERT_EQ(img->colorAt(200, 200), (kit::RGBA8{0, 0, 0, 0})) << "the background left where no stroke was";
  for (int y = 0; y < 300; y += 7)
    for (int x = 0; x < 300; x += 7) ASSERT_EQ(img->colorAt(x, y).a, 0) << x << "," << y;
}

// A rebuild (after an undo) draws every tool into one context; each must look as it did
// when it was drawn alone.
TEST_F(OrvelDrawingViewTest, ShapesLookTheSameAfterARebuild) {
  view->setLineColor(kit::Color::blue());
  view->setLineWidth(16);
  view->setLineAlpha(0.5);
  view->setDrawTool(OrvelDrawingToolTypeHexagonFill);  // round joins, half opacity
  drag({{20, 20}, {60, 60}});
  view->setLineAlpha(1);
  view->setDrawTool(OrvelDrawingToolTypeRectangleStroke);  // square corners, opaque
  drag({{150, 150}, {250, 250}});
  // The outline is 16 wide around a corner at 150, so it reaches out to 142. Pixel (143, 143) is
  // about 9.2 from the corner, beyond the 8 that a round join would cover. It is blue only with a
  // square corner, so a join left over from the hexagon would show here.
  const auto corner = cachePixel(143, 143);
  const auto edge = cachePixel(200, 150);
  EXPECT_EQ(corner, (kit::RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(edge, (kit::RGBA8{0, 0, 255, 255}));

  // The line is there only to be undone, which redraws the hexagon and the rectangle in one pass.
  // It runs along y 290, clear of both probed pixels.
  view->setDrawTool(OrvelDrawingToolTypeLine);
  drag({{0, 290}, {290, 290}});
  view->undoLatestStep();  // full rebuild
  EXPECT_EQ(cachePixel(143, 143), corner);
  EXPECT_EQ(cachePixel(200, 150), edge);
}

TEST_F(OrvelDrawingViewTest, EraserClearsTheCache) {
  view->setLineColor(kit::Color::red());
  view->setDrawTool(OrvelDrawingToolTypeRectangleFill);
  drag({{0, 0}, {300, 300}});
  view->setDrawTool(OrvelDrawingToolTypeEraser);
  view->setLineWidth(20);
  // The eraser is 20 wide, so it clears y 140 to 160 and leaves the pixel at y 100 red. It counts
  // as a tool like the others, hence two entries in the list.
  drag({{20, 150}, {80, 150}, {150, 150}, {280, 150}, {280, 150}});
  EXPECT_EQ(cachePixel(150, 150).a, 0);
  EXPECT_EQ(cachePixel(150, 100), (kit::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(view->pathArray().size(), 2u);
}

TEST_F(OrvelDrawingViewTest, RectanglesSnapToTheEdges) {
  // The odd width shows that the right edge is taken as a whole number: x 285 snaps to 300, not
  // 300.7. With a threshold of 20, x 10 goes to 0 while 280 stays. The ellipse at x 10 also stays,
  // since only rectangles snap.
  view->setFrame({0, 0, 300.7, 300});
  view->setEdgeSnapThreshold(20);
  struct Case {
    int32_t code;
    double x;
    double expected;
  };
  const Case cases[] = {
      {OrvelDrawingToolTypeRectangleStroke, 10, 0},
      {OrvelDrawingToolTypeRectangleFill, 285, 300},
      {OrvelDrawingToolTypeRectangleStroke, 280, 280},
      {OrvelDrawingToolTypeEllipseStroke, 10, 10},
  };
  for (const auto& c : cases) {
    view->setDrawTool(c.code);
    window->touchDown(1, {c.x, 150}, t_ += 0.01);
    // Read while the finger is still down, so this is the snapped position of the first touch,
    // before any move.
    EXPECT_DOUBLE_EQ(view->currentPoint().x, c.expected) << c.code << " at " << c.x;
    window->touchUp(1, {c.x, 150}, t_ += 0.01);
  }
  view->setDrawTool(OrvelDrawingToolTypeRectangleStroke);
  drag({{100, 100}, {150, 5}});
  auto r = kit::cast<OrvelDrawingRectangleTool>(view->pathArray().back());
  EXPECT_EQ(r->lastPoint(), (Point{150, 0}));  // moves snap too
}

TEST_F(OrvelDrawingViewTest, NoToolDrawsAndReportsNothing) {
  // One code that has no tool, and the custom code while no custom tool has been set. Both must
  // leave the lists and the delegate untouched.
  for (int32_t code : {int32_t(42), int32_t(OrvelDrawingToolTypeCustom)}) {
    view->setDrawTool(code);
    drag({{10, 10}, {100, 100}});
  }
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_TRUE(view->undoStates().empty());
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(OrvelDrawingViewTest, CustomTool) {
  // Null is ignored and leaves the pen selected, whereas setting a real tool also switches the
  // view to the custom code.
  view->setCustomDrawTool(nullptr);
  EXPECT_EQ(view->drawTool(), 0);
  auto custom = std::make_shared<OrvelDrawingLineTool>();
  view->setCustomDrawTool(custom);
  EXPECT_EQ(view->drawTool(), OrvelDrawingToolTypeCustom);
  drag({{10, 10}, {100, 100}});
  ASSERT_EQ(view->pathArray().size(), 1u);
  // The view draws with the caller's own object, and gives it the current settings first: the 10
  // below is the view's default line width.
  EXPECT_EQ(view->pathArray()[0], custom);
  EXPECT_EQ(custom->lineWidth(), 10);
}

TEST_F(OrvelDrawingViewTest, DelegateHearsOnlyWhatItImplements) {
  // Only did-end is left, so the will-begin, undo and redo messages that the steps below would
  // otherwise cause must not arrive.
  recorder->mask = OrvelDrawingViewDelegate::DidEndDraw;
  view->setDrawTool(OrvelDrawingToolTypeLine);
  drag({{10, 10}, {100, 100}});
  view->undoLatestStep();
  view->redoLatestStep();
  EXPECT_EQ(recorder->names(), (std::vector<std::string>{"didEnd"}));
}

TEST_F(OrvelDrawingViewTest, PenStrokeRedrawsAroundItsNewestSegment) {
  view->setLineColor(kit::Color::green());
  // Drawn once as the screen draws it: later changes mark only what they touch.
  auto screenFrame = [&] {
    kit::Renderer::ScreenFrame screen;
    view->image();
  };
  screenFrame();
  window->touchDown(1, {10, 10}, t_ += 0.01);
  window->touchMove(1, {30, 10}, t_ += 0.01);
  // Uses up the marks of the first segment, so that the area read below belongs to the second
  // segment only.
  screenFrame();
  window->touchMove(1, {50, 10}, t_ += 0.01);  // segment (20,10)-(40,10)
  auto dirty = view->drawCache().dirty;
  ASSERT_TRUE(dirty.has_value());
  // The segment's box is 20 wide and grows by 2 * 10 on each side, which makes 60, plus one point
  // of slack. Its left edge is then at 20 - 20 = 0 or further out.
  EXPECT_LE(dirty->width(), 20 + 4 * 10 + 1);  // the segment's box grown by twice the width
  EXPECT_LE(dirty->minX(), 20 - 20);
  window->touchUp(1, {50, 10}, t_ += 0.01);
  EXPECT_EQ(cachePixel(30, 10), (kit::RGBA8{0, 255, 0, 255}));
}

// Labels of the text tool: placement, typing, moves with undo and redo, close.
TEST_F(OrvelDrawingViewTest, TextLabels) {
  view->setDrawTool(OrvelDrawingToolTypeDraggableText);
  view->setLineColor(kit::Color::red());
  tap({40, 60});
  ASSERT_EQ(view->pathArray().size(), 1u);
  auto tool = kit::cast<OrvelDrawingDraggableTextTool>(view->pathArray()[0]);
  ASSERT_TRUE(tool);
  auto label = tool->labelView();
  ASSERT_TRUE(label);
  EXPECT_EQ(view->draggableTextView(), label);
  EXPECT_EQ(label->superview(), view);
  EXPECT_EQ(label->center(), (Point{40 + 25, 60 + 50}));  // placed at the touch, then fitted around its centre
  EXPECT_EQ(label->fontSize(), 18);
  EXPECT_EQ(label->textColor(), kit::Color::red());
  EXPECT_EQ(recorder->configured, 1);
  EXPECT_TRUE(label->isShowingEditingHandles());
  EXPECT_TRUE(view->undoStates().empty());  // no entry before the first commit
  EXPECT_TRUE(label->labelTextField()->isFirstResponder());

  window->sendText("Hello");
  EXPECT_EQ(label->textValue(), "Hello");

  // a touch elsewhere with the text tool only hides the handles: the label's first commit
  window->touchDown(1, {250, 250}, t_ += 0.01);
  window->touchUp(1, {250, 250}, t_ += 0.01);
  EXPECT_FALSE(label->isShowingEditingHandles());
  EXPECT_EQ(view->pathArray().size(), 1u);
  ASSERT_EQ(view->undoStates().size(), 1u);
  EXPECT_TRUE(view->undoStates()[0]->hasPositionObject());
  const Point placed = label->center();

  // moved: one more undo entry holding the position before the move
  label->moveWithState(kit::GestureRecognizerState::Began, {60, 70});
  label->moveWithState(kit::GestureRecognizerState::Changed, {160, 170});
  label->moveWithState(kit::GestureRecognizerState::Ended, {160, 170});
  const Point moved = label->center();
  EXPECT_EQ(moved, (Point{placed.x + 100, placed.y + 100}));
  EXPECT_EQ(view->undoStates().size(), 2u);

  view->undoLatestStep();
  // Undo and redo take the label to its position over time, so its centre can be compared only
  // after the clock has moved on.
  kit::RunLoop::main().advance(0.5);
  EXPECT_EQ(label->center(), placed);
  EXPECT_EQ(view->pathArray().size(), 1u);

  // the redo of the move must not put the tool in the list a second time
  view->redoLatestStep();
  kit::RunLoop::main().advance(0.5);
  EXPECT_EQ(label->center(), moved);
  EXPECT_EQ(view->pathArray().size(), 1u);

  // both steps undone: the label leaves the view; redone: it comes back once
  view->undoLatestStep();
  view->undoLatestStep();
  kit::RunLoop::main().advance(0.5);
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_EQ(label->superview(), nullptr);
  view->redoLatestStep();
  view->redoLatestStep();
  kit::RunLoop::main().advance(0.5);
  EXPECT_EQ(view->pathArray().size(), 1u);
  EXPECT_EQ(label->superview(), view);
  EXPECT_EQ(label->center(), moved);

  // close: the tool leaves the list, the delegate hears did-end with the current tool (the
  // text tool of the last touch, which only hid the handles and so never finished)
  recorder->calls.clear();
  label->closeTap();
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_EQ(label->superview(), nullptr);
  ASSERT_EQ(recorder->names(), (std::vector<std::string>{"didEnd"}));
  EXPECT_EQ(recorder->calls[0].second, view->currentTool());
}

TEST_F(OrvelDrawingViewTest, HandlesShowInTheImageUntilSnapshotPreparation) {
  view->setDrawTool(OrvelDrawingToolTypeDraggableText);
  tap({100, 100});
  auto label = view->draggableTextView();
  ASSERT_TRUE(label);
  window->sendText("Hi");
  const kit::Rect close = label->closeButton()->frame();
  // The button's frame is in the label's coordinates, while the picture is in the view's, so the
  // point is converted before the pixel is read. It is worked out while the handles show and used
  // again once they are hidden.
  const Point inClose = label->convertPointToView(close.center(), view);
  EXPECT_GT(view->image()->colorAt(int(inClose.x), int(inClose.y)).a, 200);  // white handle
  view->prepareForSnapshot();
  EXPECT_FALSE(label->isShowingEditingHandles());
  EXPECT_EQ(view->image()->colorAt(int(inClose.x), int(inClose.y)).a, 0);
}

TEST_F(OrvelDrawingViewTest, BlankLabelLeavesTheListButStaysOnTheView) {
  view->setDrawTool(OrvelDrawingToolTypeDraggableText);
  tap({100, 100});
  auto label = view->draggableTextView();
  // Text of spaces only counts as blank when the label is committed. Hiding the handles is that
  // commit: it takes the tool out of the list, yet still adds an undo entry and reports did-end.
  window->sendText("   ");
  // Drops the messages from placing the label, so that only those of the commit are compared.
  recorder->calls.clear();
  label->hideEditingHandles();
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_EQ(label->superview(), view);
  EXPECT_EQ(view->undoStates().size(), 1u);
  EXPECT_EQ(recorder->names(), (std::vector<std::string>{"didEnd"}));
  view->clear();
  EXPECT_EQ(label->superview(), view);  // no longer a tool of the view
}

TEST_F(OrvelDrawingViewTest, LoadImageAndApplyDraw) {
  auto ctx = kit::GraphicsContext::createImage({300, 300}, false, 1);
  ctx->setFillColor(kit::Color::green());
  ctx->fillRect({0, 0, 100, 100});
  view->setDrawTool(OrvelDrawingToolTypeLine);
  drag({{10, 200}, {100, 200}});
  // Loading an image throws away the line drawn before and the undo entries, and makes the image
  // the new background.
  view->loadImage(ctx->makeImage());
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_TRUE(view->undoStates().empty());
  EXPECT_EQ(cachePixel(50, 50), (kit::RGBA8{0, 255, 0, 255}));
  EXPECT_EQ(view->backgroundImage(), view->prev_image());

  // the view's picture scaled onto a wide image of twice the size, at its top-left corner
  auto base = kit::GraphicsContext::createImage({600, 400}, false, 1);
  base->setFillColor(kit::Color::blue());
  base->fillRect({0, 0, 600, 400});
  // The 300 by 300 view is enlarged by 600 / 300 = 2, so its green square of 100 covers 200 by 200
  // of the result and the part below 400 is cut off. At (250, 250) the view is transparent, so the
  // blue base shows through.
  auto result = view->applyDrawToImage(base->makeImage());
  EXPECT_EQ(result->size(), (kit::Size{600, 400}));
  EXPECT_EQ(result->colorAt(150, 150), (kit::RGBA8{0, 255, 0, 255}));
  EXPECT_EQ(result->colorAt(250, 250), (kit::RGBA8{0, 0, 255, 255}));
}

TEST_F(OrvelDrawingViewTest, DrawModesDrawingsAndCommit) {
  auto ctx = kit::GraphicsContext::createImage({150, 150}, false, 1);
  ctx->setFillColor(kit::Color::green());
  ctx->fillRect({0, 0, 150, 150});
  view->loadImage(ctx->makeImage());
  EXPECT_EQ(cachePixel(100, 100), (kit::RGBA8{0, 255, 0, 255}));
  EXPECT_EQ(cachePixel(200, 200).a, 0);  // drawMode 1: at its own size
  // The new mode shows only when the cache is rebuilt from the background. The rectangle below is
  // drawn so that there is a step to undo, and that undo causes the rebuild: the 150-wide image
  // then fills the 300-wide view and reaches (200, 200).
  view->setDrawMode(0);
  view->setLineColor(kit::Color::red());
  view->setDrawTool(OrvelDrawingToolTypeRectangleFill);
  drag({{250, 10}, {290, 50}});
  view->undoLatestStep();  // rebuild from the background, scaled into the bounds
  EXPECT_EQ(cachePixel(200, 200), (kit::RGBA8{0, 255, 0, 255}));

  view->redoLatestStep();
  auto tools = view->drawings();  // the tools alone, without the background
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->colorAt(270, 30), (kit::RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(tools->colorAt(100, 100).a, 0);

  // Merges the tools into the background and empties their list, so the red rectangle is found in
  // the background image afterwards.
  view->commitAndDiscardToolStack();
  EXPECT_TRUE(view->pathArray().empty());
  EXPECT_EQ(view->undoStates().size(), 1u);  // the undo and redo lists stay
  ASSERT_TRUE(view->backgroundImage());
  EXPECT_EQ(view->backgroundImage()->colorAt(270, 30), (kit::RGBA8{255, 0, 0, 255}));
}

TEST_F(OrvelDrawingViewTest, TextToolOwnPositionHistory) {
  view->setDrawTool(OrvelDrawingToolTypeDraggableText);
  tap({100, 100});
  auto tool = kit::cast<OrvelDrawingDraggableTextTool>(view->pathArray().at(0));
  auto label = tool->labelView();
  EXPECT_FALSE(tool->canUndo());
  EXPECT_FALSE(tool->canRedo());
  tool->undo();  // nothing to take: no change
  const Point a = label->center();
  // The position has to be captured before the label moves, because undo returns to the last
  // captured one. Without this call the tool has nothing to undo, as the checks above show.
  tool->capturePosition();
  label->setCenter({200, 200});
  ASSERT_TRUE(tool->canUndo());
  tool->undo();
  kit::RunLoop::main().advance(0.5);
  EXPECT_EQ(label->center(), a);
  EXPECT_TRUE(tool->canRedo());
  EXPECT_TRUE(tool->redo());  // nothing left to redo afterwards
  kit::RunLoop::main().advance(0.5);
  EXPECT_EQ(label->center(), (Point{200, 200}));
  // Leaves a position to redo, so that the answer after undraw() comes from the label having left
  // the screen and not from an empty history.
  tool->undo();
  tool->undraw();
  EXPECT_FALSE(tool->canRedo());  // only while the label is on screen
}
