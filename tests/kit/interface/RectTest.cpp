/*
 * Pins down BRect's arithmetic: edges belong to the rectangle, so Width is right minus left, one
 * less than the pixels covered.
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
	// A negative inset grows the copy; rect itself stays inset for the checks below.
	EXPECT_EQ(rect.InsetByCopy(-3, -3), BRect(100, 100, 349, 199));
	EXPECT_EQ(rect.OffsetToCopy(0, 0), BRect(0, 0, 243, 93));
	EXPECT_NE(rect, BRect(103, 103, 346, 197));
}

TEST(RectTest, ValidityIntersectionAndUnion)
{
	struct Case {
		BRect a, b;
		// Sharing the edge at 9 is enough to intersect; starting at 10 is not. An invalid
		// rectangle intersects nothing.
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
	// The intersection takes the inner edges, the union the outer ones.
	EXPECT_EQ(BRect(0, 0, 9, 9) & BRect(5, -5, 20, 4), BRect(5, 0, 9, 4));
	EXPECT_EQ(BRect(0, 0, 9, 9) | BRect(5, -5, 20, 4), BRect(0, -5, 20, 9));
}
