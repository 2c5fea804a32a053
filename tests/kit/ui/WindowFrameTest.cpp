// The window's frame draws only what changed: after every kind of change its pixels must be
// those of a frame drawn whole, and a frame in which nothing changed draws nothing.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ShapeLayer.h"
#include "kit/ui/Window.h"
#include "kit/ui/WindowFrame.h"

using namespace kit;

namespace {

Ref<Image> framePicture(Size s, Color a, Color b) {
  auto ctx = GraphicsContext::createImage(s, false, 1);
  ctx->setFillColor(a);
  ctx->fillRect(Rect({0, 0}, s));
  ctx->setFillColor(b);
  ctx->fillEllipseInRect(Rect(s.width / 4, s.height / 4, s.width / 2, s.height / 2));
  return ctx->makeImage();
}

// Draws the rectangles of its model; a change of one asks for that part only.
class SketchView : public View {
 public:
  using View::View;
  std::vector<std::pair<Rect, Color>> marks;
  void draw(GraphicsContext& ctx, const Rect&) override {
    for (auto& [r, c] : marks) {
      ctx.setFillColor(c);
      ctx.fillRect(r);
    }
  }
  bool canDrawIntoTarget() const override { return true; }
};

struct FrameScene {
  Ref<Window> window = Window::create(Rect(0, 0, 200, 300));
  Ref<View> page = View::create(Rect(0, 0, 200, 300));
  Ref<View> canvas = View::create(Rect(10, 20, 180, 200));
  std::vector<Ref<ImageView>> layers;
  Ref<View> button = View::create(Rect(20, 240, 60, 30));
  Ref<View> sticker = View::create(Rect(100, 60, 60, 40));
  Ref<View> stickerText = View::create(Rect(5, 5, 30, 20));
  // Empty until a picture arrives (read in the background, as thumbnails are): one in the
  // sticker, one among the kept layers.
  Ref<ImageView> stickerPicture = ImageView::create(Rect(36, 4, 20, 20));
  Ref<ImageView> emptyLayer = ImageView::create(Rect(120, 130, 40, 40));
  Ref<Label> label = Label::create(Rect(90, 240, 100, 30));
  Ref<ScrollView> scroll = ScrollView::create(Rect(120, 150, 60, 60));
  Ref<View> scrolled = View::create(Rect(0, 0, 60, 200));
  Ref<SketchView> sketch = std::make_shared<SketchView>(Rect(0, 0, 180, 200));
  Ref<ShapeLayer> shape = ShapeLayer::create();
  Ref<View> turned = View::create(Rect(30, 150, 40, 30));

  FrameScene() {
    window->setBackgroundColor(Color(0.2, 0.2, 0.2, 1));
    page->setBackgroundColor(Color(0.93, 0.93, 0.9, 1));
    window->addSubview(page);
    canvas->setBackgroundColor(Color::whiteColor());
    canvas->setClipsToBounds(true);
    page->addSubview(canvas);
    for (int i = 0; i < 5; ++i) {
      auto v = ImageView::create(Rect(10 + 25 * i, 15 + 20 * i, 90, 70));
      v->setImage(framePicture({90, 70}, Color(i / 5.0, 0.4, 1 - i / 5.0, i % 2 ? 0.7 : 1), Color(1, 1, 1, 0.6)));
      if (i == 3) v->setAlpha(0.6);
      canvas->addSubview(v);
      layers.push_back(v);
    }
    canvas->addSubview(sketch);
    canvas->addSubview(emptyLayer);
    sketch->marks = {{Rect(20, 150, 30, 20), Color(1, 0, 0, 1)}};
    // A transparent view casting the shadow of its content.
    sticker->setBackgroundColor(std::nullopt);
    stickerText->setBackgroundColor(Color(0, 0.5, 0, 1));
    sticker->addSubview(stickerText);
    sticker->addSubview(stickerPicture);
    sticker->layer().setShadowColor(Color::black());
    sticker->layer().setShadowOpacity(1);
    sticker->layer().setShadowRadius(4);
    sticker->layer().setShadowOffset({0, 5});
    canvas->addSubview(sticker);
    // A rounded button with a shadow.
    button->setBackgroundColor(Color(0.1, 0.3, 0.8, 1));
    button->layer().setCornerRadius(15);
    button->layer().setShadowOpacity(0.8);
    button->layer().setShadowRadius(3);
    button->layer().setShadowOffset({0, 2});
    page->addSubview(button);
    label->setText("Layers");
    label->setTextColor(Color::black());
    page->addSubview(label);
    scrolled->setBackgroundColor(Color(0.9, 0.6, 0.1, 1));
    auto band = View::create(Rect(0, 80, 60, 20));
    band->setBackgroundColor(Color(0.1, 0.1, 0.1, 1));
    scrolled->addSubview(band);
    scroll->addSubview(scrolled);
    scroll->setContentSize({60, 200});
    page->addSubview(scroll);
    // A shape sublayer reaching outside its view.
    auto holder = View::create(Rect(150, 10, 20, 20));
    Path path;
    path.addEllipseInRect(Rect(-10, -10, 40, 40));
    shape->setPath(path);
    shape->setStrokeColor(Color(0.6, 0, 0.6, 1));
    shape->setFillColor(std::nullopt);
    shape->setLineWidth(3);
    holder->layer().addSublayer(shape);
    page->addSubview(holder);
    turned->setBackgroundColor(Color(0.5, 0.1, 0.1, 1));
    turned->setTransform(AffineTransform::rotation(0.4));
    page->addSubview(turned);
  }
};

struct FrameUnderTest {
  WindowFrame frame;
  FrameUnderTest(const Window& w, double scale) {
    const Size points = w.bounds().size;
    frame.reset(int(points.width * scale), int(points.height * scale), points);
  }
};

int frameChannelDifference(uint32_t p, uint32_t q) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)));
  return worst;
}

// "" when the frames are the same but for antialiasing where a drawn part's edge cuts a
// turned or curved edge (its pixel is covered a little differently: a few pixels, a few levels);
// else the first pixel that differs more.
std::string frameDifference(const WindowFrame& a, const WindowFrame& b) {
  int cut = 0;
  std::string first;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(a.data() + size_t(y) * size_t(a.stride()));
    const auto* rb = reinterpret_cast<const uint32_t*>(b.data() + size_t(y) * size_t(b.stride()));
    for (int x = 0; x < a.pixelWidth(); ++x) {
      const int d = frameChannelDifference(ra[x], rb[x]);
      if (d == 0) continue;
      ++cut;
      if (d > 16 && first.empty()) {
        char line[96];
        std::snprintf(line, sizeof line, "pixel %d,%d: %08x, drawn whole %08x", x, y, ra[x], rb[x]);
        first = line;
      }
    }
  }
  if (!first.empty()) return first;
  return cut > 64 ? std::to_string(cut) + " pixels differ a little" : "";
}

// The window drawn whole as a first screen frame (a scene made anew keeps nothing yet): what the
// frame must show, up to rounding.
struct DirectDrawing {
  cairo_surface_t* surface;
  explicit DirectDrawing(Window& w, double scale) {
    Renderer::ScreenFrame screen;
    const Size points = w.bounds().size;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(points.width * scale), int(points.height * scale));
    cairo_t* cr = cairo_create(surface);
    {
      auto ctx = GraphicsContext::wrap(cr, points, scale);
      w.layoutTree();
      Renderer::renderView(w, *ctx);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~DirectDrawing() { cairo_surface_destroy(surface); }
};

// "" when `frame` shows what `direct` does up to rounding (a few levels) and antialiasing where
// a drawn part cut an edge; else how it differs.
std::string staleness(const WindowFrame& frame, const DirectDrawing& direct) {
  const uint8_t* d = cairo_image_surface_get_data(direct.surface);
  const int stride = cairo_image_surface_get_stride(direct.surface);
  int off = 0;
  for (int y = 0; y < frame.pixelHeight(); ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(frame.data() + size_t(y) * size_t(frame.stride()));
    const auto* rb = reinterpret_cast<const uint32_t*>(d + size_t(y) * size_t(stride));
    for (int x = 0; x < frame.pixelWidth(); ++x) {
      const int diff = frameChannelDifference(ra[x], rb[x]);
      if (diff > 24) {
        char line[96];
        std::snprintf(line, sizeof line, "pixel %d,%d: %08x, drawn directly %08x", x, y, ra[x], rb[x]);
        return line;
      }
      off += diff > 3;
    }
  }
  return off > 64 ? std::to_string(off) + " pixels differ" : "";
}

int largestFrameDifference(const WindowFrame& a, const WindowFrame& b) {
  int worst = 0;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    const auto* ra = reinterpret_cast<const uint32_t*>(a.data() + size_t(y) * size_t(a.stride()));
    const auto* rb = reinterpret_cast<const uint32_t*>(b.data() + size_t(y) * size_t(b.stride()));
    for (int x = 0; x < a.pixelWidth(); ++x) worst = std::max(worst, frameChannelDifference(ra[x], rb[x]));
  }
  return worst;
}

TEST(WindowFrameTest, FramesThatDrawOnlyWhatChangedMatchFramesDrawnWhole) {
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    FrameScene s;
    Renderer::keepRuns(s.canvas, {s.layers[2]});
    FrameUnderTest kept(*s.window, scale);
    ASSERT_TRUE(kept.frame.draw(*s.window));
    // What changes, and whether it shows.
    struct Change {
      std::string what;
      std::function<void(FrameScene&)> change;
      bool shows = true;
    };
    const std::vector<Change> changes = {
        {"a layer moves", [](FrameScene& t) { t.layers[2]->setCenter({t.layers[2]->center().x + 13.5, t.layers[2]->center().y + 4}); }},
        {"a still layer moves", [](FrameScene& t) { t.layers[0]->setCenter({t.layers[0]->center().x + 7, t.layers[0]->center().y}); }},
        {"a picture changes", [](FrameScene& t) { t.layers[1]->setImage(framePicture({90, 70}, Color(0, 0, 0, 1), Color(1, 1, 0, 1))); }},
        {"a layer's alpha", [](FrameScene& t) { t.layers[4]->setAlpha(0.3); }},
        {"a layer is hidden", [](FrameScene& t) { t.layers[0]->setHidden(true); }},
        {"and shown again", [](FrameScene& t) { t.layers[0]->setHidden(false); }},
        {"a layer goes to the front", [](FrameScene& t) { t.canvas->bringSubviewToFront(t.layers[1]); }},
        {"a layer is removed", [](FrameScene& t) { t.layers[4]->removeFromSuperview(); }},
        {"a layer is added", [](FrameScene& t) {
           auto v = ImageView::create(Rect(60, 90, 50, 50));
           v->setImage(framePicture({50, 50}, Color(0.3, 0.9, 0.3, 0.8), Color(0, 0, 0, 1)));
           t.canvas->addSubview(v);
         }},
        {"part of a drawing is asked again", [](FrameScene& t) {
           t.sketch->marks.push_back({Rect(60, 160, 12, 9), Color(0, 0, 1, 1)});
           t.sketch->setNeedsDisplayInRect(Rect(60, 160, 12, 9));
         }},
        {"a drawing is asked again whole", [](FrameScene& t) {
           t.sketch->marks.clear();
           t.sketch->setNeedsDisplay();
         }},
        {"the canvas's colour", [](FrameScene& t) { t.canvas->setBackgroundColor(Color(1, 0.95, 0.8, 1)); }},
        {"the page's alpha", [](FrameScene& t) { t.page->setAlpha(0.9); }},
        {"a border", [](FrameScene& t) {
           t.layers[0]->layer().setBorderWidth(3);
           t.layers[0]->layer().setBorderColor(Color(1, 0, 0, 1));
         }},
        {"a button's shadow", [](FrameScene& t) { t.button->layer().setShadowOffset({2, 6}); }},
        {"a button moves", [](FrameScene& t) { t.button->setCenter({t.button->center().x + 9, t.button->center().y - 2}); }},
        {"a sticker's content moves", [](FrameScene& t) { t.stickerText->setCenter({t.stickerText->center().x + 6, 15}); }},
        {"a picture arrives in the sticker", [](FrameScene& t) {
           t.stickerPicture->setImage(framePicture({20, 20}, Color(0.9, 0.1, 0.6, 1), Color(1, 1, 1, 1)));
         }},
        {"a picture arrives in an empty layer", [](FrameScene& t) {
           t.emptyLayer->setImage(framePicture({40, 40}, Color(0.1, 0.7, 0.9, 1), Color(0, 0, 0, 1)));
         }},
        {"a sticker moves", [](FrameScene& t) { t.sticker->setCenter({t.sticker->center().x - 31, t.sticker->center().y + 17}); }},
        {"a label's text", [](FrameScene& t) { t.label->setText("Layers and more"); }},
        {"a scroll", [](FrameScene& t) { t.scroll->setContentOffset({0, 70}); }},
        {"a sublayer's path", [](FrameScene& t) {
           Path path;
           path.addRect(Rect(-12, -4, 44, 30));
           t.shape->setPath(path);
         }},
        {"a turned view turns", [](FrameScene& t) { t.turned->setTransform(AffineTransform::rotation(0.9)); }},
        {"the live set changes", [](FrameScene& t) { Renderer::keepRuns(t.canvas, {t.layers[0]}); }, false},
        {"runs dropped", [](FrameScene& t) { Renderer::dropRuns(*t.canvas); }, false},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
      const auto& [what, change, shows] = changes[i];
      SCOPED_TRACE(what);
      change(s);
      EXPECT_EQ(kept.frame.draw(*s.window), shows);
      FrameUnderTest whole(*s.window, scale);
      ASSERT_TRUE(whole.frame.draw(*s.window));
      // A change that does not show (which runs are kept) draws nothing: the pixels shown are
      // those of before, which differ from a frame drawn whole now only by rounding.
      if (shows) EXPECT_EQ(frameDifference(kept.frame, whole.frame), "");
      else EXPECT_LE(largestFrameDifference(kept.frame, whole.frame), 2);
      // The same scene made anew, drawn once as the screen draws it.
      FrameScene fresh;
      for (size_t j = 0; j <= i; ++j)
        if (changes[j].shows) changes[j].change(fresh);
      EXPECT_EQ(staleness(kept.frame, DirectDrawing(*fresh.window, scale)), "") << "against a frame drawn without kept pictures";
      EXPECT_FALSE(kept.frame.draw(*s.window)) << "nothing changed since";
    }
  }
}

// Kept pictures are put over the frame by our own loop where cairo would copy them pixel for
// pixel: two scenes changed alike, one drawn so and the other by cairo, show the very same
// bytes, whole frames and frames that draw only what changed.
TEST(WindowFrameTest, KeptPicturesPutOverByOurOwnLoopAreCairosBytes) {
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    FrameScene own, byCairo;
    for (auto* s : {&own, &byCairo}) Renderer::keepRuns(s->canvas, {s->layers[2]});
    FrameUnderTest ownFrame(*own.window, scale), cairoFrame(*byCairo.window, scale);
    const std::vector<std::pair<std::string, std::function<void(FrameScene&)>>> changes = {
        {"the first frame", [](FrameScene&) {}},
        {"the frame again, the runs kept", [](FrameScene& s) { s.layers[2]->setCenter({60, 70}); }},
        {"the live layer moves", [](FrameScene& s) { s.layers[2]->setCenter({73.5, 74}); }},
        {"a still layer moves", [](FrameScene& s) { s.layers[0]->setCenter({s.layers[0]->center().x + 7, 50}); }},
        {"a layer's alpha", [](FrameScene& s) { s.layers[4]->setAlpha(0.3); }},
        {"part of a drawing is asked again", [](FrameScene& s) {
           s.sketch->marks.push_back({Rect(60, 160, 12, 9), Color(0, 0, 1, 1)});
           s.sketch->setNeedsDisplayInRect(Rect(60, 160, 12, 9));
         }},
        {"a button over the canvas moves", [](FrameScene& s) { s.button->setCenter({50, 150}); }},
        {"the canvas's colour", [](FrameScene& s) { s.canvas->setBackgroundColor(Color(1, 0.95, 0.8, 0.5)); }},
    };
    const uint64_t builds = Renderer::flattenedRunBuilds();
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(what);
      change(own);
      change(byCairo);
      ownFrame.frame.draw(*own.window);
      Renderer::setOwnRunCompositing(false);
      cairoFrame.frame.draw(*byCairo.window);
      Renderer::setOwnRunCompositing(true);
      EXPECT_EQ(largestFrameDifference(ownFrame.frame, cairoFrame.frame), 0);
    }
    EXPECT_GT(Renderer::flattenedRunBuilds(), builds) << "runs were kept as pictures";
  }
}

TEST(WindowFrameTest, ASmallChangeDrawsOnlyAroundIt) {
  FrameScene s;
  FrameUnderTest f(*s.window, 2);
  ASSERT_TRUE(f.frame.draw(*s.window));
  EXPECT_EQ(f.frame.lastDrawn(), Rect(0, 0, 400, 600));
  s.sketch->marks.push_back({Rect(60, 160, 10, 10), Color(0, 0, 1, 1)});
  s.sketch->setNeedsDisplayInRect(Rect(60, 160, 10, 10));
  ASSERT_TRUE(f.frame.draw(*s.window));
  const Rect drawn = f.frame.lastDrawn();
  EXPECT_LE(drawn.width(), 24);
  EXPECT_LE(drawn.height(), 24);
  EXPECT_TRUE(drawn.contains(Rect(2 * 70, 2 * 180, 20, 20))) << "the canvas is at (10, 20)";
}

// A closed screen's kept shadows are megabytes each: they go with the next frame, however few
// other views came and went since.
TEST(WindowFrameTest, WhatIsKeptForAViewThatWentIsLetGoByTheNextFrame) {
  struct Case {
    const char* name;
    bool background;
  };
  for (const Case c : {Case{"the shadow of a rounded background", true}, Case{"the shadow of what it draws", false}}) {
    SCOPED_TRACE(c.name);
    auto window = Window::create(Rect(0, 0, 200, 300));
    window->setBackgroundColor(Color::whiteColor());
    WindowFrame frame;
    ASSERT_TRUE(frame.reset(400, 600, window->bounds().size));
    frame.draw(*window);
    const size_t before = Renderer::keptPictureBytes();
    {
      auto card = View::create(Rect(20, 20, 150, 200));
      if (c.background) {
        card->setBackgroundColor(Color(0.9, 0.8, 0.2, 1));
        card->layer().setCornerRadius(8);
      } else {
        card->setBackgroundColor(std::nullopt);
        auto square = View::create(Rect(10, 10, 60, 60));
        square->setBackgroundColor(Color::black());
        card->addSubview(square);
      }
      card->layer().setShadowOpacity(0.5);
      card->layer().setShadowRadius(6);
      card->layer().setShadowOffset({0, 4});
      window->addSubview(card);
      ASSERT_TRUE(frame.draw(*window));
      ASSERT_GT(Renderer::keptPictureBytes(), before) << "kept while it is shown";
      card->removeFromSuperview();
    }
    frame.draw(*window);
    EXPECT_EQ(Renderer::keptPictureBytes(), before);
  }
}


// One colour over its bounds, given when it is made: nothing asks for it to be drawn again.
class MadeColourTile : public View {
 public:
  MadeColourTile(const Rect& frame, Color c) : View(frame), colour_(c) {}
  void draw(GraphicsContext& ctx, const Rect&) override {
    ctx.setFillColor(colour_);
    ctx.fillRect(bounds());
  }

 private:
  Color colour_;
};

// A view made where one that went had been (the allocator hands its memory back, its layer's
// too) is another view: the frame draws it, though it comes in where the one that went was, as
// the same kind of view looking the same but for what it draws. It was shown in another window
// first (with a tint of its own, moving it asks nothing to be drawn), so no request to draw it
// is left for this window's frame.
TEST(WindowFrameTest, AViewMadeWhereOneThatWentWasIsDrawn) {
  auto window = Window::create(Rect(0, 0, 200, 300));
  window->setBackgroundColor(Color::whiteColor());
  auto holder = View::create(Rect(20, 20, 160, 160));
  window->addSubview(holder);
  WindowFrame frame;
  ASSERT_TRUE(frame.reset(200, 300, window->bounds().size));
  auto tile = [](Color c) {
    auto t = std::make_shared<MadeColourTile>(Rect(10, 10, 60, 60), c);
    t->setTintColor(Color::black());
    return t;
  };
  const void* goneView = nullptr;
  const void* goneLayer = nullptr;
  {
    auto red = tile(Color(1, 0, 0, 1));
    holder->addSubview(red);
    ASSERT_TRUE(frame.draw(*window));
    goneView = red.get();
    goneLayer = &red->layer();
    red->removeFromSuperview();
  }
  // Tiles are made, and kept so that the next one is made elsewhere, until one lands where the
  // red one was.
  std::vector<Ref<MadeColourTile>> elsewhere;
  Ref<MadeColourTile> blue;
  for (int i = 0; i < 1000 && !blue; ++i) {
    auto t = tile(Color(0, 0, 1, 1));
    if (static_cast<const void*>(t.get()) == goneView && static_cast<const void*>(&t->layer()) == goneLayer) blue = t;
    else elsewhere.push_back(t);
  }
  ASSERT_TRUE(blue) << "no tile was made where the red one was";
  elsewhere.clear();
  auto otherWindow = Window::create(Rect(0, 0, 100, 100));
  otherWindow->addSubview(blue);
  WindowFrame otherFrame;
  ASSERT_TRUE(otherFrame.reset(100, 100, otherWindow->bounds().size));
  ASSERT_TRUE(otherFrame.draw(*otherWindow));
  holder->addSubview(blue);

  EXPECT_TRUE(frame.draw(*window));
  const auto pixel = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(frame.data() + size_t(y) * size_t(frame.stride()))[x] & 0xffffff;
  };
  EXPECT_EQ(pixel(60, 60), 0x0000ffu) << "the blue tile, at (30, 30) to (90, 90)";
  FrameUnderTest whole(*window, 1);
  ASSERT_TRUE(whole.frame.draw(*window));
  EXPECT_EQ(frameDifference(frame, whole.frame), "");
}

}  // namespace
