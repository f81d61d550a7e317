/*
 * Checks that text is measured and drawn alike at size 9, that characters missing from the default
 * face are taken from another one, and that control characters behave as spaces. Text is painted
 * into a small surface and turned into rows of '.' and '#', so two drawings can be compared as
 * strings, next to the advance the painter returns. What the machine can draw is asked of
 * fontconfig directly, which keeps that expectation independent of the font code under test.
 */
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <math.h>

#include <string>
#include <vector>

#include "TestSurface.h"
#include "render/Font.h"
#include "render/Painter.h"
#include "support/Utf8.h"

namespace kit {
namespace {

const rgb_color kBackground = {255, 255, 255, 255};
const rgb_color kInk = {0, 0, 0, 255};
const std::vector<std::pair<char, rgb_color>> kLegend = {{'.', kBackground}, {'#', kInk}};

/* Whether fontconfig lists an installed face with the code point, asked
   without the kit. */
bool SomeFaceHas(uint32 codePoint)
{
	// A configuration of its own, freed after: fontconfig's shared one is
	// never freed.
	FcConfig* config = FcInitLoadConfigAndFonts();
	FcPattern* pattern = FcPatternCreate();
	FcCharSet* charset = FcCharSetCreate();
	FcCharSetAddChar(charset, codePoint);
	// The pattern constrains nothing but the character set, so faces of any family or style that
	// cover the code point are listed.
	FcPatternAddCharSet(pattern, FC_CHARSET, charset);
	FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
	FcFontSet* fonts = FcFontList(config, pattern, objects);
	bool found = fonts != nullptr && fonts->nfont > 0;
	if (fonts != nullptr)
		FcFontSetDestroy(fonts);
	FcObjectSetDestroy(objects);
	FcCharSetDestroy(charset);
	FcPatternDestroy(pattern);
	FcConfigDestroy(config);
	return found;
}

std::string Utf8(uint32 codePoint)
{
	char bytes[kMaxUtf8Bytes];
	// The encoder's return value is the length, so the string is built from it and needs no
	// terminator in the buffer.
	return std::string(bytes, (size_t)EncodeCodePoint(codePoint, bytes));
}

class FontFallbackTest : public testing::Test {
protected:
	static constexpr int32 kWidth = 200;
	static constexpr int32 kHeight = 20;
	static constexpr float kBaseline = 14;

	void SetUp() override
	{
		fFont = SizedFont::Get(9);
		// A fatal failure in SetUp keeps the test body from running, so the tests can use fFont
		// without checking it.
		ASSERT_NE(fFont, nullptr) << "the test machine needs a font";
	}

	/* The text drawn at pen column 2 into an 8-bit surface; the advance
	   drawn into *advance. */
	std::string Drawn(
		const std::string& text, float* advance = nullptr, const escapement_delta* delta = nullptr)
	{
		TestSurface surface(kWidth, kHeight, B_CMAP8, kBackground);
		float drawn = Painter(surface.Get())
						  .DrawString(fFont, text.data(), (int32)text.size(), BPoint(2, kBaseline),
							  delta, kInk);
		if (advance != nullptr)
			*advance = drawn;
		EXPECT_TRUE(surface.GuardsIntact());
		return surface.Picture(kLegend);
	}

	SizedFont* fFont = nullptr;
};

/* The rightmost column with ink in a picture, or -1. */
int32 RightmostInk(const std::string& picture)
{
	int32 right = -1;
	size_t rowStart = 0;
	while (rowStart < picture.size()) {
		size_t rowEnd = picture.find('\n', rowStart);
		size_t last = picture.find_last_of('#', rowEnd);
		// The backward search does not stop at the row's start: for a row without ink it finds a
		// '#' of an earlier row, which must not count.
		if (last != std::string::npos && last >= rowStart)
			right = std::max(right, (int32)(last - rowStart));
		rowStart = rowEnd + 1;
	}
	return right;
}

TEST_F(FontFallbackTest, MeasuredTextIsDrawnText)
{
	// The controls text is split after \x7f because a hex escape takes in all hex digits that
	// follow, and D is one.
	const struct {
		const char* name;
		const char* text;
	} kCases[] = {
		{"Latin", "Hxg, 42"},
		{"CJK", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe4\xb8\xad\xe6\x96\x87"},
		{"mixed",
			"Zedizazi \xe2\x80\x94 \xe6\x9d\xb1\xe4\xba\xac \xec\x84\x9c\xec\x9a\xb8 "
			"\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0"},
		{"controls",
			"A\tB\nC\x7f"
			"D\x01"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		float advance = 0;
		std::string picture = Drawn(c.text, &advance);
		float width = fFont->StringWidth(c.text, -1);
		EXPECT_GT(width, 0);
		EXPECT_EQ(advance, width);
		EXPECT_EQ(picture.find('?'), std::string::npos) << picture;
		// Ink ends within a pixel of the measured end: the glyphs drawn are
		// those measured.
		int32 right = RightmostInk(picture);
		EXPECT_GT(right, 2) << picture;
		// The pen starts at column 2, so a width of 30.4 allows ink up to column 2 + 31 + 1 = 34.
		EXPECT_LE(right, 2 + (int32)ceilf(width) + 1) << picture;
	}
}

TEST_F(FontFallbackTest, CharactersTheDefaultFaceLacksComeFromAnotherFace)
{
	// The default face's missing glyph, which no face fills for a
	// noncharacter.
	const std::string box = Drawn(Utf8(0xffff));
	ASSERT_NE(box.find('#'), std::string::npos) << "the missing glyph draws a box";
	// Two different noncharacters giving the same picture shows that box is the shared missing
	// glyph and not a drawing of one code point.
	ASSERT_EQ(Drawn(Utf8(0xfffe)), box);

	const uint32 kCodePoints[] = {
		0x65e5, // 日
		0x8a9e, // 語
		0x4e2d, // 中
		0x3042, // あ
		0xc11c, // 서
		0x0416, // Ж
	};
	int32 drawn = 0;
	for (uint32 codePoint : kCodePoints) {
		SCOPED_TRACE(testing::Message() << "U+" << std::hex << codePoint);
		// A character no installed face covers says nothing about the fallback, so it is passed
		// over and not counted.
		if (!SomeFaceHas(codePoint))
			continue;
		drawn++;
		std::string picture = Drawn(Utf8(codePoint));
		EXPECT_NE(picture.find('#'), std::string::npos) << picture;
		EXPECT_NE(picture, box) << picture;
		const Glyph* glyph = fFont->GlyphFor(codePoint);
		EXPECT_GT(glyph->advance, 0);
		// A glyph of the size asked for, not one of a few pixels.
		EXPECT_GE(glyph->rows, 5);
		// Asking again must return the same Glyph object, not just an equal one.
		EXPECT_EQ(fFont->GlyphFor(codePoint), glyph);
	}
	// Without this the test would pass although the loop had checked no character.
	if (drawn == 0)
		GTEST_SKIP() << "no installed face has any of the characters (install fonts-wqy-microhei)";
}

TEST_F(FontFallbackTest, ControlCharactersAreSpaces)
{
	// The two values, for non-space and space characters, differ so that a control counted as a
	// non-space shows: "A B" gains 1.5 + 4 + 1.5 = 7, but only 4.5 if the middle character were no
	// space.
	const escapement_delta delta = {1.5f, 4.0f};
	float spacedWidth = 0;
	const std::string spaced = Drawn("A B", &spacedWidth);
	float spacedDelta = 0;
	Drawn("A B", &spacedDelta, &delta);
	const char* const kControls[] = {
		"\t", "\n", "\r", "\x01", "\x1b", "\x1f", "\x7f", "\xc2\x85", "\xc2\x9f"};
	for (const char* control : kControls) {
		std::string text = std::string("A") + control + "B";
		// Only the first byte is shown, so the two-byte controls both appear as 0xc2; the uint8
		// cast keeps bytes above 0x7f from printing as negative ints.
		SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << (int)(uint8)control[0]);
		float width = 0;
		EXPECT_EQ(Drawn(text, &width), spaced);
		EXPECT_EQ(width, spacedWidth);
		EXPECT_EQ(fFont->StringWidth(text.c_str(), -1), fFont->StringWidth("A B", -1));
		float withDelta = 0;
		Drawn(text, &withDelta, &delta);
		EXPECT_EQ(withDelta, spacedDelta);
	}
}

}
}
