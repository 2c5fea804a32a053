// The drawing label: selection, moving with and without restriction, rotate-and-resize limits,
// typing and the fitting of font and box.
#include <gtest/gtest.h>

#include <cmath>

#include "kit/foundation/RunLoop.h"
#include "kit/ui/Window.h"
#include "Quillmark/canvas/OrvelDrawingLabelView.h"

using namespace quillmark;
using kit::Point;
using S = kit::GestureRecognizerState;

namespace {

// Exercises one text label on a canvas by calling its gesture and text-field entry points
// directly, so no touch has to be recognised first. A recorder set as the label's delegate turns
// each callback into a short word in a list, and the tests compare that list to check which
// messages came and in what order. The fixture builds a new window, canvas, label and recorder for
// every test. Within a test, later steps build on the box, font and selection that earlier steps
// left, so the order of the steps matters.
struct LabelRecorder : OrvelDrawingLabelViewDelegate {
  std::vector<std::string> calls;
  unsigned implementedLabelViewMessages() const override { return 0x1FF; }
  void labelViewDidClose(OrvelDrawingLabelView&) override { calls.push_back("close"); }
  void labelViewWillShowEditingHandles(OrvelDrawingLabelView&) override { calls.push_back("willShow"); }
  void labelViewDidShowEditingHandles(OrvelDrawingLabelView&) override { calls.push_back("didShow"); }
  void labelViewDidHideEditingHandles(OrvelDrawingLabelView&) override { calls.push_back("didHide"); }
  void labelViewDidStartEditing(OrvelDrawingLabelView&) override { calls.push_back("start"); }
  void labelViewDidBeginEditing(OrvelDrawingLabelView&) override { calls.push_back("begin"); }
  void labelViewDidChangeEditing(OrvelDrawingLabelView&) override { calls.push_back("change"); }
  void labelViewDidEndEditing(OrvelDrawingLabelView&) override { calls.push_back("end"); }
};

class OrvelDrawingLabelViewTest : public ::testing::Test {
 protected:
  // The virtual clock and the scale of 1 keep timing and pixel sizes independent of the machine.
  // The label's frame of 50, 50, 100, 60 puts its centre at (100, 80), and the positions expected
  // in the move and rotate tests follow from that.
  void SetUp() override {
    kit::RunLoop::main().reset();
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
    kit::GraphicsContext::setMainScreenScale(1);
    window = kit::Window::create({0, 0, 300, 500});
    canvas = kit::View::create({0, 0, 300, 500});
    window->addSubview(canvas);
    label = OrvelDrawingLabelView::initWithFrame({50, 50, 100, 60});
    canvas->addSubview(label);
    recorder = std::make_shared<LabelRecorder>();
    label->setDelegate(recorder);
  }
  // The first responder is looked up globally, so a field still being edited could outlast its
  // test. It resigns while the window still exists.
  void TearDown() override {
    if (auto r = kit::Responder::currentFirstResponder()) r->resignFirstResponder();
    window.reset();
    kit::RunLoop::main().reset();
  }
  kit::Ref<kit::Window> window;
  kit::Ref<kit::View> canvas;
  kit::Ref<OrvelDrawingLabelView> label;
  kit::Ref<LabelRecorder> recorder;
};

}  // namespace

TEST_F(OrvelDrawingLabelViewTest, ConstructionDefaults) {
  auto tiny = OrvelDrawingLabelView::initWithFrame({5, 5, 10, 10});
  EXPECT_EQ(tiny->bounds().size, (kit::Size{25, 25}));

  EXPECT_TRUE(label->isShowingEditingHandles());
  EXPECT_TRUE(label->isEnableClose());
  EXPECT_TRUE(label->isEnableRotate());
  EXPECT_FALSE(label->isEnableMoveRestriction());
  EXPECT_EQ(label->globalInsets(), (kit::Size{12, 12}));
  EXPECT_EQ(label->borderColor(), kit::Color::red());
  // The field is the 100 by 60 box less the 12-point inset on each side: 100 - 24 = 76 and 60 - 24
  // = 36. The two 24-point buttons are therefore centred on its top-left and bottom-right corners,
  // (12, 12) and (88, 48).
  EXPECT_EQ(label->labelTextField()->frame(), (kit::Rect{12, 12, 76, 36}));
  EXPECT_EQ(label->closeButton()->frame(), (kit::Rect{0, 0, 24, 24}));
  EXPECT_EQ(label->rotateButton()->frame(), (kit::Rect{76, 36, 24, 24}));
  EXPECT_EQ(label->subviews().front(), label->labelTextField());
  EXPECT_EQ(label->labelTextField()->textColor(), kit::Color::whiteColor());
  EXPECT_EQ(label->border()->lineDashPattern(), (std::vector<double>{4, 3}));
  EXPECT_EQ(label->border()->superlayer().get(), &label->labelTextField()->layer());
  EXPECT_DOUBLE_EQ(label->layer().shadowOpacity(), 1);
  EXPECT_DOUBLE_EQ(label->layer().shadowRadius(), 4);
  EXPECT_EQ(label->layer().shadowOffset(), (kit::Size{0, 5}));

  label->setShowsContentShadow(false);
  EXPECT_EQ(label->layer().shadowOpacity(), 0);
  EXPECT_EQ(label->layer().shadowRadius(), 0);

  label->setEnableClose(false);
  EXPECT_TRUE(label->closeButton()->isHidden());
  EXPECT_FALSE(label->closeButton()->isUserInteractionEnabled());
}

TEST_F(OrvelDrawingLabelViewTest, SelectionByTapAndByTextRequest) {
  // Added after the label, so the label starts behind it and the later check of the order has
  // something to prove.
  auto sibling = kit::View::create({0, 0, 10, 10});
  canvas->addSubview(sibling);

  // selected: the text request is granted and nothing changes
  EXPECT_TRUE(label->textFieldShouldBeginEditing(*label->labelTextField()));
  EXPECT_TRUE(recorder->calls.empty());

  // A tap on a selected label deselects it, yet still brings it to the front.
  label->contentTapped();
  EXPECT_FALSE(label->isShowingEditingHandles());
  EXPECT_TRUE(label->closeButton()->isHidden());
  EXPECT_EQ(label->border()->superlayer(), nullptr);
  EXPECT_EQ(canvas->subviews().back(), label);  // brought in front of its siblings
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didHide"}));

  // unselected: the request is refused and selects the label instead
  recorder->calls.clear();
  EXPECT_FALSE(label->textFieldShouldBeginEditing(*label->labelTextField()));
  EXPECT_TRUE(label->isShowingEditingHandles());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willShow", "didShow"}));

  label->closeTap();
  EXPECT_EQ(label->superview(), nullptr);
  EXPECT_EQ(recorder->calls.back(), "close");
}

TEST_F(OrvelDrawingLabelViewTest, MoveFollowsTheFingerWithinTheRestriction) {
  label->hideEditingHandles();
  label->moveWithState(S::Began, {100, 100});
  EXPECT_TRUE(label->isShowingEditingHandles());  // a move selects
  label->moveWithState(S::Changed, {130, 90});
  // The centre moves by the finger's offset since Began: (100, 80) plus (30, -10) gives (130, 70).
  EXPECT_EQ(label->center(), (Point{130, 70}));
  label->moveWithState(S::Ended, {130, 90});

  // restricted: a centre at x 40 would put the 100-wide label past the left edge
  label->setEnableMoveRestriction(true);
  const Point start = label->center();
  label->moveWithState(S::Began, {200, 200});
  // With the start at x 130 the finger goes from 200 to 110, a move of -90 that asks for a centre
  // at x 40 and a left edge at -10. That x is refused, but y still moves by 50, so the restriction
  // works on each axis separately.
  label->moveWithState(S::Changed, {200 - (start.x - 40), 250});
  EXPECT_EQ(label->center().x, start.x);
  EXPECT_EQ(label->center().y, start.y + 50);
  label->moveWithState(S::Ended, {200 + 500, 250});
  EXPECT_EQ(label->center().x, start.x);  // past the right edge as well
  auto& c = recorder->calls;
  EXPECT_EQ(std::count(c.begin(), c.end(), "begin"), 2);
  EXPECT_EQ(std::count(c.begin(), c.end(), "end"), 2);
}

TEST_F(OrvelDrawingLabelViewTest, RotateAndResizeLimits) {
  label->labelTextField()->setText("Hi");
  label->setFontSize(40);
  const kit::Rect initial = label->bounds();  // 100 x 60
  const Point m = label->frame().center();
  // four times the starting distance doubles the box, and a quarter turn rotates it
  label->rotateWithState(S::Began, {m.x + 20, m.y});
  // The box grows by the square root of the ratio of distances from the centre: 80 / 20 = 4, so
  // the factor is 2 and 100 by 60 becomes 200 by 120.
  label->rotateWithState(S::Changed, {m.x, m.y + 80});
  EXPECT_NEAR(label->bounds().width(), 2 * initial.width(), 1e-3);
  EXPECT_NEAR(label->bounds().height(), 2 * initial.height(), 1e-3);
  EXPECT_NEAR(label->transform().rotationAngle(), M_PI / 2, 1e-5);
  EXPECT_NE(label->fontSize(), 40);  // the font was fitted to the new box
  label->rotateWithState(S::Ended, {m.x, m.y + 80});

  // below 45 points wide: neither the box nor the font changes
  const double font = label->fontSize();
  const kit::Rect before = label->bounds();
  label->rotateWithState(S::Began, {m.x + 100, m.y});
  label->rotateWithState(S::Changed, {m.x + 4, m.y});  // factor sqrt(0.04) = 0.2 -> 40 wide
  EXPECT_EQ(label->bounds(), before);
  EXPECT_EQ(label->fontSize(), font);

  // at font size 100 or more the box may only shrink
  label->setFontSize(100);
  label->rotateWithState(S::Began, {m.x + 20, m.y});
  // The ratio of 4 asks for twice the size and is refused at this font size. The next move in the
  // same gesture has the ratio 10 / 20, a factor of about 0.71, so the 200-wide box shrinks to
  // about 141, still above the 45-point limit.
  label->rotateWithState(S::Changed, {m.x + 80, m.y});
  EXPECT_EQ(label->bounds(), before);
  label->rotateWithState(S::Changed, {m.x + 10, m.y});
  EXPECT_LT(label->bounds().width(), before.width());
}

TEST_F(OrvelDrawingLabelViewTest, FontFitsOnePointBelowTheLargestSizeThatFits) {
  label->labelTextField()->setText("Quill");
  const auto font = label->labelTextField()->font();
  const double width = 2000;
  const auto at = [&](double n) {
    return kit::TextField::boundingSizeOfText("Quill", font->withSize(n), {width, kit::TextField::kUnboundedExtent});
  };
  // If sizes 30 and 31 measured equally high, 31 would fit the box too and the expected 29 would
  // be wrong. The width of 2000 leaves ample room, so the height alone decides.
  ASSERT_LT(at(30).height, at(31).height);
  label->adjustsFontSizeToFillRect({0, 0, width, at(30).height});
  EXPECT_EQ(label->fontSize(), 29);
  // nothing down to 10 fits: the size stays
  label->setFontSize(33);
  label->adjustsFontSizeToFillRect({0, 0, width, 2});
  EXPECT_EQ(label->fontSize(), 33);
}

TEST_F(OrvelDrawingLabelViewTest, TypingFitsTheBoxToTheText) {
  label->beginEditing();
  ASSERT_TRUE(label->labelTextField()->isFirstResponder());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"start"}));
  window->sendText("Poster");
  EXPECT_EQ(label->textValue(), "Poster");
  const auto font = label->labelTextField()->font();
  // The box is fitted to the text with two extra letters, \"xx\", as room for further typing. The
  // field adds 24 to the measured width and the label another 24 for its insets, 48 in all; the
  // height has a floor of 50.
  const kit::Size used = kit::TextField::boundingSizeOfText("Posterxx", font, {kit::TextField::kUnboundedExtent, 1000});
  EXPECT_DOUBLE_EQ(label->bounds().width(), std::ceil(used.width) + 48);
  EXPECT_DOUBLE_EQ(label->bounds().height(), std::max(50.0, std::ceil(used.height) + 24));
  EXPECT_EQ(label->labelTextField()->bounds().width(), std::ceil(used.width) + 24);

  // hiding the handles gives up the keyboard; typing on an unselected label selects it
  label->hideEditingHandles();
  EXPECT_FALSE(label->labelTextField()->isFirstResponder());
  // The event is sent by hand because the field has lost the keyboard, so text sent to the window
  // would not reach it.
  label->labelTextField()->sendActionsForControlEvents(kit::ControlEventEditingChanged);
  EXPECT_TRUE(label->isShowingEditingHandles());
}

TEST_F(OrvelDrawingLabelViewTest, NarrowTextKeepsTheFieldWidth) {
  label->labelTextField()->setFont(kit::Font::systemFont(2));  // "xx" far narrower than 26 points
  // Read before the fitting: 76 points, which stay because the text needs less. The label comes
  // out at 76 + 24 = 100 wide, and its height falls from 60 to the floor of 50.
  const double fieldWidth = label->labelTextField()->bounds().width();
  label->adjustsWidthToFillItsContents();
  EXPECT_DOUBLE_EQ(label->bounds().width(), fieldWidth + 24);
  EXPECT_DOUBLE_EQ(label->bounds().height(), 50);
}

TEST_F(OrvelDrawingLabelViewTest, HandlesKeepTheirSizeOnAScaledCanvas) {
  canvas->setTransform(kit::AffineTransform::scale(2, 4));
  // The canvas was scaled after the label was added, so the handles need this call to take up the
  // inverse scale, 1/2 across and 1/4 down.
  label->refresh();
  const auto t = label->closeButton()->transform();
  EXPECT_DOUBLE_EQ(t.a, 0.5);
  EXPECT_DOUBLE_EQ(t.d, 0.25);
  EXPECT_EQ(label->rotateButton()->transform(), t);
}
