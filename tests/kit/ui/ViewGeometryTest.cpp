/*
 * Checks the geometry, hit testing, child order, layout and tint of a view tree through its public
 * calls, without drawing. The geometry tests rest on one model: a view is placed by its centre,
 * its bounds and a transform applied about that centre, and the frame is worked out from these.
 * Table cases name themselves with SCOPED_TRACE, so a failure inside a loop tells which row it
 * came from. Each test builds its own views and shares nothing with the others.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/backend/headless/HeadlessBackend.h"
#include "kit/ui/View.h"

using namespace kit;

namespace {

// Rects that went through a rotation need a tolerance: M_PI / 2 is not exactly a quarter turn, so
// its cosine is about 6e-17 and not 0.
void expectRectNear(const Rect& a, const Rect& b, double eps = 1e-9) {
  EXPECT_NEAR(a.x(), b.x(), eps);
  EXPECT_NEAR(a.y(), b.y(), eps);
  EXPECT_NEAR(a.width(), b.width(), eps);
  EXPECT_NEAR(a.height(), b.height(), eps);
}

struct GeometryCase {
  const char* name;
  AffineTransform transform;
  Rect expectedFrame;
};

TEST(ViewGeometry, FrameIsBoundingBoxOfTransformedBoundsAroundCentre) {
  // A 100x50 view centred at (200, 100).
  const double r2 = std::sqrt(2.0);
  GeometryCase cases[] = {
      {"identity", AffineTransform::identity(), Rect(150, 75, 100, 50)},
      {"scale 2", AffineTransform::scale(2, 2), Rect(100, 50, 200, 100)},
      {"scale 0.5 x", AffineTransform::scale(0.5, 1), Rect(175, 75, 50, 50)},
      {"rotate 90", AffineTransform::rotation(M_PI / 2), Rect(175, 50, 50, 100)},
      {"rotate 45", AffineTransform::rotation(M_PI / 4),
       Rect(200 - 75 / r2, 100 - 75 / r2, 150 / r2, 150 / r2)},
      {"translate", AffineTransform::translation(10, -5), Rect(160, 70, 100, 50)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each row, so that no transform is carried over to the next.
    auto v = View::create(Rect(150, 75, 100, 50));
    v->setTransform(c.transform);
    expectRectNear(v->frame(), c.expectedFrame, 1e-9);
    // The transform never changes centre or bounds.
    EXPECT_EQ(v->center(), (Point{200, 100}));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
  }
}

TEST(ViewGeometry, SettingBoundsKeepsCentreAndSettingFrameMovesIt) {
  auto v = View::create(Rect(10, 20, 100, 50));
  // The centre of (10, 20, 100, 50) is (60, 45). The new 40x40 bounds spread around it, so the
  // frame's origin moves to (60 - 20, 45 - 20) = (40, 25).
  v->setBounds(Rect(0, 0, 40, 40));
  EXPECT_EQ(v->center(), (Point{60, 45}));
  EXPECT_EQ(v->frame(), Rect(40, 25, 40, 40));

  v->setFrame(Rect(0, 0, 10, 20));
  EXPECT_EQ(v->center(), (Point{5, 10}));
  EXPECT_EQ(v->bounds().size, (Size{10, 20}));

  // A scaled view: the frame's centre becomes the centre and the bounds scale with it.
  auto s = View::create(Rect(0, 0, 100, 100));
  s->setTransform(AffineTransform::scale(2, 2));
  // The frame asked for is 100 wide and the scale is 2, so the bounds must become 50 wide for the
  // frame to read back as it was set.
  s->setFrame(Rect(0, 0, 100, 100));
  EXPECT_EQ(s->center(), (Point{50, 50}));
  expectRectNear(s->bounds(), Rect(0, 0, 50, 50));
  expectRectNear(s->frame(), Rect(0, 0, 100, 100));
}

TEST(ViewGeometry, ConvertsPointsThroughTransformsAndBoundsOrigins) {
  auto root = View::create(Rect(0, 0, 400, 400));
  auto a = View::create(Rect(100, 100, 100, 100));  // centre (150,150)
  a->setTransform(AffineTransform::rotation(M_PI / 2));
  auto b = View::create(Rect(10, 0, 20, 20));
  root->addSubview(a);
  a->addSubview(b);

  // a's bounds point (0,0) is its top-left corner, which a quarter turn clockwise puts at
  // the top-right of its frame.
  Point p = a->convertPointToView({0, 0}, root.get());
  EXPECT_NEAR(p.x, 200, 1e-9);
  EXPECT_NEAR(p.y, 100, 1e-9);
  Point back = a->convertPointFromView(p, root.get());
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);

  // Between siblings in different subtrees, and with a scrolled bounds origin.
  root->setBounds(Rect(0, 50, 400, 400));
  // The conversion in one call has to agree with the one made a level at a time, through a's
  // rotation and root's shifted origin. Only the agreement is checked here, not the position
  // itself.
  Point q = b->convertPointToView({0, 0}, nullptr);
  Point viaRoot = root->convertPointToView(a->convertPointToView(b->convertPointToView({0, 0}, a.get()), root.get()), nullptr);
  EXPECT_NEAR(q.x, viaRoot.x, 1e-9);
  EXPECT_NEAR(q.y, viaRoot.y, 1e-9);
  // A converted rect is the box around its turned corners; a 20x20 square keeps its size under a
  // quarter turn.
  Rect r = b->convertRectToView(b->bounds(), root.get());
  EXPECT_NEAR(r.width(), 20, 1e-9);
  EXPECT_NEAR(r.height(), 20, 1e-9);
}

struct HitCase {
  const char* name;
  Point point;  // in root coordinates
  int expectedTag;  // 0 = none
};

// Each point is tested from the root, whose tag 1 is the answer wherever the views above it
// decline the touch. Every view here has a tag other than 0, which leaves 0 free to mean that
// nothing was hit.
TEST(ViewHitTest, FollowsVisibilityInteractionAlphaAndOrder) {
  auto root = View::create(Rect(0, 0, 400, 400));
  root->setTag(1);
  auto back = View::create(Rect(0, 0, 200, 200));
  back->setTag(2);
  auto front = View::create(Rect(100, 100, 200, 200));
  front->setTag(3);
  auto hidden = View::create(Rect(300, 0, 100, 100));
  hidden->setTag(4);
  hidden->setHidden(true);
  auto faint = View::create(Rect(300, 300, 100, 100));
  faint->setTag(5);
  faint->setAlpha(0.01);
  auto deaf = View::create(Rect(0, 300, 100, 100));
  deaf->setTag(6);
  deaf->setUserInteractionEnabled(false);
  auto deafChild = View::create(Rect(0, 0, 50, 50));
  deafChild->setTag(7);
  deaf->addSubview(deafChild);
  // A rotated, scaled view: 40x10 turned a quarter and doubled, centred at (350, 200).
  auto turned = View::create(Rect(330, 195, 40, 10));
  turned->setTag(8);
  // The scale is the same both ways, so the order of turning and scaling does not matter. The view
  // covers x 340 to 360 and y 160 to 240: (350, 170) is inside only because of the transform, and
  // (370, 200) would be inside if the view were doubled but not turned.
  turned->setTransform(AffineTransform::rotation(M_PI / 2).scaled(2, 2));
  // A child sticking out of its parent cannot be hit outside the parent.
  auto outside = View::create(Rect(150, -50, 40, 40));
  outside->setTag(9);
  back->addSubview(outside);
  // The order of adding is the order from back to front, so front covers back at (150, 150).
  for (auto& v : {back, front, hidden, faint, deaf, turned}) root->addSubview(v);

  HitCase cases[] = {
      {"back only", {50, 50}, 2},
      {"overlap takes the front one", {150, 150}, 3},
      {"hidden view is skipped", {350, 50}, 1},
      {"alpha 0.01 is skipped", {350, 350}, 1},
      {"non-interactive view and its children are skipped", {10, 310}, 1},
      {"rotated view along its long side (vertical now)", {350, 170}, 8},
      {"rotated view outside its short side", {370, 200}, 1},
      {"child outside parent bounds", {170, 10}, 2},
      {"outside the root", {500, 500}, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = root->hitTest(c.point, nullptr);
    EXPECT_EQ(hit ? hit->tag() : 0, c.expectedTag);
  }
  // The limit itself counts as invisible: at 0.01 this point went to the root, and slightly above
  // it the view is hit.
  faint->setAlpha(0.02);
  EXPECT_EQ(root->hitTest({350, 350}, nullptr)->tag(), 5);
}

TEST(ViewHierarchy, OrderingOperations) {
  auto root = View::create(Rect(0, 0, 10, 10));
  auto a = View::create(), b = View::create(), c = View::create(), d = View::create();
  a->setTag(1), b->setTag(2), c->setTag(3), d->setTag(4);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubviewAtIndex(c, 0);           // c a b
  root->insertSubviewAboveSubview(d, c);      // c d a b
  // Reads the children anew at each call, from back to front, so the same helper serves after
  // every change.
  auto tags = [&] {
    std::vector<int> t;
    for (auto& s : root->subviews()) t.push_back(s->tag());
    return t;
  };
  EXPECT_EQ(tags(), (std::vector<int>{3, 4, 1, 2}));
  root->bringSubviewToFront(c);               // d a b c
  root->sendSubviewToBack(b);                 // b d a c
  EXPECT_EQ(tags(), (std::vector<int>{2, 4, 1, 3}));
  root->insertSubviewBelowSubview(c, d);      // b c d a
  EXPECT_EQ(tags(), (std::vector<int>{2, 3, 4, 1}));
  root->exchangeSubviewAtIndexWithSubviewAtIndex(0, 3);  // a c d b
  EXPECT_EQ(tags(), (std::vector<int>{1, 3, 4, 2}));
  // The local reference keeps d alive once its parent has let it go, so its superview can still be
  // asked for.
  d->removeFromSuperview();
  EXPECT_EQ(tags(), (std::vector<int>{1, 3, 2}));
  EXPECT_FALSE(d->superview());
  // Moving a view to another parent takes it from the first.
  auto other = View::create();
  other->addSubview(a);
  EXPECT_EQ(tags(), (std::vector<int>{3, 2}));
  EXPECT_EQ(a->superview(), other);
  // A view cannot become its own ancestor.
  a->addSubview(other);
  EXPECT_EQ(other->superview(), nullptr);
  EXPECT_EQ(root->viewWithTag(2), b);
}

// The parent grows by 100 in width and 50 in height, and each mask says what takes up the
// difference. fill stretches to 80 + 100 by 80 + 50 with its margins kept; pinnedRight puts the
// 100 into its left margin, 70 + 100 = 170, and stays 10 from the right edge; fixed has no mask
// and does not move. The children must be added before the bounds change, since it is the change
// that resizes them.
TEST(ViewLayout, AutoresizingFollowsSuperviewBounds) {
  auto parent = View::create(Rect(0, 0, 100, 100));
  auto fill = View::create(Rect(10, 10, 80, 80));
  fill->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  auto pinnedRight = View::create(Rect(70, 0, 20, 20));
  pinnedRight->setAutoresizingMask(FlexibleLeftMargin);
  auto fixed = View::create(Rect(10, 10, 20, 20));
  parent->addSubview(fill);
  parent->addSubview(pinnedRight);
  parent->addSubview(fixed);
  parent->setBounds(Rect(0, 0, 200, 150));
  EXPECT_EQ(fill->frame(), Rect(10, 10, 180, 130));
  EXPECT_EQ(pinnedRight->frame(), Rect(170, 0, 20, 20));
  EXPECT_EQ(fixed->frame(), Rect(10, 10, 20, 20));
}

TEST(ViewLayout, LayoutRunsOncePerRequestTopDown) {
  // Counts its layout passes. It is made with make_shared, since View::create would give a plain
  // View without the counter.
  struct Counting : View {
    using View::View;
    int count = 0;
    void layoutSubviews() override { ++count; }
  };
  auto parent = std::make_shared<Counting>(Rect(0, 0, 10, 10));
  auto child = std::make_shared<Counting>(Rect(0, 0, 5, 5));
  parent->addSubview(child);
  // Neither view was asked to lay out: a new view starts out needing it, and the parent's call
  // reaches the child too.
  parent->layoutIfNeeded();
  EXPECT_EQ(parent->count, 1);
  EXPECT_EQ(child->count, 1);
  parent->layoutIfNeeded();
  EXPECT_EQ(parent->count, 1);
  child->setNeedsLayout();
  // The pass goes down through a parent that needs no layout itself: the child is laid out again
  // while the parent's count stays at 1.
  parent->layoutIfNeeded();
  EXPECT_EQ(parent->count, 1);
  EXPECT_EQ(child->count, 2);
  // A change of size asks for layout again.
  parent->setBounds(Rect(0, 0, 20, 20));
  parent->layoutIfNeeded();
  EXPECT_EQ(parent->count, 2);
}

// A child without a tint looks its parent's up when asked. Its own green outlasts the parent's
// change to blue, and clearing it with nullopt shows the parent's present blue, not the red seen
// earlier.
TEST(ViewTint, InheritedUntilSet) {
  auto parent = View::create();
  auto child = View::create();
  parent->addSubview(child);
  parent->setTintColor(Color::red());
  EXPECT_EQ(child->tintColor(), Color::red());
  child->setTintColor(Color::green());
  parent->setTintColor(Color::blue());
  EXPECT_EQ(child->tintColor(), Color::green());
  child->setTintColor(std::nullopt);
  EXPECT_EQ(child->tintColor(), Color::blue());
}

}  // namespace
