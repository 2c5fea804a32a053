#include <cmath>
#include <functional>

#include "LayersTestFixture.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/Renderer.h"

namespace layers_test {
namespace {

// What a step changes: a view's place and transform.
struct Pose {
  kit::Point center;
  kit::AffineTransform transform;
  bool operator==(const Pose& o) const {
    auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    return near(center.x, o.center.x) && near(center.y, o.center.y) && near(transform.a, o.transform.a) &&
           near(transform.b, o.transform.b) && near(transform.c, o.transform.c) && near(transform.d, o.transform.d);
  }
};

std::ostream& operator<<(std::ostream& os, const Pose& p) {
  return os << "(" << p.center.x << ", " << p.center.y << ") [" << p.transform.a << " " << p.transform.b << " "
            << p.transform.c << " " << p.transform.d << "]";
}

Pose poseOf(const kit::Ref<kit::View>& v) { return {v->center(), v->transform()}; }

class TransformUndoTest : public TwoLayersFixture {
 public:
  void SetUp() override {
    TwoLayersFixture::SetUp();
    select(0);
  }

  kit::Ref<kit::ImageView> view() { return layer_->imageView(); }
  kit::Point onLayer() { return toWindow(view()->center()); }
  size_t undoCount() { return editor_->undoManager()->undoCount(); }

  void move() {
    kit::Point p = onLayer();
    backend_->drag(p, {p.x + 40, p.y + 25});
    backend_->advance(0.1);
  }
  void pinch() {
    backend_->pinch(onLayer(), 80, 140);
    backend_->advance(0.1);
  }
  void rotate() {
    backend_->rotate(onLayer(), 60, 0, 0.6);
    backend_->advance(0.1);
  }
  void erase() {
    editor_->resizeDeleteButtonPressed();
    backend_->advance(0.4);
  }
  // What a tool does after placing a new picture: one step that parks it when undone.
  void create() {
    editor_->addNewLayer();
    auto layer = editor_->layers().front();
    layer->imageView()->setImage(solidImage({50, 50}, kit::Color::black()));
    layer->imageView()->setFrame(kit::Rect(20, 20, 50, 50));
    created_ = layer->imageView();
    editor_->setTranslateOfViewUndoTranslate(created_->center(), created_, {4400, 4400});
    editor_->setDeletedUndoLayerCenterPoint({4400, 4400});
  }

  // A text layer in front, its sticker being edited.
  struct EditedText {
    kit::Ref<quillmark::QKDrawingLayer> layer;
    kit::Ref<quillmark::VelaStickerLabelView> sticker;
  };
  EditedText editText() {
    auto text = addImageLayer(kit::Rect(200, 300, 300, 100), kit::Color::clear(), "Text");
    text->imageView()->setImage(nullptr);
    auto sticker = quillmark::VelaStickerLabelView::initWithFrame(kit::Rect(200, 300, 300, 100));
    sticker->setCenter(text->imageView()->center());
    text->setTextSticker(sticker);
    editor_->layerContainerView()->addSubview(sticker);
    editor_->labels().push_back(sticker);
    select(0);
    return {text, sticker};
  }

  kit::Ref<kit::ImageView> created_;
};

TEST_F(TransformUndoTest, EachKindOfStepUndoesAsOneAndRedoes) {
  struct Case {
    const char* name;
    std::function<void(TransformUndoTest&)> act;
    std::function<kit::Ref<kit::View>(TransformUndoTest&)> target;
  };
  auto main = [](TransformUndoTest& t) -> kit::Ref<kit::View> { return t.view(); };
  for (const Case& c : {
           Case{"move", [](TransformUndoTest& t) { t.move(); }, main},
           Case{"pinch", [](TransformUndoTest& t) { t.pinch(); }, main},
           Case{"rotate", [](TransformUndoTest& t) { t.rotate(); }, main},
           Case{"delete", [](TransformUndoTest& t) { t.erase(); }, main},
           Case{"creation", [](TransformUndoTest& t) { t.create(); },
                [](TransformUndoTest& t) -> kit::Ref<kit::View> { return t.created_; }},
       }) {
    SCOPED_TRACE(c.name);
    select(0);
    size_t steps = undoCount();
    c.act(*this);
    auto target = c.target(*this);
    Pose after = poseOf(target);
    ASSERT_EQ(undoCount(), steps + 1) << "one step per finished gesture";
    EXPECT_TRUE(editor_->undoButton()->isEnabled());

    editor_->undoNew();
    Pose undone = poseOf(target);
    EXPECT_EQ(undoCount(), steps);
    EXPECT_FALSE(undone == after);
    if (std::string(c.name) == "creation") {
      EXPECT_EQ(target->center(), kit::Point(4400, 4400));
    }
    EXPECT_TRUE(editor_->redoButton()->isEnabled());

    editor_->redoNew();
    EXPECT_EQ(poseOf(target), after);
    EXPECT_FALSE(editor_->redoButton()->isEnabled());
    editor_->undoNew();
    EXPECT_EQ(poseOf(target), undone);
    backend_->advance(0.5);
  }
}

TEST_F(TransformUndoTest, StepsUndoInReverseAndRedoInOrder) {
  Pose start = poseOf(view());
  move();
  Pose moved = poseOf(view());
  pinch();
  Pose pinched = poseOf(view());
  rotate();
  Pose turned = poseOf(view());
  ASSERT_EQ(undoCount(), 3u);

  editor_->undoNew();
  EXPECT_EQ(poseOf(view()), pinched);
  editor_->undoNew();
  EXPECT_EQ(poseOf(view()), moved);
  editor_->undoNew();
  EXPECT_EQ(poseOf(view()), start);
  EXPECT_FALSE(editor_->undoButton()->isEnabled());
  editor_->undoNew();  // nothing left: nothing changes
  EXPECT_EQ(poseOf(view()), start);

  editor_->redoNew();
  EXPECT_EQ(poseOf(view()), moved);
  editor_->redoNew();
  EXPECT_EQ(poseOf(view()), pinched);
  editor_->redoNew();
  EXPECT_EQ(poseOf(view()), turned);
  EXPECT_FALSE(editor_->redoButton()->isEnabled());
}

TEST_F(TransformUndoTest, HistoryKeepsNinetyNineSteps) {
  kit::Point c = view()->center();
  for (int i = 1; i <= 100; ++i) editor_->setTranslateOfViewUndoTranslate({c.x + i, c.y}, view(), view()->center());
  EXPECT_EQ(undoCount(), 99u);
  for (int i = 0; i < 99; ++i) editor_->undoNew();
  EXPECT_FALSE(editor_->undoManager()->canUndo());
  EXPECT_EQ(view()->center(), kit::Point(c.x + 1, c.y)) << "the oldest step was dropped";
}

TEST_F(TransformUndoTest, CancelledPinchKeepsScaleWithoutStep) {
  kit::Point p = onLayer();
  backend_->touchDown(1, {p.x - 40, p.y});
  backend_->touchDown(2, {p.x + 40, p.y});
  for (int i = 1; i <= 8; ++i) {
    backend_->advance(0.02);
    backend_->touchesMove({{1, {p.x - 40 - 6.0 * i, p.y}}, {2, {p.x + 40 + 6.0 * i, p.y}}});
  }
  backend_->touchCancel(1);
  backend_->touchCancel(2);
  backend_->advance(0.1);
  EXPECT_GT(view()->transform().a, 1.3);
  EXPECT_EQ(undoCount(), 0u);
  EXPECT_FALSE(kit::Renderer::isFlattening(*editor_->layerContainerView())) << "the gesture's cache is let go";
}

TEST_F(TransformUndoTest, GesturesOutsideTransformModeChangeNothing) {
  editor_->resizeOKButtonPressed();
  backend_->advance(0.3);
  Pose before = poseOf(view());
  editor_->setActiveLayerIndex(0);
  // Gestures reach the handlers only when attached; call them as a stray recogniser would.
  auto stray = std::make_shared<kit::PinchGestureRecognizer>();
  stray->setState(kit::GestureRecognizerState::Began);
  editor_->handlePinch(*stray);
  EXPECT_EQ(poseOf(view()), before);
  EXPECT_TRUE(logged("Touch disabled"));
  EXPECT_EQ(undoCount(), 0u);
}

TEST_F(TransformUndoTest, DragMovesLayerAndItsBorderTogether) {
  kit::Point c = view()->center();
  move();
  kit::Point moved = view()->center();
  EXPECT_GT(moved.x, c.x + 50) << "the drag moves the layer in canvas points (the canvas is zoomed out)";
  kit::Rect border = editor_->resizingBorderView()->frame(), frame = view()->frame();
  EXPECT_NEAR(border.x(), frame.x(), 1e-6);
  EXPECT_NEAR(border.y(), frame.y(), 1e-6);
  EXPECT_NEAR(border.width(), frame.width(), 1e-6);
  EXPECT_EQ(back_->imageView()->center(), kit::Point(250, 350));
}

// An undone creation stays parked, in the canvas but not shown, through the next gesture.
TEST_F(TransformUndoTest, UndoneCreationStaysParkedThroughTheNextGesture) {
  create();
  editor_->undoNew();
  ASSERT_EQ(created_->center(), kit::Point(4400, 4400));
  EXPECT_TRUE(editor_->isUserTriggeringUndo());
  select(1);  // the red layer is behind the new one now
  ASSERT_EQ(editor_->activeImageView(), view());
  move();
  EXPECT_EQ(created_->superview(), editor_->layerContainerView());
  EXPECT_EQ(created_->center(), kit::Point(4400, 4400));
  EXPECT_TRUE(logged("Find And Delete Old Layers 0"));
  EXPECT_FALSE(editor_->isUserTriggeringUndo());
  EXPECT_TRUE(view()->superview());
}

TEST_F(TransformUndoTest, LowerRightHandleScalesImageLayer) {
  // The handles act while the selection border shows them: after the transform toggle (which
  // leaves the tab hidden) as after a tap selection.
  kit::Point handleBefore = editor_->resizingCircleRightDownButton()->center();
  backend_->drag(toWindow(handleBefore), toWindow({handleBefore.x + 30, handleBefore.y + 30}));
  backend_->advance(0.1);
  EXPECT_GT(view()->transform().a, 1.0);
  view()->setTransform(kit::AffineTransform::identity());
  editor_->resizeOKButtonPressed();
  backend_->advance(0.3);
  backend_->tap(onLayer());
  backend_->advance(0.3);
  ASSERT_FALSE(editor_->resizingTabView()->isHidden());
  double before = view()->transform().a;
  kit::Point handle = editor_->resizingCircleRightDownButton()->convertPointToView(
      editor_->resizingCircleRightDownButton()->bounds().center(), nullptr);
  backend_->drag(handle, {handle.x + 30, handle.y + 30});
  backend_->advance(0.1);
  EXPECT_GT(view()->transform().a, before);
  EXPECT_EQ(undoCount(), 0u) << "corner drags register no step";
}

TEST_F(TransformUndoTest, DeletingStickerParksStickerAndLayerAndUndoBringsBoth) {
  auto [text, sticker] = editText();
  kit::Point home = sticker->center();
  ASSERT_EQ(editor_->currentlyEditingLabel(), sticker);
  size_t steps = undoCount();
  erase();
  EXPECT_EQ(sticker->center(), kit::Point(4400, 4400));
  EXPECT_EQ(text->imageView()->center(), kit::Point(4400, 4400));
  EXPECT_EQ(undoCount(), steps + 1);
  EXPECT_FALSE(editor_->currentlyEditingLabel());

  editor_->undoNew();
  EXPECT_EQ(sticker->center(), home);
  EXPECT_EQ(text->imageView()->center(), home);
  editor_->redoNew();
  EXPECT_EQ(sticker->center(), kit::Point(4400, 4400));
  EXPECT_EQ(text->imageView()->center(), kit::Point(4400, 4400));
}

TEST_F(TransformUndoTest, TransformToggleOnHiddenLayerWarns) {
  editor_->resizeOKButtonPressed();
  backend_->advance(0.3);
  view()->setHidden(true);
  editor_->setActiveLayerIndex(0);
  editor_->quickTransformAction();
  auto dialogs = kit::AlertDialog::visibleDialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]->title(), "Warning");
  EXPECT_EQ(dialogs[0]->subtitle(), "Please select visible Layer to apply Transform");
  EXPECT_TRUE(editor_->resizingBorderView()->isHidden());
  // With the border shown the toggle acts as OK.
  view()->setHidden(false);
  editor_->quickTransformAction();
  EXPECT_FALSE(editor_->resizingBorderView()->isHidden());
  editor_->quickTransformAction();
  EXPECT_TRUE(editor_->resizingBorderView()->isHidden());
}

// The corner handles and the layer share the canvas: a handle drag resizes and the next drag
// on the layer moves it; on a layer smaller than its handles, a drag that starts inside the
// layer moves it, and the handle still takes a drag just outside the corner.
TEST_F(TransformUndoTest, HandlesAndLayerDragsTakeTurns) {
  struct Case {
    const char* name;
    kit::Rect frame;
  };
  for (const Case c : {Case{"large layer", kit::Rect(400, 600, 400, 400)}, Case{"small layer", kit::Rect(600, 700, 20, 20)}}) {
    SCOPED_TRACE(c.name);
    editor_->resizeOKButtonPressed();
    backend_->advance(0.3);
    view()->setTransform(kit::AffineTransform::identity());
    view()->setFrame(c.frame);
    backend_->tap(onLayer());
    backend_->advance(0.3);
    ASSERT_EQ(editor_->activeImageView(), view());
    ASSERT_FALSE(editor_->resizingTabView()->isHidden());
    auto handle = editor_->resizingCircleRightDownButton();
    const kit::Rect layerOnScreen = view()->convertRectToView(view()->bounds(), nullptr);

    // 1. A drag that starts inside the layer moves it, whatever the handles' size.
    kit::Point c0 = view()->center();
    double scale0 = view()->transform().a;
    kit::Point in = layerOnScreen.center();
    backend_->drag(in, {in.x - 20, in.y - 20});
    backend_->advance(0.2);
    EXPECT_LT(view()->center().x, c0.x - 20) << "moved";
    EXPECT_EQ(view()->transform().a, scale0) << "not resized";

    // 2. The handle, grabbed outside the layer's corner, resizes.
    const kit::Rect onScreen = handle->convertRectToView(handle->bounds(), nullptr);
    const kit::Rect corner = view()->convertRectToView(view()->bounds(), nullptr);
    kit::Point grab{std::min(onScreen.maxX() - 1, corner.maxX() + 3), std::min(onScreen.maxY() - 1, corner.maxY() + 3)};
    ASSERT_TRUE(onScreen.contains(grab));
    c0 = view()->center();
    backend_->drag(grab, {grab.x + 25, grab.y + 25});
    backend_->advance(0.2);
    EXPECT_GT(view()->transform().a, scale0) << "resized";

    // 3. The very next drag on the layer moves it.
    const kit::Point afterResize = view()->center();
    in = view()->convertRectToView(view()->bounds(), nullptr).center();
    backend_->drag(in, {in.x + 20, in.y + 30});
    backend_->advance(0.2);
    EXPECT_GT(view()->center().y, afterResize.y + 20) << "the first drag after a resize moves the layer";
  }
}

// While a sticker is edited, a step on the sticker carries its layer's image view along, for
// moves and transforms alike. A move of any other view registers no step of its own (the
// image view's move is carried by the sticker's); a transform of it does.
TEST_F(TransformUndoTest, StepsWhileEditingStickerCarryItsImageView) {
  auto [text, sticker] = editText();
  ASSERT_EQ(editor_->currentlyEditingLabel(), sticker);
  auto iv = text->imageView();
  const kit::Point home = sticker->center();
  const kit::Point away{home.x + 30, home.y + 40};
  const auto turned = kit::AffineTransform::rotation(0.5);
  const auto identity = kit::AffineTransform::identity();
  iv->setCenter(home);

  // A sticker's move: one step, undone for both.
  size_t steps = undoCount();
  sticker->setCenter(away);
  iv->setCenter(away);
  editor_->setTranslateOfViewUndoTranslate(away, sticker, home);
  EXPECT_EQ(undoCount(), steps + 1);
  editor_->undoManager()->undo();
  EXPECT_EQ(sticker->center(), home);
  EXPECT_EQ(iv->center(), home);

  // The image view's move on its own (any view that is not a sticker, such as a photo placed
  // while the sticker is edited): its own step, as a transform is.
  steps = undoCount();
  editor_->setTranslateOfViewUndoTranslate(away, iv, home);
  EXPECT_EQ(iv->center(), away);
  EXPECT_EQ(undoCount(), steps + 1);
  editor_->undoManager()->undo();
  EXPECT_EQ(iv->center(), home);
  EXPECT_EQ(sticker->center(), home) << "the sticker stays";

  // A sticker's transform: one step, undone for both.
  steps = undoCount();
  iv->setTransform(turned);
  editor_->setTransformOfViewUndoTransform(turned, sticker, identity);
  EXPECT_EQ(undoCount(), steps + 1);
  editor_->undoManager()->undo();
  EXPECT_EQ(poseOf(sticker), (Pose{home, identity}));
  EXPECT_EQ(poseOf(iv), (Pose{home, identity}));

  // The image view's transform on its own: its own step.
  steps = undoCount();
  editor_->setTransformOfViewUndoTransform(turned, iv, identity);
  EXPECT_EQ(undoCount(), steps + 1);
  EXPECT_EQ(poseOf(iv), (Pose{home, turned}));
  editor_->undoManager()->undo();
  EXPECT_EQ(poseOf(iv), (Pose{home, identity}));
}

}  // namespace
}  // namespace layers_test
