/*
 * Checks decoding and encoding of UTF-8 against tables of exact bytes, then against each other
 * over the whole code point range. Decoding is a loop around NextCodePoint, which keeps its
 * position in an offset the caller owns and returns false at the end. Malformed input must not
 * stop that loop but yield replacement characters.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "support/Utf8.h"

namespace kit {
namespace {

const uint32 kBad = kReplacementCharacter;

std::vector<uint32> Decode(const std::string& bytes, int32 length)
{
	std::vector<uint32> codePoints;
	int32 offset = 0;
	uint32 codePoint;
	// Each call moves the offset past what it read, so the loop ends only because every malformed
	// piece also uses up at least one byte.
	while (NextCodePoint(bytes.c_str(), length, &offset, &codePoint))
		codePoints.push_back(codePoint);
	return codePoints;
}

TEST(Utf8Test, DecodesWellFormedAndReplacesMalformedSequences)
{
	struct Case {
		const char* name;
		std::string bytes;
		std::vector<uint32> expected;
	};
	// A sequence cut short gives one replacement for the bytes that were valid so far: e2 82
	// before z counts once. A byte that can't continue the sequence is judged anew: after e0 the
	// second byte must be at least a0, so e0 80 af gives three replacements.
	const Case cases[] = {
		{"ASCII", "Hxg", {'H', 'x', 'g'}},
		{"two to four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", {0xe9, 0x20ac, 0x1f3b5}},
		{"largest code point", "\xf4\x8f\xbf\xbf", {0x10ffff}},
		{"stray continuation", "a\x80z", {'a', kBad, 'z'}},
		{"invalid lead bytes", "\xc0\xc1\xf5\xff", {kBad, kBad, kBad, kBad}},
		{"overlong three bytes", "\xe0\x80\xaf", {kBad, kBad, kBad}},
		{"surrogate", "\xed\xa0\x80", {kBad, kBad, kBad}},
		{"beyond U+10FFFF", "\xf4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
		{"cut short before ASCII", "\xe2\x82z", {kBad, 'z'}},
		{"cut short at the end", "A\xf0\x9f\x8e", {'A', kBad}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Decode(c.bytes, -1), c.expected);
		EXPECT_EQ(Decode(c.bytes, (int32)c.bytes.size()), c.expected);
	}
}

TEST(Utf8Test, StopsAtTheLengthOrTheFirstZeroByte)
{
	// Exactly as many bytes as the length allows, so that reading beyond it
	// is an error the address sanitizer reports.
	std::unique_ptr<char[]> text(new char[3]{'A', '\xc3', '\xa9'});
	int32 offset = 0;
	uint32 codePoint;
	std::vector<uint32> decoded;
	while (NextCodePoint(text.get(), 3, &offset, &codePoint))
		decoded.push_back(codePoint);
	EXPECT_EQ(decoded, (std::vector<uint32>{'A', 0xe9}));

	// Length 2 cuts the second character after its lead byte; the missing byte is in memory but
	// must not be used.
	EXPECT_EQ(Decode("A\xc3\xa9", 2), (std::vector<uint32>{'A', kBad}));
	EXPECT_EQ(Decode(std::string("ab\0cd", 5), 5), (std::vector<uint32>{'a', 'b'}));
	EXPECT_EQ(Decode("abc", 0), (std::vector<uint32>{}));
	EXPECT_FALSE(NextCodePoint(nullptr, -1, &offset, &codePoint));
}

TEST(Utf8Test, EncodesEveryLengthAndRefusesWhatHasNoEncoding)
{
	struct Case {
		uint32 codePoint;
		std::string bytes; // empty: no encoding
	};
	// The values sit on both sides of each change in length and of the surrogate range. Zero
	// encodes as one zero byte and so has length 1, while a refused value has length 0.
	const Case cases[] = {
		{0x00, std::string(1, '\0')},
		{'A', "A"},
		{0x7f, "\x7f"},
		{0x80, "\xc2\x80"},
		{0xe9, "\xc3\xa9"},
		{0x7ff, "\xdf\xbf"},
		{0x800, "\xe0\xa0\x80"},
		{0x20ac, "\xe2\x82\xac"},
		{0xd7ff, "\xed\x9f\xbf"},
		{0xd800, ""},
		{0xdfff, ""},
		{0xe000, "\xee\x80\x80"},
		{0xfffd, "\xef\xbf\xbd"},
		{0x10000, "\xf0\x90\x80\x80"},
		{0x1f3b5, "\xf0\x9f\x8e\xb5"},
		{0x10ffff, "\xf4\x8f\xbf\xbf"},
		{0x110000, ""},
		{0xffffffff, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.codePoint);
		// One byte more than the longest encoding, so that even then a byte is left to show an
		// overrun.
		char out[kMaxUtf8Bytes + 1];
		memset(out, 'x', sizeof(out));
		int32 length = EncodeCodePoint(c.codePoint, out);
		EXPECT_EQ(std::string(out, (size_t)length), c.bytes);
		// Nothing beyond what it reports is written.
		for (int32 i = length; i < (int32)sizeof(out); i++)
			EXPECT_EQ(out[i], 'x');
	}
}

TEST(Utf8Test, DecodingWhatWasEncodedGivesTheCodePointBack)
{
	// Every code point that has an encoding but zero, which ends a text.
	for (uint32 c = 1; c <= 0x10ffff; c++) {
		if (c >= 0xd800 && c <= 0xdfff)
			continue;
		char out[kMaxUtf8Bytes];
		int32 length = EncodeCodePoint(c, out);
		ASSERT_GT(length, 0) << std::hex << c;
		int32 offset = 0;
		uint32 decoded = 0;
		ASSERT_TRUE(NextCodePoint(out, length, &offset, &decoded)) << std::hex << c;
		ASSERT_EQ(decoded, c);
		// A single call must use up all the encoded bytes, leaving none to be decoded as a further
		// character.
		ASSERT_EQ(offset, length);
	}
}

}
}
