// Work the renderer leaves out: what an opaque view paints over, the transparent margins of
// large pictures, and new pixels for every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/View.h"

#include "PixelDifference.h"
#include "ScreenFrame.h"

namespace {

using kit::Color;
using kit::Rect;

// A view that counts how often it is drawn, painting itself green.
class CountingView : public kit::View {
 public:
  using View::View;
  int draws = 0;
  void draw(kit::GraphicsContext& ctx, const Rect&) override {
    ++draws;
    ctx.setFillColor(Color(0, 1, 0, 1));
    ctx.fillRect(bounds());
  }
};

// An image view showing a picture of `frame`'s size.
kit::Ref<kit::ImageView> pictureView(Rect frame, kit::Ref<kit::Image> image) {
  auto v = kit::ImageView::withImage(std::move(image));
  v->setFrame(frame);
  return v;
}

kit::Ref<kit::Image> picture(kit::Size s, Color c, bool holeInCorner = false) {
  auto ctx = kit::GraphicsContext::createImage(s, false, 1);
  ctx->setFillColor(c);
  ctx->fillRect(Rect({0, 0}, s));
  if (holeInCorner) ctx->clearRect({0, 0, 1, 1});
  return ctx->makeImage();
}

// A 100x80 root holding the counting view under a cover made by each case.
struct ShortcutScene {
  kit::Ref<kit::View> root = kit::View::create({0, 0, 100, 80});
  kit::Ref<CountingView> under = std::make_shared<CountingView>(Rect{0, 0, 100, 80});
  ShortcutScene() {
    root->setBackgroundColor(Color(1, 1, 1, 1));
    root->addSubview(under);
  }
};

TEST(RendererShortcutsTest, ViewsUnderAnOpaqueCoverAreNotDrawn) {
  struct Case {
    std::string what;
    bool drawn;  // whether the view beneath must still be drawn
    std::function<kit::Ref<kit::View>()> cover;
  };
  auto plain = [](Rect frame, Color bg) {
    auto v = kit::View::create(frame);
    v->setBackgroundColor(bg);
    return v;
  };
  const Color red(1, 0, 0, 1);
  const std::vector<Case> cases = {
      {"opaque background over everything", false, [&] { return plain({0, 0, 100, 80}, red); }},
      {"larger than the root", false, [&] { return plain({-20, -20, 200, 200}, red); }},
      {"translucent background", true, [&] { return plain({0, 0, 100, 80}, Color(1, 0, 0, 0.99)); }},
      {"half transparent view", true,
       [&] {
         auto v = plain({0, 0, 100, 80}, red);
         v->setAlpha(0.5);
         return v;
       }},
      {"rounded corners", true,
       [&] {
         auto v = plain({0, 0, 100, 80}, red);
         v->layer().setCornerRadius(8);
         return v;
       }},
      {"rotated", true,
       [&] {
         auto v = plain({-30, -30, 160, 140}, red);
         v->setTransform(kit::AffineTransform::rotation(0.2));
         return v;
       }},
      {"scaled up, still square", false,
       [&] {
         auto v = plain({25, 20, 50, 40}, red);
         v->setTransform(kit::AffineTransform::scale(2, 2));
         return v;
       }},
      {"a pixel short", true, [&] { return plain({0, 0, 99, 80}, red); }},
      {"edge inside a pixel", true, [&] { return plain({0.5, 0, 100, 80}, red); }},
      {"hidden", true,
       [&] {
         auto v = plain({0, 0, 100, 80}, red);
         v->setHidden(true);
         return v;
       }},
      {"opaque picture", false, [&] { return pictureView({0, 0, 100, 80}, picture({100, 80}, red)); }},
      {"picture with one clear pixel", true,
       [&] { return pictureView({0, 0, 100, 80}, picture({100, 80}, red, true)); }},
      {"picture off the pixel grid", true, [&] { return pictureView({0.25, 0, 100, 80}, picture({100, 80}, red)); }},
      {"picture off the grid, a pixel beyond", false,
       [&] { return pictureView({-1.25, -1.25, 102.5, 82.5}, picture({100, 80}, red)); }},
      {"cover deeper in a sibling", false,
       [&] {
         auto holder = kit::View::create({0, 0, 100, 80});
         auto inner = kit::View::create({0, 0, 100, 80});
         holder->addSubview(inner);
         inner->addSubview(plain({0, 0, 100, 80}, red));
         return holder;
       }},
      {"cover cut by a clipping parent", true,
       [&] {
         auto holder = kit::View::create({0, 0, 60, 80});
         holder->setClipsToBounds(true);
         holder->addSubview(plain({0, 0, 100, 80}, red));
         return holder;
       }},
  };
  for (const auto& c : cases) {
    ShortcutScene s;
    s.root->addSubview(c.cover());
    auto frame = kit::renderViewToImage(*s.root, 1, true);
    ASSERT_TRUE(frame) << c.what;
    EXPECT_EQ(s.under->draws > 0, c.drawn) << c.what;
    // Whatever was skipped, the frame is what the cover shows where it is opaque.
    if (!c.drawn) {
      EXPECT_EQ(frame->colorAt(50, 40), (kit::RGBA8{255, 0, 0, 255})) << c.what;
    }
  }
}

// Only the area being drawn needs covering: a cover of the dirty rectangle is enough.
TEST(RendererShortcutsTest, ACoverOfTheDirtyAreaIsEnough) {
  ShortcutScene s;
  auto cover = kit::View::create({10, 10, 40, 30});
  cover->setBackgroundColor(Color(1, 0, 0, 1));
  s.root->addSubview(cover);
  auto ctx = kit::GraphicsContext::createImage({100, 80}, false, 2);
  kit::Renderer::renderView(*s.root, *ctx, Rect{20, 15, 10, 10});
  EXPECT_EQ(s.under->draws, 0);
  kit::Renderer::renderView(*s.root, *ctx, Rect{5, 15, 10, 10});
  EXPECT_EQ(s.under->draws, 1);
}

// A large picture is drawn only where it has pixels; at any scale that must look as the
// picture drawn whole (the reference's border of nearly clear pixels makes it drawn whole and
// filter at its edges as the margins do).
TEST(RendererShortcutsTest, TransparentMarginsOfLargePicturesAreSkippedUnseen) {
  auto badge = [](int margin, uint32_t border) {
    kit::PixelBuffer px(300 + 2 * margin, 200 + 2 * margin);
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) px.row(y)[x] = border;
    // The first two rows and columns of the badge are clear, so its drawn edge falls inside
    // a target pixel and the filter reaches past it.
    for (int y = 2; y < 200; ++y)
      for (int x = 2; x < 300; ++x) px.row(y + margin)[x + margin] = (x / 10 + y / 10) % 2 ? 0xFFC02020u : 0x80004080u;
    return kit::Image::fromPixels(std::move(px));
  };
  const int M = 150;
  auto wide = badge(M, 0), tight = badge(5, 1u << 24);
  // Whole points at whole scales: both land on the pixel grid.
  for (double scale : {1.0, 2.0, 3.0}) {
    auto a = kit::View::create({0, 0, 200, 160}), b = kit::View::create({0, 0, 200, 160});
    // The same badge at the same place: the 600x500 picture shown at 120x100.
    a->addSubview(pictureView({10, 20, 120, 100}, wide));
    const double k = 120.0 / 600;
    b->addSubview(pictureView({10 + (M - 5) * k, 20 + (M - 5) * k, 310 * k, 210 * k}, tight));
    auto pa = kit::renderViewToImage(*a, scale, false), pb = kit::renderViewToImage(*b, scale, false);
    EXPECT_LE(largestChannelDifference(*pa, *pb), 2) << "scale " << scale;
  }
}

// A large picture reduced through the wide filter (a stroke's picture, made finer than it is
// shown) is drawn only where its rows have pixels: every pixel comes out as drawing it whole did
// (clipped to where it has pixels, with the filter's reach, when that is little of it), over a
// clear target or over pixels already there, at every reduction, offset and clip; thin strokes,
// lone dots, translucent pixels, picture edges and a dot stamped after the picture was looked
// at included.
TEST(RendererShortcutsTest, ReducedPicturesDrawnWhereTheyHavePixelsAreTheWholeDrawing) {
  // A wavy antialiased stroke, dots in rows of their own, a translucent blob over the right edge
  // and pixels in the first and last rows; the stroke, an outline and the dots, in wide margins;
  // dust.
  auto strokes = [](int kind) {
    auto ctx = kit::GraphicsContext::createImage({900, 1400}, false, 1);
    const bool margins = kind == 1;
    if (kind == 2) {
      // Dust: lone pixels scattered over it, at every phase of the output's pixels.
      ctx->setFillColor(Color(0.9, 0.9, 0.2, 1));
      for (int k = 0; k < 90; ++k) ctx->fillRect({double(k * 53 % 899), double(k * 31 % 1399), 1, 1});
      return ctx->makeImage();
    }
    kit::Path wave;
    wave.moveTo({margins ? 240.0 : 40.0, 260});
    for (int i = 1; i <= 20; ++i) wave.lineTo({(margins ? 240 : 40) + 17.0 * i, 260 + 30.0 * i + 50 * std::sin(i * 0.7)});
    ctx->setStrokeColor(Color(0.9, 0.2, 0.1, 1));
    ctx->setLineWidth(9);
    ctx->addPath(wave);
    ctx->strokePath();
    if (margins) {
      // An outline: pixels at both ends of its rows.
      ctx->setStrokeColor(Color(0.3, 0.9, 0.4, 1));
      ctx->setLineWidth(12);
      ctx->strokeEllipseInRect({200, 500, 520, 700});
    }
    ctx->setFillColor(Color(0.1, 0.3, 0.9, 1));
    ctx->fillEllipseInRect({500, 900, 3, 3});
    // Lone pixels, each in rows of its own, which the filter spreads over their neighbours.
    for (const kit::Point p : {kit::Point{450, 120}, kit::Point{161, 1150}, kit::Point{760, 1303}, kit::Point{620, 1007}})
      ctx->fillRect({p.x, p.y, 2, 2});
    if (!margins) {
      ctx->fillEllipseInRect({120, 1100, 5, 2});
      ctx->setFillColor(Color(0.2, 0.8, 0.3, 0.4));
      ctx->fillEllipseInRect({820, 900, 200, 160});
      ctx->fillRect({300, 0, 40, 1});
      ctx->fillRect({0, 1399, 900, 1});
    }
    return ctx->makeImage();
  };
  struct Case {
    double scale;  // output pixels per point
    Rect frame;    // where the 900x1400 picture is shown, in points
    std::optional<Rect> clip;
    bool overPixels;
  };
  const Case cases[] = {
      {3, {10.25, 7.5, 100, 155.6}, std::nullopt, false},       // a third of its size
      {1, {3.5, 2.75, 349, 543}, std::nullopt, true},            // 2.6 times smaller
      {2, {0, 0, 100, 155.5}, std::nullopt, false},              // 4.5 times
      {1, {20.4, 11.6, 97, 151}, Rect(40, 30, 60, 90), true},    // 9 times, clipped
      {1, {0, 0, 650, 1011}, std::nullopt, true},                // 1.38 times: past the plain filter
      {2.5, {-40.5, -60.25, 150, 233}, std::nullopt, false},     // 2.4 times, partly off the target
  };
  // The first picture with a dot stamped later into an empty part of it, as a brush stamps
  // its overlay: what it holds is brought up to date from the stamp's square alone.
  auto stamped = [&] {
    auto image = strokes(0);
    auto ctx = kit::GraphicsContext::createOverImage(*image);
    EXPECT_TRUE(image->contentCells());
    const Rect dot(660, 220, 26, 26);
    ctx->setFillColor(Color(0.8, 0.1, 0.6, 1));
    ctx->fillEllipseInRect(dot);
    image->noteEditedOver(dot.insetBy(-2, -2));
    return image;
  };
  for (int kind : {0, 1, 2, 3}) {
    const auto image = kind == 3 ? stamped() : strokes(kind);
    ASSERT_TRUE(image->contentCells());
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "picture " << kind << ", " << c.frame.width() << " points wide");
      auto view = pictureView(c.frame, image);
      const Size canvas(std::max(60.0, c.frame.maxX() + 20), std::max(60.0, c.frame.maxY() + 20));
      auto target = [&] {
        auto ctx = kit::GraphicsContext::createImage(canvas, false, c.scale);
        if (c.overPixels)
          for (int i = 0; i < 12; ++i) {
            ctx->setFillColor(Color(i / 12.0, 0.5, 1 - i / 12.0, i % 3 ? 1 : 0.5));
            ctx->fillRect({0, i * canvas.height / 12, canvas.width, canvas.height / 12});
          }
        if (c.clip) ctx->clipToRect(*c.clip);
        ctx->translateCTM(c.frame.x(), c.frame.y());
        return ctx;
      };
      auto drawn = target();
      view->draw(*drawn, view->bounds());
      auto whole = target();
      whole->setInterpolationQuality(kit::InterpolationQuality::High);
      const Rect r = view->bounds();
      const Rect content = image->contentPixelBounds();
      if (content.width() * content.height() < 0.8 * 900 * 1400) {
        const double sx = r.width() / 900, sy = r.height() / 1400;
        const double mx = 2 + std::ceil(1 / std::min(1.0, sx * c.scale)), my = 2 + std::ceil(1 / std::min(1.0, sy * c.scale));
        whole->clipToRect(Rect(r.x() + (content.x() - mx) * sx, r.y() + (content.y() - my) * sy,
                               (content.width() + 2 * mx) * sx, (content.height() + 2 * my) * sy));
      }
      whole->drawImage(*image, r);
      EXPECT_TRUE(drawn->makeImage()->pixels().bytes == whole->makeImage()->pixels().bytes);
    }
  }
}

// On the screen, pictures behind one that paints all but the edge pixels of the canvas (a
// photo over the whole canvas, which lands between pixels) show only at those pixels: they are
// drawn there alone and keep no drawing, and the frame is the one drawn with every picture
// whole (as when every picture has a pixel not quite opaque, but for those). Views of other
// kinds, and pictures drawn through a group or turned, are drawn as before.
TEST(RendererShortcutsTest, PicturesUnderAPictureOverTheCanvasAreDrawnOnlyAroundIt) {
  auto noisy = [](int w, int h, uint32_t seed, bool margins, bool faintMiddle = false) {
    kit::PixelBuffer px(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const bool inside = !margins || (x > w / 4 && x < w * 3 / 4 && y > h / 5 && y < h / 2);
        px.row(y)[x] = inside ? 0xFF000000u | (seed >> 8) : 0;
      }
    if (faintMiddle) px.row(h / 2)[w / 2] = 0xFEC86432u;  // alpha 254
    return kit::Image::fromPixels(std::move(px));
  };
  struct Scene {
    kit::Ref<kit::View> root = kit::View::create({0, 0, 120, 170});
    kit::Ref<kit::View> canvas = kit::View::create({10.3, 7.7, 90.4, 140.6});
    std::vector<kit::Ref<kit::View>> covered;
    kit::Ref<kit::ImageView> top;
  };
  // Pictures reduced and enlarged, a cut-out, one at half alpha, a turned one, a plain view, a
  // small one at the edge;
  // unless `opaque`, every picture has its middle pixel not quite opaque.
  auto scene = [&](bool opaque) {
    Scene s;
    s.root->setBackgroundColor(Color(1, 1, 1, 1));
    s.canvas->setClipsToBounds(true);
    s.root->addSubview(s.canvas);
    const Rect all = s.canvas->bounds();
    auto add = [&](kit::Ref<kit::View> v) {
      s.canvas->addSubview(v);
      s.covered.push_back(v);
    };
    add(pictureView(all, noisy(397, 611, 1, false, !opaque)));
    add(pictureView(all, noisy(300, 500, 2, true)));
    auto faint = pictureView(all, noisy(180, 280, 3, false, !opaque));
    faint->setAlpha(0.5);
    add(faint);
    auto turned = pictureView(all.insetBy(10, 20), noisy(200, 300, 4, false, !opaque));
    turned->setTransform(kit::AffineTransform::rotation(0.3));
    add(turned);
    add(std::make_shared<CountingView>(all));
    add(pictureView({0, 30.3, 40.2, 61}, noisy(97, 151, 7, false)));  // shows at the left edge alone
    add(pictureView(all, noisy(150, 233, 5, false, !opaque)));
    s.top = pictureView(all, noisy(271, 422, 6, false, !opaque));
    s.canvas->addSubview(s.top);
    s.canvas->addSubview(pictureView({30, 40, 25, 18}, picture({25, 18}, Color(0.2, 0.4, 0.9, 0.6))));
    kit::Renderer::keepRuns(s.canvas, std::vector<kit::Ref<kit::View>>{});
    return s;
  };
  auto onScreen = [](kit::View& root, double scale) {
    kit::Renderer::ScreenFrame screen;
    return kit::renderViewToImage(root, scale, true);
  };
  for (double scale : {2.0, 3.0}) {
    SCOPED_TRACE(scale);
    Scene shown = scene(true), whole = scene(false);
    auto frame = onScreen(*shown.root, scale);
    auto expected = onScreen(*whole.root, scale);
    ASSERT_TRUE(frame && expected);
    // Pixels that differ but for the faint ones, all about the canvas's middle, and the output
    // pixels the filters reach from them.
    auto differing = [&](const kit::Image& a, const kit::Image& b) {
      const double mx = (10.3 + 90.4 / 2) * scale, my = (7.7 + 140.6 / 2) * scale;
      int n = 0;
      for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
          if (std::abs(x + 0.5 - mx) > 6 || std::abs(y + 0.5 - my) > 6) n += a.pixels().pixel(x, y) != b.pixels().pixel(x, y);
      return n;
    };
    EXPECT_EQ(differing(*frame, *expected), 0);
    ASSERT_TRUE(whole.covered[0]->drawCache().image) << "drawn whole under a picture that is not opaque";
    EXPECT_TRUE(shown.top->drawCache().image);
    for (size_t i : {0, 1, 5, 6}) EXPECT_FALSE(shown.covered[i]->drawCache().image) << "drawn around the top one alone";
    // Shown in full when the picture over them goes.
    shown.top->setHidden(true);
    whole.top->setHidden(true);
    auto uncovered = onScreen(*shown.root, scale);
    auto uncoveredWhole = onScreen(*whole.root, scale);
    EXPECT_EQ(differing(*uncovered, *uncoveredWhole), 0);
    kit::Renderer::dropRuns(*shown.canvas);
    kit::Renderer::dropRuns(*whole.canvas);
    // Pictures of the canvas for files after such a frame (a save's flattened image after each
    // change, from the pixels kept below the view that changed; at the file's scale and the
    // screen's) are those of a twin shown alike and drawn whole each time: what the screen left
    // of the covered pictures neither spoils the kept pixels nor shows in the files.
    Scene kept = scene(true), twin = scene(true);
    ASSERT_TRUE(onScreen(*kept.root, scale) && onScreen(*twin.root, scale));
    EXPECT_FALSE(kept.covered[0]->drawCache().image) << "drawn around the top one alone";
    kit::Renderer::keepFilePrefix(kept.canvas);
    const uint64_t prefixesUsed = kit::Renderer::filePrefixesUsed();
    for (double fileScale : {1.0, scale})
      for (const Rect at : {Rect(30, 40, 25, 18), Rect(50, 70, 25, 18), Rect(12, 90, 25, 18)}) {
        SCOPED_TRACE(testing::Message() << "file at scale " << fileScale << ", front view at " << at.x());
        kept.canvas->subviews().back()->setFrame(at);
        twin.canvas->subviews().back()->setFrame(at);
        auto file = kit::renderViewToImage(*kept.canvas, fileScale, true);
        auto drawnWhole = kit::renderViewToImage(*twin.canvas, fileScale, true);
        ASSERT_TRUE(file && drawnWhole);
        EXPECT_TRUE(file->pixels().bytes == drawnWhole->pixels().bytes);
      }
    EXPECT_GT(kit::Renderer::filePrefixesUsed(), prefixesUsed) << "the kept pixels were used";
    kit::Renderer::dropFilePrefix(*kept.canvas);
    kit::Renderer::dropRuns(*kept.canvas);
    kit::Renderer::dropRuns(*twin.canvas);
  }
}

// Selecting another layer splits the runs elsewhere and makes their images again: the pixels
// the pictures behind drew around the one in front are kept, so a split seen before draws no
// picture again, and a picture that changed is drawn anew; the frames are those of a twin
// that never split otherwise.
TEST(RendererShortcutsTest, PicturesDrawnAroundAreKeptAcrossSelections) {
  auto noisy = [](int w, int h, uint32_t seed) {
    kit::PixelBuffer px(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        px.row(y)[x] = 0xFF000000u | (seed >> 8);
      }
    return kit::Image::fromPixels(std::move(px));
  };
  struct Scene {
    kit::Ref<kit::View> root = kit::View::create({0, 0, 120, 170});
    kit::Ref<kit::View> canvas = kit::View::create({10.3, 7.7, 90.4, 140.6});
    std::vector<kit::Ref<kit::ImageView>> layers;
  };
  // Pictures over the whole canvas, reduced and enlarged, off the pixel grid.
  auto scene = [&] {
    Scene s;
    s.root->setBackgroundColor(Color(1, 1, 1, 1));
    s.canvas->setClipsToBounds(true);
    s.root->addSubview(s.canvas);
    for (uint32_t i = 0; i < 7; ++i) {
      s.layers.push_back(pictureView(s.canvas->bounds(), noisy(150 + 61 * int(i), 233 + 97 * int(i), i + 1)));
      s.canvas->addSubview(s.layers.back());
    }
    return s;
  };
  auto frame = [](Scene& s, size_t selected) {
    kit::Renderer::keepRuns(s.canvas, std::vector<kit::Ref<kit::View>>{s.layers[selected]});
    kit::Renderer::ScreenFrame screen;
    return kit::renderViewToImage(*s.root, 3, true);
  };
  auto same = [](const kit::Ref<kit::Image>& a, const kit::Ref<kit::Image>& b) {
    return a && b && a->pixels().bytes == b->pixels().bytes;
  };
  Scene shown = scene();
  // The pictures behind the one in front of the run below stay drawn around alone.
  for (size_t selected : {5u, 4u, 5u}) ASSERT_TRUE(frame(shown, selected));
  struct Case {
    const char* what;
    size_t selected;
    bool changePicture;  // the back picture shows another picture first
  };
  for (const Case& c : {Case{"a split seen before", 4, false}, Case{"and back", 5, false},
                        Case{"a covered picture changed", 4, true}}) {
    SCOPED_TRACE(c.what);
    Scene twin = scene();
    if (c.changePicture) {
      shown.layers[0]->setImage(noisy(170, 260, 99));
      twin.layers[0]->setImage(noisy(170, 260, 99));
    }
    const uint64_t before = kit::Renderer::picturesDrawnAround();
    auto again = frame(shown, c.selected);
    const uint64_t drawn = kit::Renderer::picturesDrawnAround() - before;
    EXPECT_TRUE(same(again, frame(twin, c.selected)));
    if (c.changePicture) EXPECT_EQ(drawn, 1u) << "the changed picture alone is drawn again";
    else EXPECT_EQ(drawn, 0u) << "every picture drawn around was drawn so before";
    kit::Renderer::dropRuns(*twin.canvas);
  }
  kit::Renderer::dropRuns(*shown.canvas);
}

// A picture made at another scale than the screen's (an export, a save's flattened image)
// draws image views straight into it and leaves what they keep for the screen alone, however
// many are made; the screen's frames asked twice in a row at a new scale (a zoom) make the
// views keep that scale instead.
TEST(RendererShortcutsTest, APictureAtAnotherScaleLeavesTheScreensDrawingsAlone) {
  // A picture, and a view that must be drawn through a picture of its own (it cannot draw
  // straight into the target).
  auto scene = [] {
    auto root = kit::View::create({0, 0, 100, 80});
    root->addSubview(pictureView({10, 10, 60, 40}, picture({120, 80}, Color(0.9, 0.3, 0.1, 0.8))));
    root->addSubview(std::make_shared<CountingView>(Rect(72.5, 50.25, 20, 15)));
    return root;
  };
  auto root = scene();
  auto badge = std::static_pointer_cast<kit::ImageView>(root->subviews()[0]);
  auto counting = std::static_pointer_cast<CountingView>(root->subviews()[1]);
  auto screenFrame = [&](double scale) {
    kit::Renderer::ScreenFrame screen;
    return kit::renderViewToImage(*root, scale, true);
  };
  screenFrame(3);
  const auto kept = badge->drawCache().image;
  const auto countingKept = counting->drawCache().image;
  ASSERT_TRUE(kept && countingKept);

  auto exported = kit::renderViewToImage(*root, 1, true);
  EXPECT_EQ(badge->drawCache().image, kept) << "the screen's drawing is kept";
  auto fresh = kit::renderViewToImage(*scene(), 1, true);
  int worst = 0;
  for (int y = 0; y < fresh->pixelHeight(); ++y)
    for (int x = 0; x < fresh->pixelWidth(); ++x) {
      auto p = fresh->colorAt(x, y), q = exported->colorAt(x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
  EXPECT_LE(worst, 2) << "the export shows what a fresh picture shows";
  screenFrame(3);
  EXPECT_EQ(badge->drawCache().image, kept);
  for (int i = 0; i < 3; ++i) {
    auto again = kit::renderViewToImage(*root, 1, true);
    EXPECT_EQ(badge->drawCache().image, kept) << "exported again";
    EXPECT_EQ(counting->drawCache().image, countingKept) << "exported again";
    EXPECT_TRUE(again->pixels().bytes == exported->pixels().bytes) << "the same picture each time";
  }
  const int draws = counting->draws;
  screenFrame(3);
  EXPECT_EQ(counting->draws, draws) << "the screen has nothing to draw again after the exports";

  screenFrame(2);
  screenFrame(2);
  ASSERT_TRUE(badge->drawCache().image);
  EXPECT_EQ(badge->drawCache().image->scale(), 2) << "a second picture at a new scale keeps that scale";
}

// Pictures at another scale made between screen frames that show the views from a kept run
// (saves while the editor is on screen): each frame shows the views at the scale they keep, so
// no two pictures come in a row and the screen's drawings stay.
TEST(RendererShortcutsTest, PicturesBetweenFramesFromKeptRunsLeaveTheScreensDrawingsAlone) {
  auto root = kit::View::create({0, 0, 100, 80});
  root->setBackgroundColor(Color(1, 1, 1, 1));
  auto canvas = kit::View::create({0, 0, 100, 80});
  root->addSubview(canvas);
  std::vector<kit::Ref<kit::ImageView>> layers;
  for (int i = 0; i < 3; ++i) {
    layers.push_back(pictureView({5.0 + 20 * i, 10, 40, 30}, picture({80, 60}, Color(0.3 * i, 0.5, 0.9, 0.8))));
    canvas->addSubview(layers.back());
  }
  kit::Renderer::keepRuns(canvas, std::vector<kit::Ref<kit::View>>{layers[2]});
  auto screen = [&] {
    kit::Renderer::ScreenFrame frame;
    return kit::renderViewToImage(*root, 3, true);
  };
  screen();
  screen();  // the run is kept, and drawn from its image
  const auto kept = layers[0]->drawCache().image;
  ASSERT_TRUE(kept);
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    layers[2]->setCenter({layers[2]->center().x + 3, layers[2]->center().y});
    screen();
    kit::renderViewToImage(*root, 1, true);
    EXPECT_EQ(layers[0]->drawCache().image, kept) << "the screen's drawing is kept";
  }
  kit::Renderer::dropRuns(*canvas);
}

// Frames drawn one after another reuse one image when nobody kept the last one, and show
// nothing of the previous frame; a frame someone kept is left alone.
TEST(RendererShortcutsTest, FramesReuseTheirPixelsOnlyWhenNobodyKeptThem) {
  for (bool opaque : {true, false}) {
    SCOPED_TRACE(opaque);
    auto root = kit::View::create({0, 0, 60, 40});
    auto square = kit::View::create({5, 5, 10, 10});
    square->setBackgroundColor(Color(0, 0, 1, 1));
    root->addSubview(square);

    kit::Ref<kit::Image> frame;
    kit::renderViewIntoFrame(*root, 2, opaque, frame);
    ASSERT_TRUE(frame);
    const kit::Image* first = frame.get();
    square->setCenter({40, 20});
    kit::renderViewIntoFrame(*root, 2, opaque, frame);
    EXPECT_EQ(frame.get(), first);
    auto fresh = kit::renderViewToImage(*root, 2, opaque);
    EXPECT_TRUE(frame->pixels().bytes == fresh->pixels().bytes);
    EXPECT_EQ(frame->colorAt(20, 20).b, 0) << "the square's old place is cleared";

    kit::Ref<kit::Image> kept = frame;
    const auto keptPixels = kept->pixels().bytes;
    square->setCenter({10, 10});
    kit::renderViewIntoFrame(*root, 2, opaque, frame);
    EXPECT_NE(frame.get(), kept.get());
    EXPECT_TRUE(kept->pixels().bytes == keptPixels);
  }
}

// A flattened run holding an opaque full-size picture is drawn from an image known to be
// opaque, and the frame is still the picture drawn directly.
TEST(RendererShortcutsTest, FlattenedRunOverAnOpaquePictureMatchesDirectDrawing) {
  auto root = kit::View::create({0, 0, 120, 90});
  root->setBackgroundColor(Color(1, 1, 1, 1));
  auto canvas = kit::View::create({10, 5, 100, 80});
  canvas->setBackgroundColor(Color(0.2, 0.2, 0.2, 1));
  root->addSubview(canvas);
  canvas->addSubview(pictureView({0, 0, 100, 80}, picture({100, 80}, Color(0.1, 0.5, 0.9, 1))));
  std::vector<kit::Ref<kit::ImageView>> layers;
  for (int i = 0; i < 4; ++i) {
    auto v = kit::ImageView::withImage(picture({30, 20}, Color(i / 4.0, 0.3, 0.2, i % 2 ? 0.5 : 1)));
    v->setCenter({20.0 + 15 * i, 15.0 + 14 * i});
    canvas->addSubview(v);
    layers.push_back(v);
  }
  auto moving = layers[2];
  kit::Renderer::beginFlattening(canvas, {moving});
  for (int step = 0; step < 3; ++step) {
    moving->setCenter({moving->center().x + 5.5, moving->center().y + 2.25});
    auto flat = kit::renderViewToImage(*root, 3, true);
    kit::Renderer::endFlattening(*canvas);
    auto direct = kit::renderViewToImage(*root, 3, true);
    kit::Renderer::beginFlattening(canvas, {moving});
    int worst = 0;
    for (int y = 0; y < flat->pixelHeight(); ++y)
      for (int x = 0; x < flat->pixelWidth(); ++x) {
        auto p = flat->colorAt(x, y), q = direct->colorAt(x, y);
        worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
      }
    EXPECT_LE(worst, 2) << "step " << step;
  }
  kit::Renderer::endFlattening(*canvas);
}

}  // namespace

// A layer without a picture keeps no drawing (a project of thousands of empty layers would
// otherwise hold a full-size image for each), nor does a button without a background picture
// (a transparent button over the gallery's video would be blended in every frame); once one
// gets a picture it shows it, and losing it again frees the drawing.
TEST(RendererShortcutsTest, ViewsWithoutAPictureKeepNoDrawing) {
  struct Case {
    std::string what;
    kit::Ref<kit::View> view;
    std::function<void(kit::Ref<kit::Image>)> show;
  };
  auto imageView = kit::ImageView::create({0, 0, 100, 80});
  auto button = kit::Button::create(kit::ButtonType::Custom, {0, 0, 100, 80});
  button->setTitle("Add");
  const std::vector<Case> cases = {
      {"an image view", imageView, [&](kit::Ref<kit::Image> p) { imageView->setImage(std::move(p)); }},
      {"a button", button, [&](kit::Ref<kit::Image> p) { button->setBackgroundImage(std::move(p)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = kit::View::create({0, 0, 100, 80});
    root->setBackgroundColor(Color(1, 1, 1, 1));
    root->addSubview(c.view);
    auto shown = drawScreenFrame(*root, 2);
    EXPECT_FALSE(c.view->drawCache().image);
    EXPECT_EQ(shown->colorAt(10, 10).r, 255);

    c.show(picture({100, 80}, Color(0, 0, 1, 1)));
    shown = drawScreenFrame(*root, 2);
    EXPECT_TRUE(c.view->drawCache().image);
    EXPECT_EQ(shown->colorAt(10, 10).b, 255);
    EXPECT_EQ(shown->colorAt(10, 10).r, 0);

    c.show(nullptr);
    shown = drawScreenFrame(*root, 2);
    EXPECT_FALSE(c.view->drawCache().image);
    EXPECT_EQ(shown->colorAt(10, 10).r, 255);
  }
}

// Pictures among a view's subviews that lack their kept drawings get them side by side on
// worker threads: the frame is the one drawn from drawings kept one by one (an image view of
// another class is kept in order, as before), and each keeps its drawing at the frame's density.
TEST(RendererShortcutsTest, PicturesKeptSideBySideDrawAsWhenKeptInTurn) {
  class InTurn : public kit::ImageView {
   public:
    using ImageView::ImageView;
  };
  auto noisy = [](int w, int h, uint32_t seed) {
    kit::PixelBuffer px(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t a = (x + y) % 5 ? 255 : seed >> 24;
        px.row(y)[x] = a << 24 | (((seed >> 8) & 0xFF) * a / 255) << 16 | (((seed >> 16) & 0xFF) * a / 255) << 8 |
                       (x * a / 255 / 4);
      }
    return kit::Image::fromPixels(std::move(px));
  };
  auto scene = [&](bool inTurn) {
    auto root = kit::View::create({0, 0, 90, 120});
    root->setBackgroundColor(Color(1, 1, 1, 1));
    for (int i = 0; i < 6; ++i) {
      auto image = noisy(40 + 37 * i, 50 + 23 * i, uint32_t(i + 1));
      kit::Ref<kit::ImageView> v = inTurn ? std::make_shared<InTurn>(image) : kit::ImageView::withImage(image);
      v->setFrame({double(3 * i), double(7 * i), 50.5, 61.25});
      if (i % 2) v->setTransform(kit::AffineTransform::rotation(0.2 * i).scaled(1.1, 0.9));
      v->setAlpha(i == 3 ? 0.6 : 1);
      root->addSubview(v);
    }
    return root;
  };
  for (double scale : {0.92, 2.0}) {
    SCOPED_TRACE(scale);
    auto sideBySide = scene(false), inTurn = scene(true);
    auto a = drawScreenFrame(*sideBySide, scale);
    // The second frame of the other, when every picture there has its kept drawing too.
    drawScreenFrame(*inTurn, scale);
    auto b = drawScreenFrame(*inTurn, scale);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->pixels().bytes == b->pixels().bytes);
    for (const auto& v : sideBySide->subviews()) {
      ASSERT_TRUE(v->drawCache().image);
      EXPECT_TRUE(v->drawCache().valid);
    }
    // Drawn again, from what was kept: the same frame.
    auto again = drawScreenFrame(*sideBySide, scale);
    EXPECT_TRUE(again->pixels().bytes == a->pixels().bytes);
  }
  // A large picture that lacks its kept drawing alone, drawn in bands of rows side by side:
  // reduced a lot, a little (as a photo over the canvas), enlarged, off the pixel grid.
  struct Alone {
    int w, h;
    Rect frame;
    double scale;
  };
  for (const Alone& c : {Alone{1300, 1900, {0.5, 0.25, 330, 450}, 2.0}, Alone{1080, 1920, {3.3, 1.7, 330, 586.5}, 3.0},
                         Alone{200, 300, {0, 0, 410.4, 600.6}, 2.0}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at scale " << c.scale);
    auto image = noisy(c.w, c.h, 11);
    auto alone = kit::View::create({0, 0, 420, 620}), inTurn = kit::View::create({0, 0, 420, 620});
    for (auto& root : {alone, inTurn}) root->setBackgroundColor(Color(1, 1, 1, 1));
    alone->addSubview(pictureView(c.frame, image));
    kit::Ref<kit::ImageView> other = std::make_shared<InTurn>(image);
    other->setFrame(c.frame);
    inTurn->addSubview(other);
    auto a = drawScreenFrame(*alone, c.scale);
    drawScreenFrame(*inTurn, c.scale);
    auto b = drawScreenFrame(*inTurn, c.scale);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->pixels().bytes == b->pixels().bytes);
    ASSERT_TRUE(alone->subviews().front()->drawCache().image);
    EXPECT_TRUE(alone->subviews().front()->drawCache().image->pixels().bytes ==
                other->drawCache().image->pixels().bytes);
  }
}

// A picture reduced a lot, drawn into files (exports, flattened saves): its drawing on the file's
// pixel grid is kept and reused, gives the very bytes of the first file, shows what drawing it
// straight shows (up to rounding: it is drawn apart, then over the file), wherever it is moved,
// and leaves the screen's drawing alone; a new picture is drawn anew.
TEST(RendererShortcutsTest, PicturesDrawnForFilesAreKeptAndShowWhatDrawingStraightShows) {
  class Straight : public kit::ImageView {
   public:
    using ImageView::ImageView;
  };
  auto big = [](uint32_t seed) {
    kit::PixelBuffer px(300, 240);
    for (int y = 0; y < px.height; ++y)
      for (int x = 0; x < px.width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        px.row(y)[x] = (x / 30 + y / 20) % 3 ? 0xFF000000u | (seed >> 8) : 0;
      }
    return kit::Image::fromPixels(std::move(px));
  };
  auto scene = [&](bool straight, const kit::Ref<kit::Image>& image) {
    auto root = kit::View::create({0, 0, 120, 100});
    root->setBackgroundColor(Color(1, 1, 1, 1));
    kit::Ref<kit::ImageView> v = straight ? std::make_shared<Straight>(image) : kit::ImageView::withImage(image);
    v->setFrame({10, 7, 99.7, 79.3});  // a size of no whole pixels, as layers have
    root->addSubview(v);
    return std::make_pair(root, v);
  };
  auto straightFile = [&](const kit::Ref<kit::Image>& image, std::optional<kit::Point> center) {
    auto s = scene(true, image);
    if (center) s.second->setCenter(*center);
    drawScreenFrame(*s.first, 2);
    return kit::renderViewToImage(*s.first, 1, true);
  };
  const auto first = big(1), second = big(2);
  auto [root, view] = scene(false, first);
  drawScreenFrame(*root, 2);
  const auto screenDrawing = view->drawCache().image;
  const auto expected = straightFile(first, std::nullopt);
  kit::Ref<kit::Image> firstFile;
  for (int file = 0; file < 2; ++file) {
    auto made = kit::renderViewToImage(*root, 1, true);
    EXPECT_LE(largestChannelDifference(*made, *expected), 2) << "file " << file;
    if (firstFile) {
      EXPECT_TRUE(made->pixels().bytes == firstFile->pixels().bytes) << "drawn from what was kept";
    }
    firstFile = made;
    drawScreenFrame(*root, 2);
    EXPECT_EQ(view->drawCache().image, screenDrawing) << "the screen's drawing stays";
  }
  view->setImage(second);
  drawScreenFrame(*root, 2);
  EXPECT_LE(largestChannelDifference(*kit::renderViewToImage(*root, 1, true), *straightFile(second, std::nullopt)), 2)
      << "a new picture";
  // Moved off the pixel grid, and then by whole pixels: it still shows what drawing it straight
  // there shows.
  for (kit::Point center : {kit::Point{60.1, 47.35}, kit::Point{63.1, 42.35}}) {
    view->setCenter(center);
    drawScreenFrame(*root, 2);
    auto moved = kit::renderViewToImage(*root, 1, true);
    EXPECT_LE(largestChannelDifference(*moved, *straightFile(second, center)), 2) << center.x;
  }
}

// Pictures for files of a container drawn again and again, one subview changing in between (a
// save after each move): they start from the pixels kept before the lowest subview that changed,
// and are byte for byte the pictures drawn whole; whatever changes below or around that point
// (a lower subview, the container's colour, the picture's size) is drawn anew.
TEST(RendererShortcutsTest, PicturesForFilesStartFromKeptPixelsAndAreTheSameAsDrawnWhole) {
  const auto noisy = noisePicture;
  // Two alike containers: one keeps prefixes, the other is drawn whole each time.
  struct Scene {
    kit::Ref<kit::View> root = kit::View::create({0, 0, 240, 320});
    std::vector<kit::Ref<kit::ImageView>> layers;
  };
  auto scene = [&] {
    Scene s;
    s.root->setBackgroundColor(Color(0.9, 0.9, 0.8, 1));
    const Rect frames[] = {{0, 0, 240.5, 320.25}, {10.3, 20.6, 150.2, 180.7}, {60, 40, 120.5, 130.25},
                           {5.5, 150.75, 200.4, 90.6}, {100.2, 10.9, 90, 250.5}, {30.25, 200.5, 170.5, 100.25}};
    for (int i = 0; i < 6; ++i) {
      // Full size, magnified and reduced pictures, opaque and not, turned once.
      const int w = i == 2 ? 60 : i % 2 ? 520 : 240, h = i == 2 ? 70 : i % 2 ? 610 : 320;
      auto v = kit::ImageView::withImage(noisy(w, h, uint32_t(11 + i), i == 0));
      v->setFrame(frames[i]);
      if (i == 4) v->setTransform(kit::AffineTransform::rotation(0.15));
      if (i == 3) v->setAlpha(0.7);
      s.root->addSubview(v);
      s.layers.push_back(v);
    }
    return s;
  };
  Scene kept = scene(), whole = scene();
  kit::Renderer::keepFilePrefix(kept.root);
  auto both = [&](const std::function<void(Scene&)>& change) {
    change(kept);
    change(whole);
  };
  auto expectSame = [&](const std::string& what, double scale = 1) {
    SCOPED_TRACE(what);
    auto a = kit::renderViewToImage(*kept.root, scale, false);
    auto b = kit::renderViewToImage(*whole.root, scale, false);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->pixels().bytes == b->pixels().bytes);
  };
  const uint64_t before = kit::Renderer::filePrefixesUsed();
  expectSame("first");
  for (int step = 0; step < 4; ++step) {
    both([step](Scene& s) { s.layers[3]->setCenter({s.layers[3]->center().x + 3.3, s.layers[3]->center().y + step}); });
    expectSame("moved " + std::to_string(step));
  }
  EXPECT_GE(kit::Renderer::filePrefixesUsed() - before, 2u) << "the moves after the first start from kept pixels";
  const std::vector<std::pair<std::string, std::function<void(Scene&)>>> changes = {
      {"a lower layer moves", [](Scene& s) { s.layers[1]->setCenter({s.layers[1]->center().x - 2.5, 50}); }},
      {"the same layer again", [](Scene& s) { s.layers[3]->setCenter({s.layers[3]->center().x + 1.5, 170}); }},
      {"a lower picture changes", [&](Scene& s) { s.layers[2]->setImage(noisy(60, 70, 99, false)); }},
      {"the same layer again", [](Scene& s) { s.layers[3]->setCenter({s.layers[3]->center().x + 1.5, 171}); }},
      {"a lower layer is hidden", [](Scene& s) { s.layers[1]->setHidden(true); }},
      {"the same layer again", [](Scene& s) { s.layers[3]->setCenter({s.layers[3]->center().x + 1.5, 172}); }},
      {"the container's colour", [](Scene& s) { s.root->setBackgroundColor(Color(0.1, 0.2, 0.3, 1)); }},
      {"the same layer again", [](Scene& s) { s.layers[3]->setCenter({s.layers[3]->center().x + 1.5, 173}); }},
      {"an upper layer moves", [](Scene& s) { s.layers[5]->setCenter({s.layers[5]->center().x + 4, 250}); }},
      {"a layer added in front", [&](Scene& s) {
         auto v = kit::ImageView::withImage(noisy(80, 80, 7, false));
         v->setFrame({20.5, 30.5, 80, 80});
         s.root->addSubview(v);
       }},
      {"the bottom layer removed", [](Scene& s) { s.layers[0]->removeFromSuperview(); }},
      {"the same layer again", [](Scene& s) { s.layers[3]->setCenter({s.layers[3]->center().x + 1.5, 174}); }},
  };
  for (const auto& [what, change] : changes) {
    both(change);
    expectSame(what);
  }
  expectSame("at another scale", 2);
  expectSame("back at the first scale");
  kit::Renderer::dropFilePrefix(*kept.root);
}
