/*
 * Checks where the analyzer's parts go: first the pure arithmetic of AnalyzerLayout, from view
 * bounds and font height to bar and peak rectangles, then the rows that DrawGrid really paints.
 * The layout tests need no bitmap. The grid tests draw into the fixture's bitmap and read the
 * pixels back.
 */
#include <gtest/gtest.h>

#include <set>

#include "FrameFixture.h"

TEST(LayoutTest, TheWorkedLayoutOfTheFixedBitmap)
{
	// The expected numbers fit together: 20 bars of 10.25 and 19 gaps of 2 fill 205 + 38 = 243,
	// the grid's width from 3 to 246. A value of 255 rises 79 from 96 to 17, which leaves rows 15
	// and 16 for its peak.
	font_height height = {9, 2, 0};
	AnalyzerLayout layout = AnalyzerLayout::Compute(BRect(0, 0, 249, 99), height, 20, 2);
	EXPECT_EQ(layout.grid, BRect(3, 15, 246, 96));
	EXPECT_FLOAT_EQ(layout.barWidth, 10.25f);
	EXPECT_FLOAT_EQ(layout.barPitch, 12.25f);
	EXPECT_FLOAT_EQ(layout.scale, 79.0f / 255);
	EXPECT_EQ(layout.textPoint, BPoint(3, 13));

	// A value of 0 gives an outline of no height and an interior whose top, 97, lies below its
	// bottom, 95, so there is nothing to fill. Bar 19 starts at 3 + 19 * 12.25 = 235.75 and ends
	// on the grid's right edge.
	struct Case {
		int32 bar;
		uint32 value;
		BRect outline, interior, peak;
	} cases[] = {
		{0, 0, BRect(3, 96, 13.25f, 96), BRect(4, 97, 12.25f, 95), BRect(3, 94, 13.25f, 95)},
		{19, 255, BRect(235.75f, 17, 246, 96), BRect(236.75f, 18, 245, 95),
			BRect(235.75f, 15, 246, 16)},
		{1, 100, BRect(15.25f, 96 - 100 * 79.0f / 255, 25.5f, 96),
			BRect(16.25f, 97 - 100 * 79.0f / 255, 24.5f, 95),
			BRect(15.25f, 94 - 100 * 79.0f / 255, 25.5f, 95 - 100 * 79.0f / 255)},
	};
	for (const Case& c : cases) {
		auto expectNear = [&](BRect got, BRect expected, const char* what) {
			EXPECT_NEAR(got.left, expected.left, 1e-4) << what << " bar " << c.bar;
			EXPECT_NEAR(got.top, expected.top, 1e-4) << what << " bar " << c.bar;
			EXPECT_NEAR(got.right, expected.right, 1e-4) << what << " bar " << c.bar;
			EXPECT_NEAR(got.bottom, expected.bottom, 1e-4) << what << " bar " << c.bar;
		};
		expectNear(layout.BarRect(c.bar, c.value), c.outline, "outline");
		expectNear(layout.BarInterior(c.bar, c.value), c.interior, "interior");
		expectNear(layout.PeakRect(c.bar, c.value), c.peak, "peak");
	}
}

TEST(LayoutTest, ATallerFontMovesTheBarAreaDownButNotSideways)
{
	AnalyzerLayout small = AnalyzerLayout::Compute(BRect(0, 0, 249, 99), {9, 2, 0}, 20, 2);
	AnalyzerLayout tall = AnalyzerLayout::Compute(BRect(0, 0, 249, 99), {14, 4, 1}, 20, 2);
	EXPECT_GT(tall.grid.top, small.grid.top);
	EXPECT_LT(tall.scale, small.scale);
	EXPECT_GT(tall.textPoint.y, small.textPoint.y);
	EXPECT_EQ(tall.grid.bottom, small.grid.bottom);
	EXPECT_EQ(tall.barWidth, small.barWidth);
	EXPECT_EQ(tall.BarRect(7, 0).left, small.BarRect(7, 0).left);
	EXPECT_EQ(tall.textPoint, BPoint(3, 3 + 14 + 1 + 1));
}

class GridTest : public FrameFixture {
protected:
	// The rows on which DrawGrid left grid pixels, each checked to run from
	// the area's left to its right edge exactly.
	std::set<int32> GridRows(BRect area, int32 divisions)
	{
		// Clears to black first, since a test calls this several times on one bitmap and old lines
		// would be counted again.
		fBitmap.Lock();
		fView->SetHighColor(kBlack);
		fView->FillRect(fBitmap.Bounds());
		fView->DrawGrid(area, divisions);
		fBitmap.Unlock();
		std::set<int32> rows;
		uint8 grid = Index(kGrid);
		for (int32 y = 0; y < 100; y++) {
			int32 count = 0;
			for (int32 x = 0; x < 250; x++) {
				if (Pixel(x, y) == grid) {
					count++;
					EXPECT_TRUE(x >= area.left && x <= area.right) << x << "," << y;
				}
			}
			if (count > 0) {
				EXPECT_EQ(count, (int32)(area.right - area.left) + 1) << "row " << y;
				rows.insert(y);
			}
		}
		return rows;
	}
};

// The step is (96 - 15) / 7 = 11 after truncation, so the eighth line falls on 96 - 77 = 19, still
// below the top.
TEST_F(GridTest, LinesFromTheBottomUpEveryTruncatedStep)
{
	EXPECT_EQ(
		GridRows(BRect(3, 15, 246, 96), 7), (std::set<int32>{96, 85, 74, 63, 52, 41, 30, 19}));
	// A step that divides evenly still draws no line at the area's top.
	EXPECT_EQ(GridRows(BRect(3, 26, 246, 96), 7), (std::set<int32>{96, 86, 76, 66, 56, 46, 36}));
}

// A height of 6 over 7 divisions truncates to a step of 0, which must neither loop forever nor
// repeat the line. Zero divisions must not divide, and an area of no height gets no line.
TEST_F(GridTest, AnAreaShorterThanItsDivisionsGetsItsBottomLineOnce)
{
	EXPECT_EQ(GridRows(BRect(3, 90, 246, 96), 7), (std::set<int32>{96}));
	EXPECT_EQ(GridRows(BRect(3, 96, 246, 96), 7), (std::set<int32>{}));
	EXPECT_EQ(GridRows(BRect(3, 50, 246, 96), 0), (std::set<int32>{96}));
}
