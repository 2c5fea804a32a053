// A picture for a file (an export, a save's flattened image) is the drawing of the view tree made
// from a fresh state, byte for byte, whatever the screen drew before it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/GraphicsContext.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/ScrollView.h"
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

// Paints its colour, or nothing through the plain draw() of its base while it has none.
template <class Base>
class FillOrPlain : public Base {
 public:
  using Base::Base;
  std::optional<Color> fill;
  void draw(kit::GraphicsContext& ctx, const Rect& dirty) override {
    if (!fill) return Base::draw(ctx, dirty);
    ctx.setFillColor(*fill);
    ctx.fillRect({4, 4, 30, 20});
  }
};

struct FewRows : kit::PickerViewDataSource {
  int64_t numberOfComponentsInPickerView(kit::PickerView&) override { return 2; }
  int64_t pickerViewNumberOfRowsInComponent(kit::PickerView&, int64_t) override { return 5; }
};

// A view whose draw() paints nothing in its state (markNoContent, the plain draw() of a view or
// a scroll view) says so of itself, not of its class: another view of the class drawn after it,
// into a file or on the screen, gives the pixels it gives drawn alone, and the view itself, once
// it has something to paint, is drawn again.
TEST(FilePictureTest, AViewThatPaintsNothingSaysSoOfItselfNotOfItsClass) {
  static const auto rows = std::make_shared<FewRows>();
  struct Case {
    std::string name;
    std::function<Ref<kit::View>()> make;  // painting nothing
    std::function<void(kit::View&)> paint;
  };
  const std::vector<Case> cases = {
      {"a picker whose lines are clear",
       [] {
         auto picker = kit::PickerView::create({10.5, 8.25, 120, 90});
         picker->setDataSource(Ref<kit::PickerViewDataSource>(rows));
         picker->setForegroundColor(Color::clear());
         return Ref<kit::View>(picker);
       },
       [](kit::View& v) { static_cast<kit::PickerView&>(v).setForegroundColor(Color(0.1, 0.2, 0.8, 1)); }},
      {"a view without a colour, by the plain draw()",
       [] { return Ref<kit::View>(std::make_shared<FillOrPlain<kit::View>>(Rect(10.5, 8.25, 60, 40))); },
       [](kit::View& v) {
         static_cast<FillOrPlain<kit::View>&>(v).fill = Color(0.8, 0.3, 0.1, 1);
         v.setNeedsDisplay();
       }},
      {"a scroll view without a colour, by its plain draw()",
       [] { return Ref<kit::View>(std::make_shared<FillOrPlain<kit::ScrollView>>(Rect(10.5, 8.25, 60, 40))); },
       [](kit::View& v) {
         static_cast<FillOrPlain<kit::ScrollView>&>(v).fill = Color(0.2, 0.7, 0.3, 1);
         v.setNeedsDisplay();
       }},
      {"an image view without a picture",
       [] { return Ref<kit::View>(kit::ImageView::create({10.5, 8.25, 60, 40})); },
       [](kit::View& v) { static_cast<kit::ImageView&>(v).setImage(noisy(60, 40, 12, true)); }},
  };
  struct Before {
    std::string name;
    bool file, screen;
  };
  const double scale = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = [&](bool paints) {
      auto root = kit::View::create({0, 0, 160, 120});
      root->setBackgroundColor(Color(1, 1, 1, 1));
      auto v = c.make();
      if (paints) c.paint(*v);
      root->addSubview(v);
      return std::pair{root, v};
    };
    // Drawn alone: a scene made anew, as a file and as the screen's first frame, before any
    // view of the class painted nothing.
    const auto alone = scene(true).first;
    const auto aloneFile = kit::renderViewToImage(*alone, scale, true);
    const auto aloneScreen = drawScreenFrame(*alone, scale);
    const auto empty = kit::renderViewToImage(*scene(false).first, scale, true);
    ASSERT_TRUE(empty && aloneFile && aloneScreen);
    ASSERT_GT(differingPixels(*aloneFile, *empty), 0) << "the view paints";
    for (const Before& before : {Before{"into a file", true, false}, Before{"on the screen", false, true},
                                 Before{"into a file and on the screen", true, true}}) {
      SCOPED_TRACE("one painting nothing drawn " + before.name);
      const auto [blankRoot, blank] = scene(false);
      for (int twice = 0; twice < 2; ++twice) {
        if (before.file) kit::renderViewToImage(*blankRoot, scale, true);
        if (before.screen) drawScreenFrame(*blankRoot, scale);
      }
      const auto other = scene(true).first;
      auto file = kit::renderViewToImage(*other, scale, true);
      auto screen = drawScreenFrame(*other, scale);
      ASSERT_TRUE(file && screen);
      EXPECT_EQ(differingPixels(*file, *aloneFile), 0) << "another of the class, into a file";
      EXPECT_EQ(differingPixels(*screen, *aloneScreen), 0) << "another of the class, on the screen";
      // The view that painted nothing, given something to paint.
      c.paint(*blank);
      file = kit::renderViewToImage(*blankRoot, scale, true);
      screen = drawScreenFrame(*blankRoot, scale);
      ASSERT_TRUE(file && screen);
      EXPECT_EQ(differingPixels(*file, *aloneFile), 0) << "the view itself, into a file";
      EXPECT_EQ(differingPixels(*screen, *aloneScreen), 0) << "the view itself, on the screen";
    }
  }
}

}  // namespace
