// What counts as an edit (leaving asks, Save keeps it) and what does not (selecting), tap
// selection on the canvas, and a canvas that takes no stroke it could not save.
#include <cmath>
#include <functional>
#include <string>

#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "LayersTestFixture.h"
#include "SetupTestFixture.h"
#include "kit/components/AlertDialog.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"

namespace {

using layers_test::solidImage;
using qmtest::EditorSession;
using quillmark::QKDrawingLayer;
using quillmark::QKDrawingViewController;

kit::Ref<QKDrawingLayer> addPicture(QKDrawingViewController& e, const kit::Rect& frame, kit::Color color) {
  e.addNewLayer();
  auto layer = e.layers().front();
  layer->setLayerName("Extra");
  layer->imageView()->setImage(solidImage(frame.size, color));
  layer->imageView()->setFrame(frame);
  return layer;
}

kit::Point onScreen(QKDrawingViewController& e, kit::Point canvasPoint) {
  return e.layerContainerView()->convertPointToView(canvasPoint, nullptr);
}

kit::Point centreOf(const kit::Ref<kit::View>& v) { return v->convertRectToView(v->bounds(), nullptr).center(); }

// A saved project of two pictures, red at the back and blue in front, reopened in a fresh
// editor whose load has finished.
class SavedProject : public ::testing::Test {
 public:
  void SetUp() override {
    // A small canvas keeps the saves quick.
    s.opener->width = 540;
    s.opener->height = 960;
    auto first = s.open();
    s.backend().advance(2.5);
    addPicture(*first, kit::Rect(50, 100, 250, 250), kit::Color(1, 0, 0, 1));
    addPicture(*first, kit::Rect(250, 500, 200, 200), kit::Color(0, 0, 1, 1));
    id = first->drawingID();
    ASSERT_TRUE(first->saveCurrentDrawing());
    s.backend().advance(3);
    reopen();
  }
  void TearDown() override {
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
  }

  QKDrawingViewController& reopen() {
    e = s.open(id);
    s.backend().advance(2.5);
    s.opener->reports.clear();
    return *e;
  }
  // The layers of the reopened project, front first, without the parked empty layer.
  std::vector<kit::Ref<QKDrawingLayer>> pictures() {
    std::vector<kit::Ref<QKDrawingLayer>> out;
    for (auto& l : e->layers())
      if (l->imageView()->image()) out.push_back(l);
    return out;
  }
  kit::Ref<QKDrawingLayer> blue() { return pictures().at(0); }
  kit::Ref<QKDrawingLayer> red() { return pictures().at(1); }
  void tap(kit::Point canvasPoint) {
    s.backend().tap(onScreen(*e, canvasPoint));
    s.backend().advance(0.3);
  }
  void tapButton(const kit::Ref<kit::Button>& b) {
    s.backend().tap(centreOf(b));
    s.backend().advance(0.4);
  }
  // Leaves with the back button; true when the "Canceling Changes" dialog came up.
  bool backAsks() {
    tapButton(e->backSoloButton());
    auto dialog = e->activeDialog();
    return dialog && dialog->isShowing() && dialog->title() == "Canceling Changes";
  }

  EditorSession s;
  std::string id;
  kit::Ref<QKDrawingViewController> e;
};

// Each edit, made the way a user makes it, counts: back asks, and Save from the dialog puts
// it in the project folder.
TEST_F(SavedProject, EveryEditCountsAndSaveKeepsIt) {
  struct Case {
    const char* name;
    std::function<void(SavedProject&)> edit;
    std::function<void(SavedProject&)> check;  // on the project opened again
  };
  const kit::Point blueCentre{350, 600};
  const Case cases[] = {
      {"drag", [&](SavedProject& t) {
         t.tap(blueCentre);
         kit::Point p = onScreen(*t.e, blueCentre);
         t.s.backend().drag(p, {p.x - 30, p.y - 40});
         t.s.backend().advance(0.2);
       },
       [&](SavedProject& t) { EXPECT_LT(t.blue()->imageView()->center().y, blueCentre.y - 25); }},
      {"corner handle", [&](SavedProject& t) {
         t.tap(blueCentre);
         kit::Point h = centreOf(t.e->resizingCircleRightDownButton());
         t.s.backend().drag(h, {h.x + 30, h.y + 30});
         t.s.backend().advance(0.2);
       },
       [](SavedProject& t) { EXPECT_GT(t.blue()->imageView()->transform().a, 1.02); }},
      {"send back", [&](SavedProject& t) {
         t.tap(blueCentre);
         t.tapButton(t.e->sendBackButton());
       },
       [](SavedProject& t) {
         EXPECT_EQ(t.pictures().at(0)->imageView()->center(), kit::Point(175, 225)) << "red is in front now";
       }},
      {"reorder from the strip", [](SavedProject& t) { t.e->reorderLayersFromTo(0, 1); },
       [](SavedProject& t) { EXPECT_EQ(t.pictures().at(0)->imageView()->center(), kit::Point(175, 225)); }},
      {"hide from the strip", [](SavedProject& t) { t.e->changeVisabilityAtIndex(0); },
       [](SavedProject& t) {
         EXPECT_FALSE(t.blue()->visible());
         EXPECT_TRUE(t.blue()->imageView()->isHidden());
       }},
      {"delete", [&](SavedProject& t) {
         t.tap(blueCentre);
         t.tapButton(t.e->resizeDeleteButton());
       },
       [](SavedProject& t) {
         EXPECT_EQ(t.e->layers().at(0)->imageView()->center(), kit::Point(4400, 4400)) << "parked, so saved deleted";
       }},
      {"a new layer", [](SavedProject& t) { addPicture(*t.e, kit::Rect(0, 0, 40, 40), kit::Color::black()); },
       [](SavedProject& t) { EXPECT_EQ(t.pictures().size(), 3u); }},
  };
  const std::string original = (s.home() / "original").string();
  std::filesystem::copy(s.projectFolder(id), original, std::filesystem::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    ASSERT_FALSE(e->didUserMakeChanges()) << "opening is not an edit";
    c.edit(*this);
    EXPECT_TRUE(e->didUserMakeChanges());
    ASSERT_TRUE(backAsks());
    EXPECT_TRUE(s.opener->reports.empty());
    ASSERT_TRUE(e->activeDialog()->pressButton("Save"));
    s.backend().advance(3);
    ASSERT_EQ(s.opener->reports.size(), 1u);
    EXPECT_EQ(s.opener->reports[0].what, "save");
    reopen();
    c.check(*this);
    // The next case starts from the original project.
    s.open();
    std::filesystem::remove_all(s.projectFolder(id));
    std::filesystem::copy(original, s.projectFolder(id), std::filesystem::copy_options::recursive);
  }
}

// Selecting is not an edit: a layer tapped and confirmed (or let go) with nothing moved
// leaves without a question, and the folder stays as it was.
TEST_F(SavedProject, SelectingAndConfirmingIsNotAnEdit) {
  struct Case {
    const char* name;
    std::function<void(SavedProject&)> select;
  };
  const kit::Point blueCentre{350, 600};
  const Case cases[] = {
      {"the tab's check mark", [&](SavedProject& t) {
         t.tap(blueCentre);
         t.tapButton(t.e->resizeOkButton());
       }},
      {"the border's check mark", [&](SavedProject& t) {
         t.tap(blueCentre);
         t.tapButton(t.e->borderOkButton());
       }},
      {"a tap on empty canvas", [&](SavedProject& t) {
         t.tap(blueCentre);
         t.tap({450, 75});
       }},
      {"another layer, then the check mark", [&](SavedProject& t) {
         t.tap(blueCentre);
         t.tap({100, 150});
         t.tapButton(t.e->resizeOkButton());
       }},
      {"from the strip", [](SavedProject& t) {
         t.e->setActiveLayerWithIndex(1);
         t.e->quickTransformAction();
       }},
  };
  const auto before = std::filesystem::last_write_time(s.projectFolder(id) + "/layers.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    c.select(*this);
    EXPECT_TRUE(e->resizingBorderView()->isHidden()) << "the selection ended";
    EXPECT_FALSE(e->didUserMakeChanges());
    EXPECT_FALSE(backAsks());
    ASSERT_EQ(s.opener->reports.size(), 1u);
    EXPECT_EQ(s.opener->reports[0].what, "cancel");
    s.backend().advance(3);
  }
  EXPECT_EQ(std::filesystem::last_write_time(s.projectFolder(id) + "/layers.txt"), before);
}

// A tap selects the layer under the finger and nothing else: never a hidden or parked one,
// nothing on empty canvas. It paints nothing, and the drawing view stays visible.
TEST_F(SavedProject, TapSelectsTheLayerUnderTheFinger) {
  // Front to back: a small green square inside the red one, blue, red; a hidden yellow one
  // and a parked black one in front of them all.
  const auto blueLayer = blue(), redLayer = red();
  auto green = addPicture(*e, kit::Rect(75, 125, 50, 50), kit::Color(0, 1, 0, 1));
  auto hidden = addPicture(*e, kit::Rect(350, 100, 150, 150), kit::Color(1, 1, 0, 1));
  hidden->imageView()->setHidden(true);
  auto parked = addPicture(*e, kit::Rect(0, 750, 150, 150), kit::Color::black());
  parked->imageView()->setCenter({4400, 4400});
  e->updateLayerTapGestures();
  s.backend().advance(1.1);
  e->setDidUserMakeChanges(false);
  const size_t layerCount = e->layers().size();
  auto selected = [&]() -> std::string {
    if (e->resizingBorderView()->isHidden()) return "nothing";
    auto layer = e->layers().at(e->activeLayerIndex());
    if (layer == green) return "green";
    if (layer == blueLayer) return "blue";
    if (layer == redLayer) return "red";
    return "another";
  };
  struct Case {
    kit::Point at;
    const char* expected;
  };
  for (const Case c : {Case{{100, 150}, "green"}, Case{{200, 300}, "red"}, Case{{350, 600}, "blue"},
                       Case{{425, 150}, "nothing"},  // under the hidden layer only
                       Case{{75, 825}, "nothing"},   // where the parked layer was
                       Case{{450, 900}, "nothing"},  // empty canvas
                       Case{{275, 325}, "red"}}) {
    SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
    tapButton(e->resizeOkButton());
    tap(c.at);
    EXPECT_EQ(selected(), c.expected);
    // A selected layer shows its border at its own frame.
    if (std::string(c.expected) != "nothing") {
      EXPECT_EQ(e->resizingBorderView()->frame(), e->activeImageView()->frame());
    }
  }
  // Tapping another layer while one is selected moves the selection.
  tap({100, 150});
  tap({350, 600});
  EXPECT_EQ(selected(), "blue");
  // Empty canvas ends the selection.
  tap({450, 900});
  EXPECT_EQ(selected(), "nothing");

  // The canvas takes strokes, yet no tap painted a dot or made a layer.
  auto dv = e->drawingView();
  ASSERT_TRUE(dv);
  EXPECT_TRUE(dv->pathArray().empty()) << "no tap painted a dot";
  EXPECT_EQ(e->layers().size(), layerCount);
  EXPECT_FALSE(e->didUserMakeChanges());
  tap({450, 900});
  EXPECT_EQ(s.backend().pixelAt(onScreen(*e, {450, 900})), (kit::RGBA8{0xFA, 0xFA, 0xFA, 255}));
  EXPECT_EQ(e->layers().size(), layerCount);
}

}  // namespace
