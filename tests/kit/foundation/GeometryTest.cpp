/*
 * Pins down the text forms of points, rectangles and transforms, and the arithmetic on them.
 * Parsing comes in two kinds: the plain functions fall back to zero or identity, the try forms
 * return nothing, so only the latter tell a malformed string from a real zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit/foundation/Geometry.h"

using namespace kit;

TEST(Geometry, StringFormsRoundTrip) {
  Rect r(10.5, -3, 100, 200.25);
  EXPECT_EQ(stringFromRect(r), "{{10.5, -3}, {100, 200.25}}");
  EXPECT_EQ(rectFromString(stringFromRect(r)), r);
  // As many digits as are needed to read back the identical double, which the next line compares
  // exactly; whole numbers get no decimal point.
  EXPECT_EQ(stringFromPoint({1.0 / 3, 2}), "{0.3333333333333333, 2}");
  EXPECT_EQ(pointFromString(stringFromPoint({1.0 / 3, 2})), (Point{1.0 / 3, 2}));
  AffineTransform t = AffineTransform::rotation(0.5).scaled(2, 3);
  EXPECT_EQ(affineTransformFromString(stringFromAffineTransform(t)), t);
  EXPECT_EQ(stringFromAffineTransform({}), "{1, 0, 0, 1, 0, 0}");
}

TEST(Geometry, MalformedStringsGiveZeroOrIdentity) {
  // The whole string must match: a missing brace or comma, trailing text and non-finite numbers
  // each reject all of it, with no partly filled result.
  for (const char* s : {"", "{", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}", "{{1, 2}, {3, 4}} x",
                        "{{a, 2}, {3, 4}}", "{{1, 2} {3, 4}}", "{{nan, 2}, {3, 4}}"}) {
    EXPECT_EQ(rectFromString(s), Rect()) << s;
    EXPECT_FALSE(tryRectFromString(s)) << s;
  }
  for (const char* s : {"", "{1, 0, 0, 1, 0}", "{1, 0, 0, 1, 0, 0, 0}", "1, 0, 0, 1, 0, 0"}) {
    EXPECT_TRUE(affineTransformFromString(s).isIdentity()) << s;
    EXPECT_FALSE(tryAffineTransformFromString(s)) << s;
  }
  for (const char* s : {"", "{1}", "{1, 2, 3}", "{inf, 2}"}) EXPECT_FALSE(tryPointFromString(s)) << s;
  EXPECT_EQ(rectFromString("  { { 1 ,2 } , {3,4} }  "), Rect(1, 2, 3, 4));
  // The checked forms tell a zero value from a malformed one.
  EXPECT_EQ(tryRectFromString("{{0, 0}, {0, 0}}"), Rect());
  EXPECT_EQ(tryPointFromString("{0, 0}"), Point());
  EXPECT_EQ(tryAffineTransformFromString("{0, 0, 0, 0, 0, 0}"), AffineTransform(0, 0, 0, 0, 0, 0));
}

TEST(Geometry, TransformConcatInvertAndBoundingBox) {
  // The left transform applies first: (1 + 10) * 2 = 22 and (1 + 20) * 2 = 42. The other order
  // would give 12 and 22.
  AffineTransform t = AffineTransform::translation(10, 20).concat(AffineTransform::scale(2, 2));
  EXPECT_EQ(t.apply(Point{1, 1}), (Point{22, 42}));
  Point back = t.inverted().apply(Point{22, 42});
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
  // A singular transform comes back unchanged.
  AffineTransform s = AffineTransform::scale(0, 1);
  // A scale of 0 makes the determinant 0, so no inverse exists.
  EXPECT_EQ(s.inverted(), s);
  // The result is the upright box around the turned square, whose side is the square's diagonal, 2
  // * sqrt(2).
  Rect box = AffineTransform::rotation(M_PI / 4).apply(Rect(-1, -1, 2, 2));
  EXPECT_NEAR(box.width(), 2 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.midX(), 0, 1e-9);
  // rotated() applies the rotation first, as the platform's rotate does.
  AffineTransform moved = AffineTransform::translation(5, 0).rotated(M_PI / 2);
  // The quarter turn takes (1, 0) to (0, 1), then the move adds 5 to x.
  Point p = moved.apply(Point{1, 0});
  EXPECT_NEAR(p.x, 5, 1e-9);
  EXPECT_NEAR(p.y, 1, 1e-9);
}

TEST(Geometry, RectOperations) {
  Rect a(0, 0, 10, 10), b(5, 5, 10, 10), c(20, 20, 1, 1);
  EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
  EXPECT_TRUE(a.intersection(c).isNull());
  EXPECT_FALSE(a.intersects(c));
  EXPECT_EQ(a.unionWith(c), Rect(0, 0, 21, 21));
  EXPECT_EQ(Rect(10, 10, -5, -5).standardized(), Rect(5, 5, 5, 5));
  EXPECT_TRUE(a.contains(Point{0, 0}));
  // The right and bottom edges lie outside, so rectangles side by side share no point.
  EXPECT_FALSE(a.contains(Point{10, 5}));
  // Grows outwards to whole numbers: 0.5 to 1.5 becomes 0 to 2.
  EXPECT_EQ(Rect(0.5, 0.5, 1, 1).integral(), Rect(0, 0, 2, 2));
  // Taking 6 from both sides of a width of 10 would leave -2, which gives the null rectangle.
  EXPECT_TRUE(a.insetBy(6, 0).isNull());
}
