// A picture for a file (an export, a save's flattened image) is the drawing of the view tree made
// from a fresh state, byte for byte, whatever the screen drew before it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/ShapeLayer.h"
#include "kit/ui/View.h"
#include "PixelDifference.h"
#include "ScreenFrame.h"

namespace {

using kit::Color;
using kit::Point;
using kit::Rect;
using kit::Ref;

const auto noisy = noisePicture;

Ref<kit::ImageView> picture(Rect frame, Ref<kit::Image> image) {
  auto v = kit::ImageView::withImage(std::move(image));
  v->setFrame(frame);
  return v;
}

// A picture's view in a window-like container whose screen frames are drawn.
struct Scene {
  Ref<kit::View> window = kit::View::create({0, 0, 300, 260});
  Ref<kit::View> root = kit::View::create({0, 0, 200, 150});
  std::vector<Ref<kit::View>> layers;
  Ref<kit::Layer> sublayer;
  Ref<kit::ShapeLayer> shape;
  Scene() {
    window->setBackgroundColor(Color(0.2, 0.2, 0.2, 1));
    root->setBackgroundColor(Color(1, 1, 1, 1));
    root->setCenter({150.25, 130.5});
    window->addSubview(root);
  }
  void add(const Ref<kit::View>& v) {
    root->addSubview(v);
    layers.push_back(v);
  }
  Ref<kit::Image> file(double scale) { return kit::renderViewToImage(*root, scale, true); }
  void frame(double scale) { drawScreenFrame(*window, scale); }
};

struct SceneKind {
  std::string name;
  std::function<void(Scene&)> make;
  // What changes after the first file (a save's next picture).
  std::function<void(Scene&)> change;
};

void moveBy(const Ref<kit::View>& v, double dx, double dy) { v->setCenter({v->center().x + dx, v->center().y + dy}); }

std::vector<SceneKind> sceneKinds() {
  return {
      {"fractional positions",
       [](Scene& s) {
         s.add(picture({10.37, 7.61, 120, 90}, noisy(120, 90, 1, true)));
         s.add(picture({60.5, 40.25, 77.3, 51.7}, noisy(80, 50, 2, false)));
         s.add(picture({33.3, 70.9, 90.6, 60.3}, noisy(600, 400, 3, true)));  // reduced a lot
       },
       [](Scene& s) { moveBy(s.layers[2], 3.3, -1.2); }},
      {"rotated and scaled layers",
       [](Scene& s) {
         s.add(picture({20.2, 15.4, 90, 70}, noisy(90, 70, 4, true)));
         s.layers.back()->setTransform(kit::AffineTransform::rotation(0.3));
         s.add(picture({70.6, 50.1, 80.5, 60.25}, noisy(500, 380, 5, false)));
         s.layers.back()->setTransform(kit::AffineTransform::scale(1.3, 0.8));
         s.add(picture({40.7, 80.3, 60, 40}, noisy(60, 40, 6, true)));
         s.layers.back()->setTransform(kit::AffineTransform::rotation(-0.2).scaled(0.7, 0.7));
       },
       [](Scene& s) { moveBy(s.layers[2], -2.25, 4.5); }},
      {"text with outline and shadow",
       [](Scene& s) {
         s.add(picture({0, 0, 200, 150}, noisy(200, 150, 7, true)));
         // A sticker: no background, the shadow of its text and its outlined frame.
         auto sticker = kit::View::create({30.4, 40.7, 130.2, 50.6});
         auto label = kit::Label::create({4.3, 5.2, 120, 40});
         label->setText("Quill 42");
         label->setFont(kit::Font::boldSystemFont(26));
         label->setTextColor(Color(0.9, 0.2, 0.1, 1));
         sticker->addSubview(label);
         sticker->layer().setBorderWidth(2.5);
         sticker->layer().setBorderColor(Color(0, 0, 0, 1));
         sticker->layer().setShadowOpacity(0.8);
         sticker->layer().setShadowRadius(4);
         sticker->layer().setShadowOffset({2, 3});
         s.add(sticker);
         // A rounded badge casting the shadow of its background.
         auto badge = kit::View::create({120.6, 95.3, 60.5, 40.2});
         badge->setBackgroundColor(Color(0.1, 0.4, 0.9, 1));
         badge->layer().setCornerRadius(12);
         badge->layer().setShadowOpacity(0.6);
         badge->layer().setShadowRadius(5);
         badge->layer().setShadowOffset({1.5, 3});
         s.add(badge);
       },
       [](Scene& s) { moveBy(s.layers[2], 1.5, -2.75); }},
      {"a hidden layer",
       [](Scene& s) {
         s.add(picture({5.5, 6.25, 150, 110}, noisy(150, 110, 8, true)));
         s.add(picture({40.3, 30.6, 100, 80}, noisy(400, 320, 9, false)));
         s.layers.back()->setHidden(true);
         s.add(picture({90.15, 60.85, 70, 60}, noisy(70, 60, 10, false)));
       },
       [](Scene& s) { moveBy(s.layers[2], -4.5, 2.2); }},
      {"a changed sublayer",
       [](Scene& s) {
         auto lower = kit::View::create({10.5, 10.25, 120, 100});
         s.sublayer = kit::Layer::create();
         s.sublayer->setFrame({10, 10, 60, 50});
         s.sublayer->setBackgroundColor(Color(0.2, 0.7, 0.3, 1));
         lower->layer().addSublayer(s.sublayer);
         s.shape = kit::ShapeLayer::create();
         kit::Path path;
         path.addEllipseInRect({40, 30, 70, 60});
         s.shape->setPath(path);
         s.shape->setFillColor(Color(0.8, 0.1, 0.5, 1));
         lower->layer().addSublayer(s.shape);
         s.add(lower);
         s.add(picture({100.3, 70.6, 80, 60}, noisy(80, 60, 11, false)));
       },
       [](Scene& s) {
         s.sublayer->setBackgroundColor(Color(0.9, 0.8, 0.1, 1));
         kit::Path path;
         path.addRect({30, 20, 50, 70});
         s.shape->setPath(path);
         moveBy(s.layers[1], 5.5, 3.25);
       }},
  };
}

struct History {
  std::string name;
  std::function<void(Scene&)> run;
  // What the history leaves changed in the scene, made on the fresh scene too.
  std::function<void(Scene&)> leaves = [](Scene&) {};
};

std::vector<History> histories() {
  return {
      {"no frame", [](Scene&) {}},
      {"frames at scales 1, 2 and 3",
       [](Scene& s) {
         for (double scale : {1.0, 2.0, 3.0, 2.0}) s.frame(scale);
       }},
      {"zoom in and out",
       [](Scene& s) {
         s.frame(2);
         for (double zoom : {1.7, 2.5, 0.6, 1.0}) {
           s.root->setTransform(kit::AffineTransform::scale(zoom, zoom));
           s.frame(2);
           s.frame(2);
         }
       }},
      {"scroll",
       [](Scene& s) {
         const Point at = s.root->center();
         for (double dy : {-12.6, -30.35, 0.0}) {
           s.root->setCenter({at.x + 0.35, at.y + dy});
           s.frame(2);
           s.frame(2);
         }
         s.root->setCenter(at);
         s.frame(2);
       }},
      {"kept runs",
       [](Scene& s) {
         kit::Renderer::keepRuns(s.root, std::vector<Ref<kit::View>>{});
         for (int i = 0; i < 3; ++i) s.frame(2);
       }},
      {"a drag away and back",
       [](Scene& s) {
         auto dragged = s.layers.front();
         const Point at = dragged->center();
         kit::Renderer::beginFlattening(s.root, {dragged});
         for (int i = 1; i <= 3; ++i) {
           dragged->setCenter({at.x + 7.3 * i, at.y + 4.15 * i});
           s.frame(2);
         }
         dragged->setCenter(at);
         s.frame(2);
         kit::Renderer::endFlattening(*s.root);
         s.frame(2);
       }},
      {"a drag in progress",
       [](Scene& s) {
         auto dragged = s.layers.front();
         kit::Renderer::beginFlattening(s.root, {dragged});
         for (int i = 0; i < 3; ++i) {
           moveBy(dragged, 6.35, 2.7);
           s.frame(2);
         }
       },
       [](Scene& s) { moveBy(s.layers.front(), 3 * 6.35, 3 * 2.7); }},
  };
}

// Each history by each scene, at file scales 1, 2 and 3: a save's first pictures (the second
// keeps the pixels beneath the top layer), the history, a change, and the next picture, against
// the same scene made anew and drawn once.
TEST(FilePictureTest, FilesAreTheWholeDrawingWhateverTheScreenDrewBefore) {
  for (const History& history : histories())
    for (const SceneKind& kind : sceneKinds())
      for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(history.name + " / " + kind.name + " / file scale " + std::to_string(int(scale)));
        Scene s;
        kind.make(s);
        kit::Renderer::keepFilePrefix(s.root);
        s.file(scale);
        // The top layer moved and saved again: the pixels beneath it are kept.
        moveBy(s.layers.back(), 0.5, 0.25);
        s.file(scale);
        history.run(s);
        kind.change(s);
        auto file = s.file(scale);

        Scene fresh;
        kind.make(fresh);
        moveBy(fresh.layers.back(), 0.5, 0.25);
        kind.change(fresh);
        history.leaves(fresh);
        auto expected = fresh.file(scale);
        ASSERT_TRUE(file && expected);
        EXPECT_EQ(differingPixels(*file, *expected), 0);
        kit::Renderer::endFlattening(*s.root);
        kit::Renderer::dropRuns(*s.root);
        kit::Renderer::dropFilePrefix(*s.root);
      }
}

// The first file of a project (nothing drawn before, nothing kept) and one after frames and a
// file at another scale are the same, and the same as drawing each view at its exact place: a
// picture at a fractional place is not moved onto whole pixels.
TEST(FilePictureTest, PicturesAtFractionalPlacesAreDrawnThereNotOnWholePixels) {
  auto make = [](Scene& s) { s.add(picture({10.37, 7.61, 120, 90}, noisy(120, 90, 1, true))); };
  Scene whole, onGrid;
  make(whole);
  // The same picture drawn straight at its place.
  auto ctx = kit::GraphicsContext::createImage({200, 150}, true, 1);
  ctx->setFillColor(Color(1, 1, 1, 1));
  ctx->fillRect({0, 0, 200, 150});
  ctx->drawImage(*static_cast<kit::ImageView&>(*whole.layers[0]).image(), {10.37, 7.61, 120, 90});
  auto expected = ctx->makeImage();
  auto first = whole.file(1);
  EXPECT_EQ(differingPixels(*first, *expected), 0);
  make(onGrid);
  onGrid.frame(2);
  EXPECT_EQ(differingPixels(*onGrid.file(1), *first), 0);
}

}  // namespace
