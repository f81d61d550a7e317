/*
 * Checks BRect arithmetic on fixed numbers: edges that belong to the rectangle, insets and
 * offsets, overlap and union, and sizes turned into int32. The tests share nothing, but within the
 * first one the later expectations build on the rectangle already inset in place.
 */
#include <gtest/gtest.h>

#include <Rect.h>

TEST(RectTest, EdgesAreInsideAndInsetReturnsItself)
{
	BRect rect(100, 100, 349, 199);
	EXPECT_EQ(rect.Width(), 249);
	EXPECT_EQ(rect.Height(), 99);
	EXPECT_EQ(rect.IntegerWidth(), 249);
	EXPECT_TRUE(rect.IsValid());
	EXPECT_TRUE(rect.Contains(BPoint(349, 199)));
	EXPECT_FALSE(rect.Contains(BPoint(349.5f, 199)));

	BRect& inset = rect.InsetBySelf(3, 3);
	EXPECT_EQ(&inset, &rect);
	EXPECT_EQ(rect, BRect(103, 103, 346, 196));
	EXPECT_EQ(rect.InsetByCopy(-3, -3), BRect(100, 100, 349, 199));
	EXPECT_EQ(rect.OffsetToCopy(0, 0), BRect(0, 0, 243, 93));
	EXPECT_NE(rect, BRect(103, 103, 346, 197));
}

TEST(RectTest, ValidityIntersectionAndUnion)
{
	// Edges are inclusive, so sharing just the point (9, 9) counts as intersecting, while right
	// edge 9 against left edge 10 does not. The last two rows pair a valid rectangle with an
	// invalid one.
	struct Case {
		BRect a, b;
		bool intersects;
	} cases[] = {
		{BRect(0, 0, 9, 9), BRect(9, 9, 20, 20), true},
		{BRect(0, 0, 9, 9), BRect(10, 0, 20, 9), false},
		{BRect(0, 0, 9, 9), BRect(5, 5, 4, 4), false},
		{BRect(), BRect(0, 0, 1, 1), false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.a.Intersects(c.b), c.intersects);
	EXPECT_FALSE(BRect().IsValid());
	EXPECT_FALSE(BRect(0, 5, 10, 4).IsValid());
	EXPECT_EQ(BRect(0, 0, 9, 9) & BRect(5, -5, 20, 4), BRect(5, 0, 9, 4));
	EXPECT_EQ(BRect(0, 0, 9, 9) | BRect(5, -5, 20, 4), BRect(0, -5, 20, 9));
}

TEST(RectTest, IntegerSizesRoundUpAndClampToInt32)
{
	// 2147483520 is the largest float below 2^31, so it must come through unclamped. A NaN size,
	// which INFINITY - INFINITY also gives, becomes 0.
	struct Case {
		BRect rect;
		int32 width, height;
	} cases[] = {
		{BRect(0, 0, 249.25f, 99), 250, 99},
		{BRect(0, 0, -1, -1), -1, -1},
		{BRect(-3e9f, 0, 3e9f, 1e10f), INT32_MAX, INT32_MAX},
		{BRect(0, 1e10f, 2147483520.0f, 0), 2147483520, INT32_MIN},
		{BRect(0, 0, INFINITY, -INFINITY), INT32_MAX, INT32_MIN},
		{BRect(NAN, 0, 5, NAN), 0, 0},
		{BRect(-INFINITY, INFINITY, INFINITY, INFINITY), INT32_MAX, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message()
			<< c.rect.left << ", " << c.rect.top << ", " << c.rect.right << ", " << c.rect.bottom);
		EXPECT_EQ(c.rect.IntegerWidth(), c.width);
		EXPECT_EQ(c.rect.IntegerHeight(), c.height);
	}
}
