/*
 * Draws short strings through Painter onto small in-memory surfaces and judges the result by
 * reading the pixels back. No expected glyph shapes are stored: the checks compare the ink with
 * the font's own metrics, or one drawing with another that must equal it. The parameterised tests
 * run once for an indexed surface and once for a 32-bit one, sharing a font that SetUp fetches.
 * The last two tests stand apart from the fixture, one for threads that share a font and one for a
 * null font.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <thread>
#include <vector>

#include "TestSurface.h"
#include "render/Font.h"
#include "render/Painter.h"

namespace kit {
namespace {

// On B_CMAP8 a colour is stored as a palette index and read back from the palette, and the tests
// compare for equality, so background and ink must both be exact palette entries.
const rgb_color kBackground = {255, 255, 255, 255};
const rgb_color kInk = {0, 0, 0, 255};

/* The bounds of the pixels that are not background, or an empty rectangle. */
PixelRect InkBounds(TestSurface& surface, int32 width, int32 height)
{
	// Starts inside out, so the first ink pixel sets all four edges. With no ink, a 64 by 24
	// surface gives {64, 24, -1, -1}, whose right lies left of its left.
	PixelRect bounds = {width, height, -1, -1};
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			if (surface.At(x, y) == kBackground)
				continue;
			bounds.left = std::min(bounds.left, x);
			bounds.top = std::min(bounds.top, y);
			bounds.right = std::max(bounds.right, x);
			bounds.bottom = std::max(bounds.bottom, y);
		}
	}
	return bounds;
}

class FontTest : public testing::TestWithParam<color_space> {
protected:
	// A baseline at row 12 leaves room above for the ascent and below for the descent at size 9.
	static constexpr int32 kWidth = 64;
	static constexpr int32 kHeight = 24;

	void SetUp() override
	{
		fFont = SizedFont::Get(9);
		// A fatal failure in SetUp keeps the test body from running, so the bodies use fFont
		// without a null check.
		ASSERT_NE(fFont, nullptr) << "the test machine needs a font";
	}

	// Shared with every other caller that asks for this size, as the pointer comparison in
	// MetricsAreWholePixels requires; the fixture never frees it.
	SizedFont* fFont = nullptr;
};

TEST_P(FontTest, MetricsAreWholePixels)
{
	font_height height = fFont->Height();
	EXPECT_GT(height.ascent, 0);
	EXPECT_GT(height.descent, 0);
	EXPECT_GE(height.leading, 0);
	EXPECT_EQ(height.ascent, floorf(height.ascent));
	EXPECT_EQ(height.descent, floorf(height.descent));
	EXPECT_EQ(height.leading, floorf(height.leading));
	EXPECT_EQ(fFont->Size(), 9);
	// Compares pointers: a request for 9.2 must yield the very object kept for 9, not an equal
	// copy.
	EXPECT_EQ(SizedFont::Get(9.2f), fFont);
}

TEST_P(FontTest, TextLiesWithinItsBandAndStartsAtThePen)
{
	font_height height = fFont->Height();
	const float baseline = 12;
	// The pen is rounded to the nearest column: 10.0 and 10.4 both draw from column 10, 10.6 from
	// column 11.
	for (float penX : {10.0f, 10.4f, 10.6f}) {
		SCOPED_TRACE(testing::Message() << "pen at " << penX);
		TestSurface surface(kWidth, kHeight, GetParam(), kBackground);
		Painter(surface.Get()).DrawString(fFont, "Hxg", -1, BPoint(penX, baseline), nullptr, kInk);
		PixelRect ink = InkBounds(surface, kWidth, kHeight);
		ASSERT_FALSE(ink.IsEmpty());
		// The baseline row belongs to the ascent, hence the + 1. With an ascent of 9 the band
		// above would be rows 4 to 12, and the descent starts at row 13.
		EXPECT_GE(ink.top, baseline - height.ascent + 1);
		EXPECT_LE(ink.bottom, baseline + height.descent);
		// The H stands on the baseline and the g descends below it.
		EXPECT_GT(ink.bottom, baseline);
		int32 penColumn = (int32)floorf(penX + 0.5f);
		// The glyph's left is the distance from the pen column to its first inked column, so the
		// two add up to where the H begins.
		EXPECT_EQ(ink.left, penColumn + fFont->GlyphFor('H')->left);
		EXPECT_GE(fFont->GlyphFor('H')->left, 0);
		EXPECT_LE(fFont->GlyphFor('H')->left, 2);
	}
}

TEST_P(FontTest, LettersWithoutDescendersStandOnTheBaseline)
{
	TestSurface surface(kWidth, kHeight, GetParam(), kBackground);
	Painter(surface.Get()).DrawString(fFont, "H", -1, BPoint(2, 12), nullptr, kInk);
	// The pen's y names the last row of the letter itself, not the row beneath it.
	EXPECT_EQ(InkBounds(surface, kWidth, kHeight).bottom, 12);
}

TEST_P(FontTest, DrawsTheSamePixelsEveryTimeInTheColourOnly)
{
	const rgb_color ink = {99, 132, 255, 255};
	TestSurface first(kWidth, kHeight, GetParam(), kBackground);
	TestSurface second(kWidth, kHeight, GetParam(), kBackground);
	Painter(first.Get()).DrawString(fFont, "Hxg 42", -1, BPoint(3, 12), nullptr, ink);
	Painter(second.Get()).DrawString(fFont, "Hxg 42", -1, BPoint(3, 12), nullptr, ink);
	const std::vector<std::pair<char, rgb_color>> legend = {{'.', kBackground}, {'#', ink}};
	std::string picture = first.Picture(legend);
	// A '?' would be a pixel that is neither background nor ink, such as a blended edge; glyph
	// pixels are either fully set or left alone.
	EXPECT_EQ(picture.find('?'), std::string::npos) << picture;
	EXPECT_NE(picture.find('#'), std::string::npos);
	EXPECT_EQ(second.Picture(legend), picture);

	// Drawing again over the text changes nothing.
	Painter(first.Get()).DrawString(fFont, "Hxg 42", -1, BPoint(3, 12), nullptr, ink);
	EXPECT_EQ(first.Picture(legend), picture);
	EXPECT_TRUE(first.GuardsIntact());
}

TEST_P(FontTest, AdvanceMatchesStringWidthAndAddsEscapements)
{
	const char* text = "Hx g, 42";
	TestSurface surface(kWidth, kHeight, GetParam(), kBackground);
	float width = fFont->StringWidth(text, -1);
	EXPECT_GT(width, 0);
	// DrawString returns the distance advanced, not the final pen position, so the pen's start at
	// 1 does not enter the result.
	EXPECT_EQ(
		Painter(surface.Get()).DrawString(fFont, text, -1, BPoint(1, 12), nullptr, kInk), width);

	const escapement_delta delta = {1.25f, 3.0f};
	// Six characters are not spaces and two are, so the delta adds 6 * 1.25 + 2 * 3 = 13.5. The
	// last character gets its share too, although nothing follows it.
	EXPECT_FLOAT_EQ(Painter(surface.Get()).DrawString(fFont, text, -1, BPoint(1, 12), &delta, kInk),
		width + 6 * 1.25f + 2 * 3.0f);

	// The escapement moves the following glyphs: with it, the ink reaches
	// further right.
	TestSurface plain(kWidth, kHeight, GetParam(), kBackground);
	TestSurface spaced(kWidth, kHeight, GetParam(), kBackground);
	Painter(plain.Get()).DrawString(fFont, "HH", -1, BPoint(1, 12), nullptr, kInk);
	Painter(spaced.Get()).DrawString(fFont, "HH", -1, BPoint(1, 12), &delta, kInk);
	// Only the second H moves. If an H advanced by 7, its pen would go from 8 to 9.25, which
	// rounds to column 9, one further right.
	EXPECT_EQ(
		InkBounds(spaced, kWidth, kHeight).right, InkBounds(plain, kWidth, kHeight).right + 1);
}

TEST_P(FontTest, DecodesUtf8AndRespectsTheLength)
{
	EXPECT_GT(fFont->StringWidth("\xc3\xa9", -1), 0);
	// A byte that cannot start a character measures as U+FFFD, the replacement character.
	EXPECT_EQ(fFont->StringWidth("\xff", -1), fFont->StringWidth("\xef\xbf\xbd", -1));
	// A three-byte sequence cut off after two bytes counts as one replacement character, not one
	// for each byte.
	EXPECT_EQ(fFont->StringWidth("A\xe2\x82", -1),
		fFont->StringWidth("A", -1) + fFont->StringWidth("\xef\xbf\xbd", -1));
	EXPECT_EQ(fFont->StringWidth("HHHH", 2), fFont->StringWidth("HH", -1));
	// A zero byte ends the text even when the given length reaches beyond it.
	EXPECT_EQ(fFont->StringWidth("H\0H", 3), fFont->StringWidth("H", -1));
	EXPECT_EQ(fFont->StringWidth("", -1), 0);
	EXPECT_EQ(fFont->StringWidth(nullptr, -1), 0);

	// Exactly the bytes of the length, without a terminating zero: reading
	// beyond is an error the address sanitizer reports.
	std::unique_ptr<char[]> text(new char[2]{'H', 'x'});
	EXPECT_EQ(fFont->StringWidth(text.get(), 2), fFont->StringWidth("Hx", -1));
	TestSurface limited(kWidth, kHeight, GetParam(), kBackground);
	TestSurface whole(kWidth, kHeight, GetParam(), kBackground);
	Painter(limited.Get()).DrawString(fFont, text.get(), 2, BPoint(1, 12), nullptr, kInk);
	Painter(whole.Get()).DrawString(fFont, "Hx", -1, BPoint(1, 12), nullptr, kInk);
	const std::vector<std::pair<char, rgb_color>> legend = {{'.', kBackground}, {'#', kInk}};
	EXPECT_EQ(limited.Picture(legend), whole.Picture(legend));
}

TEST_P(FontTest, StringsTooLongToKeepDrawAsTheShortOnes)
{
	// Short strings are drawn as one kept mask, long ones glyph by glyph:
	// where both lie on the surface, they give the same pixels, also from a
	// pen between pixels.
	std::string longText;
	while (longText.size() < 2000)
		longText += "Hxg 4y, ";
	// Five repeats of the eight-character pattern. They must run past the right edge of the
	// surface, or the long string would show glyphs that the short one lacks.
	const std::string shortText = longText.substr(0, 40);
	const std::vector<std::pair<char, rgb_color>> legend = {{'.', kBackground}, {'#', kInk}};
	for (float x : {1.0f, 1.5f, 2.25f}) {
		TestSurface fromLong(kWidth, kHeight, GetParam(), kBackground);
		TestSurface fromShort(kWidth, kHeight, GetParam(), kBackground);
		Painter(fromLong.Get())
			.DrawString(fFont, longText.c_str(), -1, BPoint(x, 12), nullptr, kInk);
		Painter(fromShort.Get())
			.DrawString(fFont, shortText.c_str(), -1, BPoint(x, 12), nullptr, kInk);
		// Two blank surfaces would also be equal, so make sure that something was drawn.
		EXPECT_NE(fromShort.Picture(legend).find('#'), std::string::npos);
		EXPECT_EQ(fromLong.Picture(legend), fromShort.Picture(legend)) << "pen at " << x;
		EXPECT_TRUE(fromLong.GuardsIntact());
	}
}

TEST_P(FontTest, AClippedStringIsTheUnclippedOneCutAtTheClip)
{
	// Over columns of different colours, so that a pixel the text does not
	// cover but that is written anyway shows; the clip's right edge at every
	// column around the string's end and inside it.
	const int32 kWide = 180;
	auto columns = [&](TestSurface& surface) {
		for (int32 x = 0; x < kWide; x++) {
			// Grey levels run 0, 60, 120, 180, 240 and then repeat. Neighbouring columns differ,
			// so a pixel copied from the column beside it is noticed.
			uint8 level = (uint8)(x % 5 * 60);
			for (int32 y = 0; y < kHeight; y++)
				surface.Set(x, y, rgb_color{level, level, level, 255});
		}
	};
	const char* text = "Hxg 4y, Hxg 4y, Hxg 4y, Hxg";
	TestSurface whole(kWide, kHeight, GetParam(), kBackground);
	columns(whole);
	float advance = Painter(whole.Get()).DrawString(fFont, text, -1, BPoint(3, 12), nullptr, kInk);
	ASSERT_GT(advance, 64) << "the string must be long enough for wide copies";
	// Runs up to 39 columns past the advance, or to the surface's edge, so the clip also falls
	// where there is no text left to cut.
	for (int32 right = 40; right < std::min(kWide, (int32)advance + 40); right++) {
		SCOPED_TRACE(testing::Message() << "clip right " << right);
		TestSurface cut(kWide, kHeight, GetParam(), kBackground);
		columns(cut);
		TestSurface plain(kWide, kHeight, GetParam(), kBackground);
		columns(plain);
		Painter painter(cut.Get());
		painter.SetClip(PixelRect{0, 0, right, kHeight - 1});
		painter.DrawString(fFont, text, -1, BPoint(3, 12), nullptr, kInk);
		for (int32 y = 0; y < kHeight; y++) {
			for (int32 x = 0; x < kWide; x++) {
				// The clip's right edge is inclusive: with right at 40, column 40 still shows the
				// text and column 41 the untouched stripes.
				rgb_color expected = x <= right ? whole.At(x, y) : plain.At(x, y);
				ASSERT_EQ(cut.At(x, y), expected) << x << ", " << y;
			}
		}
		EXPECT_TRUE(cut.GuardsIntact());
	}
}

TEST_P(FontTest, StaysInsideTheClipAndTheSurface)
{
	// The first two pens put text partly over an edge. The others do not fit an int32, and
	// converting such a float is undefined in C++, so they must be caught before they become
	// columns or rows.
	const BPoint points[] = {
		BPoint(-3, 4),
		BPoint(50, 26),
		BPoint(-1e30, 12),
		BPoint(1e30, 12),
		BPoint(INFINITY, 12),
		BPoint(10, -INFINITY),
		BPoint(NAN, 12),
		BPoint(10, NAN),
	};
	for (const BPoint& point : points) {
		SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
		TestSurface surface(kWidth, kHeight, GetParam(), kBackground);
		Painter painter(surface.Get());
		painter.SetClip(PixelRect{0, 0, kWidth - 1, kHeight - 1});
		painter.DrawString(fFont, "Hxg Hxg Hxg Hxg", -1, point, nullptr, kInk);
		EXPECT_TRUE(surface.GuardsIntact());
	}

	TestSurface surface(kWidth, kHeight, GetParam(), kBackground);
	Painter painter(surface.Get());
	painter.SetClip(PixelRect{4, 6, 9, 10});
	painter.DrawString(fFont, "HHHH", -1, BPoint(0, 12), nullptr, kInk);
	PixelRect ink = InkBounds(surface, kWidth, kHeight);
	// Drawing nothing would satisfy the four bounds below, so some ink has to remain inside the
	// clip.
	ASSERT_FALSE(ink.IsEmpty());
	EXPECT_GE(ink.left, 4);
	EXPECT_GE(ink.top, 6);
	EXPECT_LE(ink.right, 9);
	EXPECT_LE(ink.bottom, 10);
}

INSTANTIATE_TEST_SUITE_P(Targets, FontTest, testing::Values(B_CMAP8, B_RGB32),
	[](const testing::TestParamInfo<color_space>& info) {
		// Becomes the end of each test's name, as in Targets/FontTest.MetricsAreWholePixels/CMAP8.
		return std::string(info.param == B_CMAP8 ? "CMAP8" : "RGB32");
	});

TEST(FontThreadsTest, GlyphsRenderedConcurrentlyMatchTheSerialResult)
{
	// A size no other test uses, so that the threads race to render glyphs.
	SizedFont* font = SizedFont::Get(13);
	ASSERT_NE(font, nullptr);
	const char* text =
		"The quick brown fox \xc3\xa9\xc3\xa8\xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac\t";
	const int32 kThreads = 6;
	// Sized before the threads start: each writes only its own element, so no lock is needed and
	// nothing reallocates.
	std::vector<float> widths(kThreads);
	std::vector<std::thread> threads;
	for (int32 i = 0; i < kThreads; i++) {
		// The index is captured by value because the loop goes on changing i while the thread
		// runs.
		threads.emplace_back([&widths, i, text] {
			TestSurface surface(160, 20, B_CMAP8, kBackground);
			widths[i] = Painter(surface.Get())
							.DrawString(SizedFont::Get(13), text, -1, BPoint(1, 14), nullptr, kInk);
		});
	}
	// Joining makes the threads' writes to widths visible here, so the comparison must come after
	// it.
	for (std::thread& thread : threads)
		thread.join();
	for (float width : widths)
		EXPECT_EQ(width, font->StringWidth(text, -1));
}

TEST(FontNullTest, NoFontDrawsNothing)
{
	TestSurface surface(8, 6, B_CMAP8, kBackground);
	EXPECT_EQ(
		Painter(surface.Get()).DrawString(nullptr, "Hxg", -1, BPoint(0, 4), nullptr, kInk), 0);
	// The legend lists only the background, so any pixel that was touched would appear as '?'.
	EXPECT_EQ(surface.Picture({{'.', kBackground}}).find('?'), std::string::npos);
}

}
}
