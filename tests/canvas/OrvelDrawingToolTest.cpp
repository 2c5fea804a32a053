// The drawing tools: their geometry and the pixels they leave in a context.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Quillmark/canvas/OrvelDrawingArrowTool.h"
#include "Quillmark/canvas/OrvelDrawingEllipseTool.h"
#include "Quillmark/canvas/OrvelDrawingEraserTool.h"
#include "Quillmark/canvas/OrvelDrawingHexagonTool.h"
#include "Quillmark/canvas/OrvelDrawingLineTool.h"
#include "Quillmark/canvas/OrvelDrawingPenTool.h"
#include "Quillmark/canvas/OrvelDrawingPentagonTool.h"
#include "Quillmark/canvas/OrvelDrawingRectangleTool.h"
#include "Quillmark/canvas/OrvelDrawingTriangleTool.h"

using namespace quillmark;
using kit::Point;

namespace {

// Checks the drawing tools without a view or touches. The first tests compare the points and path
// elements a tool computes with figures worked out by hand; the later ones draw into small bitmaps
// and read single pixels back. The helper shape() builds a tool from a start and an end point,
// while the pen and eraser are fed segment by segment. The last test looks at the context instead
// of the picture: drawing must leave its settings as they were, since several tools can share one
// context.
constexpr double kTol = 0.01;

void expectNear(Point actual, Point expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kTol) << what;
  EXPECT_NEAR(actual.y, expected.y, kTol) << what;
}

template <class T>
kit::Ref<T> shape(Point a, Point b, double width = 10, kit::Color color = kit::Color::red(), double alpha = 1) {
  auto t = std::make_shared<T>();
  t->setLineColor(color);
  t->setLineWidth(width);
  t->setLineAlpha(alpha);
  t->setInitialPoint(a);
  t->moveFromPointToPoint(a, b);
  return t;
}

// At scale 1 one point is one pixel, so probe coordinates can be used as pixel indices. The bitmap
// starts transparent, and alpha 0 therefore means that nothing was painted there.
std::unique_ptr<kit::GraphicsContext> canvas(double size = 100) {
  return kit::GraphicsContext::createImage({size, size}, false, 1);
}

}  // namespace

TEST(OrvelDrawingArrowTool, HeadGeometry) {
  struct Case {
    Point from, to;
    double width;
    Point barb1, tip, barb2;
  };
  // The barbs start from the shaft's end, not from the tip. In the first case they are 4 * 2 = 8
  // long, which gives 8 * cos 22.5 = 7.39 back and 8 * sin 22.5 = 3.06 aside: (92.61, 3.06) and
  // (92.61, -3.06).
  const Case cases[] = {
      // tip one width beyond the end, barbs four widths long at 22.5 degrees to the shaft
      {{0, 0}, {100, 0}, 2, {92.61, 3.06}, {102, 0}, {92.61, -3.06}},
      {{0, 0}, {0, 100}, 1, {-1.53, 96.30}, {0, 101}, {1.53, 96.30}},
      {{100, 50}, {40, 50}, 5, {58.48, 42.35}, {35, 50}, {58.48, 57.65}},
  };
  for (const auto& c : cases) {
    auto arrow = shape<OrvelDrawingArrowTool>(c.from, c.to, c.width);
    const kit::Path path = arrow->path();
    const auto& e = path.elements();
    // Two separate strokes: a move and a line for the shaft, then a move and two lines from barb
    // to tip to barb. The head is open, with no line joining its barbs.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].op, kit::Path::Op::Move);
    expectNear(e[0].p[0], c.from, "shaft start");
    EXPECT_EQ(e[1].op, kit::Path::Op::Line);
    expectNear(e[1].p[0], c.to, "shaft end");
    EXPECT_EQ(e[2].op, kit::Path::Op::Move);
    expectNear(e[2].p[0], c.barb1, "left barb");
    expectNear(e[3].p[0], c.tip, "tip");
    expectNear(e[4].p[0], c.barb2, "right barb");
  }
  OrvelDrawingArrowTool arrow;
  EXPECT_NEAR(arrow.angleWithFirstPointSecondPoint({0, 0}, {0, -10}), -M_PI / 2, 1e-6);
  expectNear(arrow.pointWithAngleDistance(M_PI, 3), {-3, 0}, "offset");
}

TEST(OrvelDrawingRegularPolygonTool, VerticesFollowTheDragAsDiameter) {
  struct Case {
    const char* name;
    kit::Ref<OrvelDrawingRegularPolygonTool> tool;
    std::vector<Point> expected;
  };
  // The centre is the middle of the drag and the radius half its length. For the triangle, (0, 0)
  // to (60, 80) is 100 long, so the centre is (30, 40) and the radius 50. The first vertex is at
  // (30, 90), straight along +y whatever the drag's direction, and the last repeats the first to
  // close the outline.
  const Case cases[] = {
      {"triangle", shape<OrvelDrawingTriangleTool>({0, 0}, {60, 80}),
       {{30, 90}, {73.30, 15}, {-13.30, 15}, {30, 90}}},
      {"pentagon", shape<OrvelDrawingPentagonTool>({0, 0}, {0, 100}),
       {{0, 100}, {47.55, 65.45}, {29.39, 9.55}, {-29.39, 9.55}, {-47.55, 65.45}, {0, 100}}},
      {"hexagon", shape<OrvelDrawingHexagonTool>({0, 0}, {0, 100}),
       {{0, 100}, {43.30, 75}, {43.30, 25}, {0, 0}, {-43.30, 25}, {-43.30, 75}, {0, 100}}},
  };
  for (const auto& c : cases) {
    const auto v = c.tool->vertices();
    ASSERT_EQ(v.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < v.size(); ++i) expectNear(v[i], c.expected[i], std::string(c.name) + " vertex " + std::to_string(i));
    const kit::Path path = c.tool->path();
    const auto& e = path.elements();
    ASSERT_EQ(e.size(), v.size()) << c.name;
    EXPECT_EQ(e.front().op, kit::Path::Op::Move);
    for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].op, kit::Path::Op::Line) << c.name << " not closed explicitly";
  }
}

TEST(OrvelDrawingRectangleTool, DraggedUpAndLeftKeepsTheFirstPointAsOrigin) {
  auto r = shape<OrvelDrawingRectangleTool>({50, 50}, {10, 20});
  // The size is the last point less the first, so it is negative here: 10 - 50 = -40 and 20 - 50 =
  // -30. The fill must still cover x 10 to 50 and y 20 to 50, which the three pixels below probe.
  EXPECT_EQ(r->rect(), kit::Rect(50, 50, -40, -30));
  EXPECT_EQ(r->rect().standardized(), kit::Rect(10, 20, 40, 30));

  r->setFill(true);
  auto ctx = canvas();
  r->draw(*ctx);
  auto img = ctx->makeImage();
  EXPECT_EQ(img->colorAt(30, 35).a, 255);  // inside the spanned area
  EXPECT_EQ(img->colorAt(60, 35).a, 0);
  EXPECT_EQ(img->colorAt(30, 55).a, 0);
}

TEST(OrvelDrawingPenTool, SegmentsRunThroughSampleMidpoints) {
  OrvelDrawingPenTool pen;
  EXPECT_EQ(pen.lineWidth(), 1);  // a fresh path's width
  pen.setInitialPoint({10, 10});
  // the first move of a stroke starts at the stroke's start point
  kit::Rect box1 = pen.addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint({10, 10}, {10, 10}, {30, 10});
  // Each segment runs from the midpoint of the two older samples to the midpoint of the two newer
  // ones, with the middle sample as control point. Here that is (20, 10) to (30, 20) around (30,
  // 10). Sharing the midpoint (20, 10) joins it to the first segment without a gap.
  kit::Rect box2 = pen.addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint({10, 10}, {30, 10}, {30, 30});
  const auto& e = pen.path().elements();
  ASSERT_EQ(e.size(), 5u);  // start, then move + quad per segment
  expectNear(e[1].p[0], {10, 10}, "first segment start");
  EXPECT_EQ(e[2].op, kit::Path::Op::Quad);
  expectNear(e[2].p[0], {10, 10}, "first control");
  expectNear(e[2].p[1], {20, 10}, "first end");
  expectNear(e[3].p[0], {20, 10}, "second segment starts where the first ended");
  expectNear(e[4].p[0], {30, 10}, "second control");
  expectNear(e[4].p[1], {30, 20}, "second end");
  EXPECT_NEAR(box1.minX(), 10, kTol);
  EXPECT_NEAR(box1.maxX(), 20, kTol);
  EXPECT_NEAR(box2.minX(), 20, kTol);
  EXPECT_NEAR(box2.maxY(), 20, kTol);
  EXPECT_GT(box2.maxX(), 25);  // the curve bulges toward its control point
}

// Pixels each tool leaves, probed at points chosen well away from anti-aliased edges.
TEST(OrvelDrawingTool, Pixels) {
  struct Probe {
    Point at;
    bool painted;
  };
  // The tool comes from a function, so it is built only when its case runs and is drawn into a
  // bitmap of its own.
  struct Case {
    const char* name;
    std::function<kit::Ref<OrvelDrawingTool>()> make;
    std::vector<Probe> probes;
  };
  auto filled = [](auto tool) {
    tool->setFill(true);
    return tool;
  };
  // The second segment repeats the point (80, 50). The first one ends at the midpoint (50, 50),
  // and only the repeat carries the stroke on to x 80.
  auto pen = [] {
    auto p = std::make_shared<OrvelDrawingPenTool>();
    p->setLineColor(kit::Color::red());
    p->setLineWidth(10);
    p->setLineAlpha(1);
    p->setInitialPoint({20, 50});
    p->addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint({20, 50}, {20, 50}, {80, 50});
    p->addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint({20, 50}, {80, 50}, {80, 50});
    return p;
  };
  // For the 10-wide line starting at x 20, pixel (16, 50) is about 3.5 from the end and inside the
  // round cap. Pixel (16, 45) is 3.5 and 4.5 away, about 5.7 in all, so it lies beyond the radius
  // of 5, though a square cap would cover it.
  const Case cases[] = {
      // round caps: covered on the axis beyond the end, not in the corner a square cap fills
      {"line", [] { return shape<OrvelDrawingLineTool>({20, 50}, {80, 50}); },
       {{{50, 50}, true}, {{16.5, 50.5}, true}, {{16.5, 45.5}, false}, {{50, 40}, false}}},
      {"pen", pen, {{{50, 50}, true}, {{16.5, 50.5}, true}, {{16.5, 45.5}, false}, {{50, 58}, false}}},
      // square cap: the shaft's start is covered in the corner too
      {"arrow", [] { return shape<OrvelDrawingArrowTool>({20, 50}, {60, 50}, 4); },
       {{{40, 50}, true}, {{18.5, 48.5}, true}, {{63.5, 50.5}, true}, {{40, 56}, false}}},
      {"rectangle stroke", [] { return shape<OrvelDrawingRectangleTool>({20, 20}, {80, 80}); },
       {{{20.5, 50.5}, true}, {{50, 50}, false}, {{16.5, 50.5}, true}, {{12, 50}, false}}},
      // filled: no outline beyond the rectangle
      {"rectangle fill", [&] { return filled(shape<OrvelDrawingRectangleTool>({20, 20}, {80, 80})); },
       {{{50, 50}, true}, {{21, 50}, true}, {{17.5, 50.5}, false}}},
      {"ellipse stroke", [] { return shape<OrvelDrawingEllipseTool>({20, 20}, {80, 80}); },
       {{{20.5, 50.5}, true}, {{50, 50}, false}, {{22, 22}, false}}},
      {"ellipse fill", [&] { return filled(shape<OrvelDrawingEllipseTool>({20, 20}, {80, 80})); },
       {{{50, 50}, true}, {{17.5, 50.5}, false}, {{22, 22}, false}}},
      // polygons: a filled one keeps an outline in the line width
      {"hexagon stroke", [] { return shape<OrvelDrawingHexagonTool>({50, 10}, {50, 90}); },
       {{{50.5, 90.5}, true}, {{50.5, 93.5}, true}, {{50, 50}, false}}},
      {"hexagon fill", [&] { return filled(shape<OrvelDrawingHexagonTool>({50, 10}, {50, 90})); },
       {{{50, 50}, true}, {{50.5, 93.5}, true}, {{50.5, 97.5}, false}}},
      {"triangle fill", [&] { return filled(shape<OrvelDrawingTriangleTool>({50, 10}, {50, 90})); },
       {{{50, 50}, true}, {{50.5, 93.5}, true}, {{10, 10}, false}}},
      {"pentagon stroke", [] { return shape<OrvelDrawingPentagonTool>({50, 10}, {50, 90}); },
       {{{50.5, 90.5}, true}, {{50, 50}, false}}},
  };
  for (const auto& c : cases) {
    auto ctx = canvas();
    c.make()->draw(*ctx);
    auto img = ctx->makeImage();
    for (const auto& p : c.probes) {
      // The cast drops the fraction, so 16.5 reads pixel 16, whose centre is at 16.5. Probes
      // ending in .5 thus name the exact centre of the pixel they test.
      auto px = img->colorAt(int(p.at.x), int(p.at.y));
      if (p.painted) {
        EXPECT_EQ(px, (kit::RGBA8{255, 0, 0, 255})) << c.name << " at " << p.at.x << "," << p.at.y;
      } else {
        EXPECT_EQ(px.a, 0) << c.name << " at " << p.at.x << "," << p.at.y;
      }
    }
  }
}

TEST(OrvelDrawingTool, OpacityAndEraser) {
  auto ctx = canvas();
  ctx->setFillColor(kit::Color::blue());
  ctx->fillRect({0, 0, 100, 100});
  // half-opaque fill over blue
  {
    auto r = shape<OrvelDrawingRectangleTool>({0, 0}, {50, 100}, 10, kit::Color::red(), 0.5);
    r->setFill(true);
    r->draw(*ctx);
  }
  // the eraser clears whatever its colour and opacity
  auto eraser = std::make_shared<OrvelDrawingEraserTool>();
  eraser->setLineColor(kit::Color::green());
  eraser->setLineAlpha(0.2);
  eraser->setLineWidth(20);
  eraser->setInitialPoint({0, 80});
  // A single segment ends at the midpoint of its last two samples, so the sample at x 200 is
  // needed to take the stroke to x 100, the right edge. At 20 wide it clears y 70 to 90, which
  // leaves the pixel at y 95 alone.
  eraser->addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint({0, 80}, {0, 80}, {200, 80});
  eraser->draw(*ctx);
  auto img = ctx->makeImage();
  auto half = img->colorAt(25, 25);
  // Half red over opaque blue gives about 128 red and 127 blue, and the result stays opaque.
  EXPECT_NEAR(half.r, 128, 2);
  EXPECT_NEAR(half.b, 127, 2);
  EXPECT_EQ(half.a, 255);
  EXPECT_EQ(img->colorAt(75, 25), (kit::RGBA8{0, 0, 255, 255}));
  EXPECT_EQ(img->colorAt(25, 80).a, 0);
  EXPECT_EQ(img->colorAt(75, 80).a, 0);
  EXPECT_EQ(img->colorAt(75, 95).a, 255);
}

// Every tool restores the context it drew into, so a shape drawn after another in one pass
// (a rebuild after undo) looks as it did when first drawn on its own.
TEST(OrvelDrawingTool, LeavesTheContextStateAsFound) {
  // Width 7, green and opacity 0.3 differ from the values set on the context below, so a setting
  // that a tool failed to restore would show up in the comparison.
  std::vector<std::pair<const char*, kit::Ref<OrvelDrawingTool>>> tools = {
      {"line", shape<OrvelDrawingLineTool>({10, 10}, {90, 90}, 7, kit::Color::green(), 0.3)},
      {"arrow", shape<OrvelDrawingArrowTool>({10, 10}, {90, 90}, 7, kit::Color::green(), 0.3)},
      {"rectangle", shape<OrvelDrawingRectangleTool>({10, 10}, {90, 90}, 7, kit::Color::green(), 0.3)},
      {"ellipse", shape<OrvelDrawingEllipseTool>({10, 10}, {90, 90}, 7, kit::Color::green(), 0.3)},
      {"triangle", shape<OrvelDrawingTriangleTool>({10, 10}, {90, 90}, 7, kit::Color::green(), 0.3)},
      {"pentagon", shape<OrvelDrawingPentagonTool>({10, 10}, {90, 90}, 7, kit::Color::green(), 0.3)},
      {"hexagon", shape<OrvelDrawingHexagonTool>({10, 10}, {90, 90}, 7, kit::Color::green(), 0.3)},
  };
  auto pen = std::make_shared<OrvelDrawingPenTool>();
  pen->setLineColor(kit::Color::green());
  pen->setLineAlpha(0.3);
  pen->setLineWidth(7);
  pen->setInitialPoint({10, 10});
  pen->addPathPreviousPreviousPointWithPreviousPointWithCurrentPoint({10, 10}, {10, 10}, {50, 50});
  tools.push_back({"pen", pen});
  for (auto& [name, tool] : tools) {
    // A new context for each tool, so that one tool's leftovers cannot be blamed on the next.
    auto ctx = canvas();
    ctx->setAlpha(1);
    ctx->setLineWidth(2);
    ctx->setLineCap(kit::LineCap::Butt);
    ctx->setLineJoin(kit::LineJoin::Miter);
    ctx->setFillColor(kit::Color::blue());
    ctx->setStrokeColor(kit::Color::blue());
    ctx->setBlendMode(kit::BlendMode::Normal);
    tool->draw(*ctx);
    EXPECT_EQ(ctx->alpha(), 1) << name;
    EXPECT_EQ(ctx->lineWidth(), 2) << name;
    EXPECT_EQ(ctx->lineCap(), kit::LineCap::Butt) << name;
    EXPECT_EQ(ctx->lineJoin(), kit::LineJoin::Miter) << name;
    EXPECT_EQ(ctx->fillColor(), kit::Color::blue()) << name;
    EXPECT_EQ(ctx->strokeColor(), kit::Color::blue()) << name;
    EXPECT_EQ(ctx->blendMode(), kit::BlendMode::Normal) << name;
  }
}
