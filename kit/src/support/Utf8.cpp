/*
 * Converts between UTF-8 and code points. Decoding classifies the lead byte, which fixes how many
 * continuation bytes follow and the range of the first of them, then shifts in six bits from each.
 * No state is kept between calls: the caller's offset carries the position, and it stays put at
 * the end of the text.
 */
#include "support/Utf8.h"

namespace kit {

namespace {

/* The byte at offset, or -1 beyond the end of the text. */
int32 ByteAt(const char* text, int32 length, int32 offset)
{
	if (length >= 0 && offset >= length)
		return -1;
	uint8 byte = (uint8)text[offset];
	return byte == 0 ? -1 : byte;
}

}

bool DecodeCodePoint(const char* text, int32 length, int32* offset, uint32* codePoint)
{
	if (text == nullptr)
		return false;
	int32 at = *offset;
	int32 lead = ByteAt(text, length, at);
	if (lead < 0)
		return false;

	int32 count;
	uint32 value;
	// The range of the second byte, narrower after some lead bytes so that
	// overlong forms, surrogates and values beyond U+10FFFF are rejected.
	int32 low = 0x80;
	int32 high = 0xbf;
	if (lead < 0x80) {
		*codePoint = (uint32)lead;
		*offset = at + 1;
		return true;
	} else if (lead >= 0xc2 && lead <= 0xdf) {
		count = 1;
		value = lead & 0x1f;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		count = 2;
		value = lead & 0x0f;
		if (lead == 0xe0)
			low = 0xa0;
		else if (lead == 0xed)
			high = 0x9f;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		count = 3;
		value = lead & 0x07;
		if (lead == 0xf0)
			low = 0x90;
		else if (lead == 0xf4)
			high = 0x8f;
	} else {
		*codePoint = kReplacementCharacter;
		*offset = at + 1;
		return true;
	}

	at++;
	for (int32 i = 0; i < count; i++, at++) {
		int32 byte = ByteAt(text, length, at);
		// The end of the text reads as -1, which is below low, so a sequence cut short fails here
		// too. The offending byte is not consumed: E2 82 41 yields the replacement with the offset
		// left on 41, which the next call decodes as A.
		if (byte < low || byte > high) {
			*codePoint = kReplacementCharacter;
			*offset = at;
			return true;
		}
		// For E2 82 AC the value goes from 0x2 to 0x82 to 0x20ac.
		value = (value << 6) | (uint32)(byte & 0x3f);
		// Only the second byte has a narrowed range.
		low = 0x80;
		high = 0xbf;
	}
	*codePoint = value;
	*offset = at;
	return true;
}

int32 EncodeCodePoint(uint32 c, char out[kMaxUtf8Bytes])
{
	if (c < 0x80) {
		out[0] = (char)c;
		return 1;
	}
	if (c < 0x800) {
		out[0] = (char)(0xc0 | (c >> 6));
		out[1] = (char)(0x80 | (c & 0x3f));
		return 2;
	}
	if (c < 0x10000) {
		if (c >= 0xd800 && c <= 0xdfff)
			return 0;
		out[0] = (char)(0xe0 | (c >> 12));
		out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
		out[2] = (char)(0x80 | (c & 0x3f));
		return 3;
	}
	if (c > 0x10ffff)
		return 0;
	out[0] = (char)(0xf0 | (c >> 18));
	out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
	out[2] = (char)(0x80 | ((c >> 6) & 0x3f));
	out[3] = (char)(0x80 | (c & 0x3f));
	return 4;
}

}
