/*
 * Pins down which pixels Painter touches for filled rectangles, outlines and lines, including
 * fractional, huge, infinite and NaN coordinates. Tables pair a drawing callback with the picture
 * it must leave on an 8 by 6 surface; the fixture runs each callback on a new surface and compares
 * picture and guard bytes. The same tables serve B_CMAP8 and B_RGB32, because the pictures hold
 * colours and not raw bytes. Separate tests cover the rounding helper, the stored pixel bytes and
 * targets that can't be drawn to.
 */
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

#include <functional>

#include "TestSurface.h"
#include "render/Painter.h"

namespace kit {
namespace {

const float kInf = INFINITY;
const float kNaN = NAN;

// Palette entries exactly, so that pictures compare alike on both targets.
const rgb_color kBackground = {255, 255, 255, 255};
const rgb_color kHigh = {255, 66, 66, 255};
const rgb_color kLow = {0, 0, 0, 255};

const std::vector<std::pair<char, rgb_color>> kLegend = {
	{'.', kBackground}, {'#', kHigh}, {'-', kLow}};

const PixelRect kWholeSurface = {0, 0, 7, 5};

std::string Blank()
{
	return Rows({"........", "........", "........", "........", "........", "........"});
}

std::string Name(color_space space)
{
	return space == B_CMAP8 ? "CMAP8" : "RGB32";
}

TEST(CoveredSpanTest, WholeEdgesAreInsideAndHalfwayEdgesMoveInward)
{
	struct Case {
		double lo, hi;
		bool covered;
		int32 first, last;
	};
	// A lower edge rounds as floor(lo + 0.5) and an upper one as ceil(hi - 0.5), so an edge midway
	// between two pixel centres moves inward: 3.5 to 13.5 gives 4 to 13. For 2.5 to 2.5 the first
	// would be 3 and the last 2, so nothing is covered. The span is also cut to the limits -100
	// and 100.
	const Case cases[] = {
		{3, 13, true, 3, 13},
		{3.5, 13.5, true, 4, 13},
		{3.25, 13.25, true, 3, 13},
		{3.75, 13.75, true, 4, 14},
		{2.5, 2.5, false, 0, 0},
		{2.4, 2.6, true, 2, 3},
		{5, 4, false, 0, 0},
		{-1e30, 1e30, true, -100, 100},
		{-INFINITY, INFINITY, true, -100, 100},
		{INFINITY, INFINITY, false, 0, 0},
		{-INFINITY, -INFINITY, false, 0, 0},
		{NAN, 5, false, 0, 0},
		{0, NAN, false, 0, 0},
		{101, 200, false, 0, 0},
		{-200, -100.5, false, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
		int32 first = 0, last = 0;
		ASSERT_EQ(CoveredSpan(c.lo, c.hi, -100, 100, &first, &last), c.covered);
		// For a span that covers nothing, the zeros in the table are fillers and the outputs are
		// not compared.
		if (c.covered) {
			EXPECT_EQ(first, c.first);
			EXPECT_EQ(last, c.last);
		}
	}
}

class PainterTest : public testing::TestWithParam<color_space> {
protected:
	// One table row. The clip comes last and has a default, so a case names it only when it
	// differs from the whole surface.
	struct Drawing {
		const char* name;
		std::function<void(Painter&)> draw;
		std::string expected;
		PixelRect clip = kWholeSurface;
	};

	// Each drawing gets its own surface, so no case sees pixels of the one before. The checks are
	// not fatal, so a failing case doesn't hide the later ones.
	void Check(const std::vector<Drawing>& drawings)
	{
		for (const Drawing& drawing : drawings) {
			SCOPED_TRACE(drawing.name);
			TestSurface surface(8, 6, GetParam(), kBackground);
			Painter painter(surface.Get());
			painter.SetClip(drawing.clip);
			drawing.draw(painter);
			EXPECT_EQ(surface.Picture(kLegend), drawing.expected);
			EXPECT_TRUE(surface.GuardsIntact());
		}
	}

	// The drawing runs later, inside Check, when this call's arguments may be gone. The lambda
	// therefore holds copies of the rectangle and of the pattern that p refers to.
	static std::function<void(Painter&)> Fill(BRect rect, const pattern& p = B_SOLID_HIGH)
	{
		return [rect, p](Painter& painter) { painter.FillRect(rect, p, kHigh, kLow); };
	}
	static std::function<void(Painter&)> Stroke(BRect rect, const pattern& p = B_SOLID_HIGH)
	{
		return [rect, p](Painter& painter) { painter.StrokeRect(rect, p, kHigh, kLow); };
	}
	static std::function<void(Painter&)> Line(BPoint a, BPoint b, const pattern& p = B_SOLID_HIGH)
	{
		return [a, b, p](Painter& painter) { painter.StrokeLine(a, b, p, kHigh, kLow); };
	}
};

TEST_P(PainterTest, FillRectCoversPixelCentresInside)
{
	const std::string topLeft =
		Rows({"........", ".###....", ".###....", "........", "........", "........"});
	const std::string full =
		Rows({"########", "########", "########", "########", "########", "########"});
	// Both edges are inclusive after rounding: 0.25 to 3.25 covers columns 0 to 3, and 0.75 to
	// 2.75 covers rows 1 to 3. Huge and infinite rectangles must be cut to the surface before an
	// edge becomes an integer, while a NaN edge, an inverted rectangle or an inverted clip draws
	// nothing.
	Check({
		{"whole edges", Fill(BRect(1, 1, 3, 2)), topLeft},
		{"halfway edges move inward", Fill(BRect(0.5, 0.5, 3.5, 2.5)), topLeft},
		{"quarter edges", Fill(BRect(0.25, 0.75, 3.25, 2.75)),
			Rows({"........", "####....", "####....", "####....", "........", "........"})},
		{"three-quarter edges", Fill(BRect(1.75, 0.25, 4.75, 1.25)),
			Rows({"..####..", "..####..", "........", "........", "........", "........"})},
		{"one row", Fill(BRect(1, 2, 6, 2)),
			Rows({"........", "........", ".######.", "........", "........", "........"})},
		{"one pixel in the corner", Fill(BRect(7, 5, 7, 5)),
			Rows({"........", "........", "........", "........", "........", ".......#"})},
		{"top edge halfway above the surface", Fill(BRect(0, -0.5, 7, 0)),
			Rows({"########", "........", "........", "........", "........", "........"})},
		{"narrower than a pixel, halfway", Fill(BRect(2.5, 1, 2.5, 4)), Blank()},
		{"left right of right", Fill(BRect(5, 1, 2, 3)), Blank()},
		{"top below bottom", Fill(BRect(1, 4, 5, 1)), Blank()},
		{"off the left and top", Fill(BRect(-3, -2, 2, 1)),
			Rows({"###.....", "###.....", "........", "........", "........", "........"})},
		{"off the right and bottom", Fill(BRect(5, 3, 20, 20)),
			Rows({"........", "........", "........", ".....###", ".....###", ".....###"})},
		{"beside the surface", Fill(BRect(8.5, 0, 20, 5)), Blank()},
		{"above the surface", Fill(BRect(0, -5.5, 7, -0.5)), Blank()},
		{"covering the surface", Fill(BRect(-100, -100, 100, 100)), full},
		{"huge", Fill(BRect(-1e30, -1e30, 1e30, 1e30)), full},
		{"largest floats", Fill(BRect(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX)), full},
		{"infinite", Fill(BRect(-kInf, -kInf, kInf, kInf)), full},
		{"infinitely far right", Fill(BRect(kInf, 0, kInf, 5)), Blank()},
		{"infinitely far up", Fill(BRect(0, -kInf, 7, -kInf)), Blank()},
		{"NaN left", Fill(BRect(kNaN, 0, 5, 5)), Blank()},
		{"NaN bottom", Fill(BRect(0, 0, 5, kNaN)), Blank()},
		{"inside a clip", Fill(BRect(-1, -1, 9, 9)),
			Rows({"........", "..####..", "..####..", "..####..", "..####..", "........"}),
			PixelRect{2, 1, 5, 4}},
		{"clip reaching beyond the surface", Fill(BRect(-1, -1, 9, 9)),
			Rows({"####....", "####....", "####....", "####....", "####....", "####...."}),
			PixelRect{-5, -5, 3, 100}},
		{"empty clip", Fill(BRect(-1, -1, 9, 9)), Blank(), PixelRect{4, 4, 3, 5}},
		{"clip outside the surface", Fill(BRect(-1, -1, 9, 9)), Blank(), PixelRect{10, 10, 20, 20}},
		{"origin",
			[](Painter& painter) {
				// The origin is added to the rectangle: 0 to 1 becomes columns 2 to 3 and rows 1
				// to 2.
				painter.SetOrigin(2, 1);
				painter.FillRect(BRect(0, 0, 1, 1), B_SOLID_HIGH, kHigh, kLow);
			},
			Rows({"........", "..##....", "..##....", "........", "........", "........"})},
	});
}

TEST_P(PainterTest, FillRectPatternsPickHighForSetBits)
{
	// One byte per row, highest bit leftmost, anchored at the surface's corner and not at the
	// rectangle's. In row 1, 0x40 selects column 1, which is left of the rectangle, so the row is
	// all low; in row 2, 0x20 selects column 2. Clear bits are painted in the low colour, not
	// skipped.
	const pattern stairs = {{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}};
	Check({
		{"mixed colours", Fill(BRect(0, 0, 7, 5), B_MIXED_COLORS),
			Rows({"#-#-#-#-", "-#-#-#-#", "#-#-#-#-", "-#-#-#-#", "#-#-#-#-", "-#-#-#-#"})},
		{"solid low", Fill(BRect(1, 1, 2, 2), B_SOLID_LOW),
			Rows({"........", ".--.....", ".--.....", "........", "........", "........"})},
		{"pattern on the surface's grid", Fill(BRect(2, 1, 7, 3), stairs),
			Rows({"........", "..------", "..#-----", "..-#----", "........", "........"})},
	});
}

TEST_P(PainterTest, StrokeRectOutlinesTheFilledPixels)
{
	const std::string outline =
		Rows({"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........"});
	// The outline rounds its edges as the fill does. An edge outside the surface or the clip is
	// dropped, not pulled to the border, so the huge rectangle that fills everything strokes
	// nothing. From -2, -2 to 4, 3 only column 4 and row 3 remain.
	Check({
		{"whole edges", Stroke(BRect(1, 1, 5, 4)), outline},
		{"halfway edges", Stroke(BRect(0.5, 0.5, 5.5, 4.5)), outline},
		{"one row", Stroke(BRect(1, 2, 5, 2)),
			Rows({"........", "........", ".#####..", "........", "........", "........"})},
		{"one column", Stroke(BRect(3, 1, 3, 4)),
			Rows({"........", "...#....", "...#....", "...#....", "...#....", "........"})},
		{"one pixel", Stroke(BRect(2, 2, 2, 2)),
			Rows({"........", "........", "..#.....", "........", "........", "........"})},
		{"empty fill", Stroke(BRect(2.5, 1, 2.5, 4)), Blank()},
		{"inverted", Stroke(BRect(5, 1, 1, 4)), Blank()},
		{"cut at the left and top", Stroke(BRect(-2, -2, 4, 3)),
			Rows({"....#...", "....#...", "....#...", "#####...", "........", "........"})},
		{"edges just outside the surface", Stroke(BRect(-1, -1, 8, 6)), Blank()},
		{"huge", Stroke(BRect(-1e30, -1e30, 1e30, 1e30)), Blank()},
		{"infinite", Stroke(BRect(-kInf, -kInf, kInf, kInf)), Blank()},
		{"NaN", Stroke(BRect(1, kNaN, 5, 4)), Blank()},
		{"edges outside the clip", Stroke(BRect(0, 0, 7, 5)), Blank(), PixelRect{2, 1, 5, 4}},
		{"cut by the clip", Stroke(BRect(3, 2, 7, 5)),
			Rows({"........", "........", "...###..", "...#....", "...#....", "........"}),
			PixelRect{2, 1, 5, 4}},
		{"mixed colours", Stroke(BRect(0, 0, 7, 5), B_MIXED_COLORS),
			Rows({"#-#-#-#-", "-......#", "#......-", "-......#", "#......-", "-#-#-#-#"})},
	});
}

TEST_P(PainterTest, StrokeLineDrawsOnePixelPerStep)
{
	const std::string diagonal =
		Rows({"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#.."});
	// The row is 2x / 7 rounded to the nearest: x = 1 gives 0.29 and stays in row 0, x = 2 gives
	// 0.57 and moves to row 1, x = 6 gives 1.71 and moves to row 2.
	const std::string shallow =
		Rows({"##......", "..####..", "......##", "........", "........", "........"});
	// At x = 1 and x = 3 the exact row is 0.5 and 1.5, and both go to the larger one. The reversed
	// line must choose the same pixels, so a tie can't depend on the drawing direction.
	const std::string halfway =
		Rows({"#.......", ".##.....", "...##...", "........", "........", "........"});
	// End points are rounded before the slope is taken: (0.4, 0.6) and (6.5, 0.49) become (0, 1)
	// and (7, 0). The line past a corner has a bounding box that touches pixel (0, 0) although the
	// line stays outside, so comparing boxes is not enough to decide what shows. A clip must not
	// shift the steps: the clipped diagonal keeps the pixels of the whole one.
	Check({
		{"horizontal", Line(BPoint(1, 2), BPoint(6, 2)),
			Rows({"........", "........", ".######.", "........", "........", "........"})},
		{"vertical", Line(BPoint(3, 0), BPoint(3, 5)),
			Rows({"...#....", "...#....", "...#....", "...#....", "...#....", "...#...."})},
		{"diagonal", Line(BPoint(0, 0), BPoint(5, 5)), diagonal},
		{"shallow", Line(BPoint(0, 0), BPoint(7, 2)), shallow},
		{"shallow, reversed", Line(BPoint(7, 2), BPoint(0, 0)), shallow},
		{"steep", Line(BPoint(1, 0), BPoint(3, 5)),
			Rows({".#......", ".#......", "..#.....", "..#.....", "...#....", "...#...."})},
		{"halves round down the screen", Line(BPoint(0, 0), BPoint(4, 2)), halfway},
		{"halves round down the screen, reversed", Line(BPoint(4, 2), BPoint(0, 0)), halfway},
		{"end points snap to pixel centres", Line(BPoint(0.4, 0.6), BPoint(6.5, 0.49)),
			Rows({"....####", "####....", "........", "........", "........", "........"})},
		{"one point", Line(BPoint(3.2, 2.7), BPoint(3.4, 3.4)),
			Rows({"........", "........", "........", "...#....", "........", "........"})},
		{"past both sides", Line(BPoint(-10, 2), BPoint(20, 2)),
			Rows({"........", "........", "########", "........", "........", "........"})},
		{"huge horizontal", Line(BPoint(-1e30, 3), BPoint(1e30, 3)),
			Rows({"........", "........", "........", "########", "........", "........"})},
		{"infinite vertical", Line(BPoint(3, -kInf), BPoint(3, kInf)),
			Rows({"...#....", "...#....", "...#....", "...#....", "...#....", "...#...."})},
		{"huge diagonal", Line(BPoint(-1e30, -1e30), BPoint(1e30, 1e30)), diagonal},
		{"huge, far above", Line(BPoint(-1e30, -1e30), BPoint(1e30, -1e30 + 5)), Blank()},
		{"NaN", Line(BPoint(kNaN, 0), BPoint(5, 5)), Blank()},
		{"outside", Line(BPoint(10, -5), BPoint(20, 30)), Blank()},
		{"past a corner", Line(BPoint(-5, 0), BPoint(0, -5)), Blank()},
		{"inside a clip", Line(BPoint(0, 0), BPoint(5, 5)),
			Rows({"........", "........", "..#.....", "...#....", "....#...", "........"}),
			PixelRect{2, 1, 5, 4}},
		{"mixed colours", Line(BPoint(0, 0), BPoint(7, 0), B_MIXED_COLORS),
			Rows({"#-#-#-#-", "........", "........", "........", "........", "........"})},
		{"origin",
			[](Painter& painter) {
				painter.SetOrigin(1, 1);
				painter.StrokeLine(BPoint(0, 0), BPoint(2, 0), B_SOLID_HIGH, kHigh, kLow);
			},
			Rows({"........", ".###....", "........", "........", "........", "........"})},
	});
}

TEST_P(PainterTest, PixelsHoldTheTargetsEncoding)
{
	const rgb_color offPalette = {100, 101, 202, 17};
	TestSurface surface(8, 6, GetParam(), kBackground);
	Painter painter(surface.Get());
	painter.FillRect(BRect(0, 0, 0, 0), B_SOLID_HIGH, offPalette, kLow);
	const uint8* pixel = surface.PixelAt(0, 0);
	if (GetParam() == B_CMAP8) {
		// The index map takes five bits per channel: 100 >> 3 and 101 >> 3 are both 12, and 202 >>
		// 3 is 25.
		EXPECT_EQ(*pixel, system_colors()->index_map[(12 << 10) | (12 << 5) | 25]);
	} else {
		// The bytes lie in the order blue, green, red; the fourth is 255 although the colour's
		// alpha is 17.
		EXPECT_EQ(pixel[0], 202);
		EXPECT_EQ(pixel[1], 101);
		EXPECT_EQ(pixel[2], 100);
		EXPECT_EQ(pixel[3], 255);
	}
}

INSTANTIATE_TEST_SUITE_P(Targets, PainterTest, testing::Values(B_CMAP8, B_RGB32),
	[](const testing::TestParamInfo<color_space>& info) { return Name(info.param); });

TEST(PainterSurfaceTest, UnsupportedOrEmptyTargetsDrawNothing)
{
	uint8 pixels[16] = {};
	// The clip and the shapes used below would mark pixels on a usable 4 by 4 target, so it is the
	// target alone that has to stop the drawing.
	const Surface targets[] = {
		{pixels, 4, 4, 4, B_RGB15},
		{nullptr, 4, 4, 4, B_CMAP8},
		{pixels, 4, 4, 2, B_CMAP8},
		{pixels, 0, 4, 4, B_CMAP8},
	};
	for (const Surface& target : targets) {
		Painter painter(target);
		painter.SetClip(PixelRect{0, 0, 3, 3});
		painter.FillRect(BRect(0, 0, 3, 3), B_SOLID_HIGH, kHigh, kLow);
		painter.StrokeLine(BPoint(0, 0), BPoint(3, 3), B_SOLID_HIGH, kHigh, kLow);
		// The array is never cleared between targets, so a stray write also fails the cases after
		// it.
		for (uint8 pixel : pixels)
			EXPECT_EQ(pixel, 0);
	}
}

}
}
