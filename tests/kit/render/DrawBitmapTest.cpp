/*
 * Draws small bitmaps through Painter::DrawBitmap and compares the results, as character pictures
 * or as raw indices and colours. The fixture fills a 3 x 2 source, and Check replays each case on
 * a fresh 8 x 6 target, setting clip and origin before it draws. The parameterized tests run for
 * all four pairings of indexed and direct colour against the same expectations. The remaining
 * tests cover conversion between the two spaces and a surface drawn onto itself.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <tuple>

#include "TestSurface.h"
#include "render/Painter.h"

namespace kit {
namespace {

const rgb_color kBackground = {255, 255, 255, 255};

// A 3 x 2 source of palette entries: a b c over d e f.
const rgb_color kSourceColors[2][3] = {
	{{255, 66, 66, 255}, {99, 132, 255, 255}, {0, 0, 0, 255}},
	{{99, 99, 99, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}},
};

const std::vector<std::pair<char, rgb_color>> kLegend = {
	{'.', kBackground},
	{'a', kSourceColors[0][0]},
	{'b', kSourceColors[0][1]},
	{'c', kSourceColors[0][2]},
	{'d', kSourceColors[1][0]},
	{'e', kSourceColors[1][1]},
	{'f', kSourceColors[1][2]},
};

std::string Blank()
{
	return Rows({"........", "........", "........", "........", "........", "........"});
}

std::string Name(color_space space)
{
	return space == B_CMAP8 ? "CMAP8" : "RGB32";
}

/* Parameters: the source's space, the target's. */
class DrawBitmapTest : public testing::TestWithParam<std::tuple<color_space, color_space>> {
protected:
	// The source colours are palette entries, so storing them as indices loses nothing and one
	// picture can serve every pairing of spaces.
	DrawBitmapTest() : fSource(3, 2, std::get<0>(GetParam()), kBackground)
	{
		for (int32 y = 0; y < 2; y++) {
			for (int32 x = 0; x < 3; x++)
				fSource.Set(x, y, kSourceColors[y][x]);
		}
	}

	struct Case {
		const char* name;
		BRect source;
		BRect dest;
		std::string expected;
		// Left, top, right and bottom, all inclusive: this default covers the whole 8 x 6 target,
		// while {3, 0, 3, 5} leaves column 3 alone.
		PixelRect clip = {0, 0, 7, 5};
		BPoint origin = BPoint(0, 0);
	};

	void Check(const std::vector<Case>& cases)
	{
		for (const Case& c : cases) {
			SCOPED_TRACE(c.name);
			TestSurface target(8, 6, std::get<1>(GetParam()), kBackground);
			Painter painter(target.Get());
			painter.SetClip(c.clip);
			painter.SetOrigin(c.origin.x, c.origin.y);
			painter.DrawBitmap(fSource.Get(), c.source, c.dest);
			EXPECT_EQ(target.Picture(kLegend), c.expected);
			EXPECT_TRUE(target.GuardsIntact());
			EXPECT_TRUE(fSource.GuardsIntact());
		}
	}

	TestSurface fSource;
};

TEST_P(DrawBitmapTest, CopiesOneToOne)
{
	const BRect all(0, 0, 2, 1);
	// Rectangles include their right and bottom edges, so (0, 0, 2, 1) is 3 x 2 pixels and a
	// destination of equal size copies without scaling. With the destination starting at (-1, -1),
	// target pixel (0, 0) takes source pixel (1, 1), hence 'e'. Source columns that don't exist
	// leave the target as it was.
	Check({
		{"inside", all, BRect(2, 1, 4, 2),
			Rows({"........", "..abc...", "..def...", "........", "........", "........"})},
		{"cut at the left and top", all, BRect(-1, -1, 1, 0),
			Rows({"ef......", "........", "........", "........", "........", "........"})},
		{"cut at the right and bottom", all, BRect(6, 5, 8, 6),
			Rows({"........", "........", "........", "........", "........", "......ab"})},
		{"part of the source", BRect(1, 0, 2, 0), BRect(0, 0, 1, 0),
			Rows({"bc......", "........", "........", "........", "........", "........"})},
		{"source rectangle beyond the source", BRect(-1, 0, 2, 1), BRect(0, 0, 3, 1),
			Rows({".abc....", ".def....", "........", "........", "........", "........"})},
		{"clipped", all, BRect(2, 1, 4, 2),
			Rows({"........", "...b....", "...e....", "........", "........", "........"}),
			PixelRect{3, 0, 3, 5}},
		{"origin", all, BRect(0, 0, 2, 1),
			Rows({"........", "........", "...abc..", "...def..", "........", "........"}),
			PixelRect{0, 0, 7, 5}, BPoint(3, 2)},
		{"far away", all, BRect(1e30, 1e30, 1e30, 1e30), Blank()},
	});
}

TEST_P(DrawBitmapTest, ScalesByNearestNeighbour)
{
	// Each target pixel takes the source pixel under its centre: shrinking 3 x 2 to one pixel
	// reads x = 0.5 * 3 = 1.5 and y = 0.5 * 2 = 1, so (1, 1), which is 'e'. Cutting must not shift
	// this mapping: with a four-pixel destination starting at -2, target column 0 is its third
	// pixel, and 2.5 / 2 = 1.25 gives source column 1.
	Check({
		{"doubled", BRect(0, 0, 1, 1), BRect(0, 0, 3, 3),
			Rows({"aabb....", "aabb....", "ddee....", "ddee....", "........", "........"})},
		{"widened", BRect(0, 0, 2, 1), BRect(1, 2, 6, 3),
			Rows({"........", "........", ".aabbcc.", ".ddeeff.", "........", "........"})},
		{"shrunk to the centre pixel", BRect(0, 0, 2, 1), BRect(4, 4, 4, 4),
			Rows({"........", "........", "........", "........", "....e...", "........"})},
		{"source rectangle beyond the source", BRect(1, 0, 3, 1), BRect(0, 0, 5, 1),
			Rows({"bbcc....", "eeff....", "........", "........", "........", "........"})},
		{"cut at the left and top", BRect(0, 0, 1, 1), BRect(-2, -2, 1, 1),
			Rows({"ee......", "ee......", "........", "........", "........", "........"})},
		{"clipped", BRect(0, 0, 1, 1), BRect(0, 0, 3, 3),
			Rows({"........", ".ab.....", ".de.....", ".de.....", "........", "........"}),
			PixelRect{1, 1, 2, 5}},
		{"NaN destination", BRect(0, 0, 2, 1), BRect(0, NAN, 5, 5), Blank()},
		{"NaN source", BRect(NAN, 0, 2, 1), BRect(0, 0, 5, 5), Blank()},
		{"inverted destination", BRect(0, 0, 2, 1), BRect(5, 0, 0, 5), Blank()},
	});
}

TEST_P(DrawBitmapTest, HugeDestinationsStayInside)
{
	const BRect destinations[] = {
		BRect(-1e30, -1e30, 1e30, 1e30),
		BRect(-INFINITY, -INFINITY, INFINITY, INFINITY),
		BRect(-1e30, 0, 3, 1),
		BRect(0, 0, INFINITY, 1e30),
	};
	// No exact picture is expected: edges beyond the integer range must neither break the guards
	// nor leave a '?' in the picture.
	for (const BRect& dest : destinations) {
		TestSurface target(8, 6, std::get<1>(GetParam()), kBackground);
		Painter painter(target.Get());
		painter.DrawBitmap(fSource.Get(), BRect(0, 0, 2, 1), dest);
		EXPECT_TRUE(target.GuardsIntact());
		EXPECT_EQ(target.Picture(kLegend).find('?'), std::string::npos);
	}
}

INSTANTIATE_TEST_SUITE_P(Spaces, DrawBitmapTest,
	testing::Combine(testing::Values(B_CMAP8, B_RGB32), testing::Values(B_CMAP8, B_RGB32)),
	[](const testing::TestParamInfo<std::tuple<color_space, color_space>>& info) {
		return Name(std::get<0>(info.param)) + "To" + Name(std::get<1>(info.param));
	});

TEST(DrawBitmapConversionTest, ColoursOffThePaletteMapToTheirNearestEntry)
{
	const rgb_color offPalette = {100, 101, 202, 255};
	TestSurface source(1, 1, B_RGB32, offPalette);

	TestSurface indexed(1, 1, B_CMAP8, kBackground);
	Painter(indexed.Get()).DrawBitmap(source.Get(), BRect(0, 0, 0, 0), BRect(0, 0, 0, 0));
	// The channels 100, 101 and 202 lose three bits each and become 12, 12 and 25, the parts of
	// the 15-bit key.
	EXPECT_EQ(*indexed.PixelAt(0, 0), system_colors()->index_map[(12 << 10) | (12 << 5) | 25]);

	TestSurface direct(1, 1, B_RGB32, kBackground);
	Painter(direct.Get()).DrawBitmap(source.Get(), BRect(0, 0, 0, 0), BRect(0, 0, 0, 0));
	EXPECT_EQ(direct.At(0, 0), offPalette);
}

TEST(DrawBitmapConversionTest, IndicesBecomeTheirPaletteColours)
{
	TestSurface source(256, 1, B_CMAP8, kBackground);
	// Writes raw indices rather than colours, so each of the 256 byte values is converted once,
	// 255 included.
	for (int32 i = 0; i < 256; i++)
		*source.PixelAt(i, 0) = (uint8)i;
	TestSurface target(256, 1, B_RGB32, kBackground);
	Painter(target.Get()).DrawBitmap(source.Get(), BRect(0, 0, 255, 0), BRect(0, 0, 255, 0));
	for (int32 i = 0; i < 256; i++) {
		rgb_color expected = system_colors()->color_list[i];
		expected.alpha = 255;
		EXPECT_EQ(target.At(i, 0), expected) << "index " << i;
	}
}

TEST(DrawBitmapConversionTest, RunsOfOneIndexBecomeTheirPaletteColour)
{
	// Runs of every length around the converter's eight-pixel steps, some
	// aligned with them and some not, from an odd first column.
	for (int32 run : {1, 3, 7, 8, 9, 16, 21}) {
		SCOPED_TRACE(testing::Message() << "runs of " << run);
		TestSurface source(203, 1, B_CMAP8, kBackground);
		// As 37 is odd, indices repeat only after 256 runs, so neighbouring runs always differ.
		// With runs of 3, column 7 lies in run 2 and holds 74.
		for (int32 x = 0; x < 203; x++)
			*source.PixelAt(x, 0) = (uint8)((x / run) * 37 % 256);
		TestSurface target(205, 1, B_RGB32, kBackground);
		Painter(target.Get()).DrawBitmap(source.Get(), BRect(0, 0, 202, 0), BRect(1, 0, 203, 0));
		EXPECT_EQ(target.At(0, 0), kBackground);
		EXPECT_EQ(target.At(204, 0), kBackground);
		for (int32 x = 0; x < 203; x++) {
			rgb_color expected = system_colors()->color_list[(x / run) * 37 % 256];
			expected.alpha = 255;
			ASSERT_EQ(target.At(x + 1, 0), expected) << "column " << x;
		}
		EXPECT_TRUE(target.GuardsIntact());
	}
}

TEST(DrawBitmapConversionTest, CopiesWithinOneSurface)
{
	// Rows moved down onto themselves must come out as they were.
	TestSurface surface(2, 4, B_CMAP8, kBackground);
	for (int32 y = 0; y < 4; y++) {
		for (int32 x = 0; x < 2; x++)
			*surface.PixelAt(x, y) = (uint8)(10 * y + x);
	}
	// Source rows 0 to 2 go to rows 1 to 3. Copying from the top down would overwrite row 1 before
	// it is read and repeat row 0 to the bottom; row 3 must end with row 2's 20 and 21.
	Painter(surface.Get()).DrawBitmap(surface.Get(), BRect(0, 0, 1, 2), BRect(0, 1, 1, 3));
	for (int32 y = 1; y < 4; y++) {
		for (int32 x = 0; x < 2; x++)
			EXPECT_EQ(*surface.PixelAt(x, y), 10 * (y - 1) + x) << x << ", " << y;
	}
	EXPECT_TRUE(surface.GuardsIntact());
}

}
}
