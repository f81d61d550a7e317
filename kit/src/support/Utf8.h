#ifndef KIT_SUPPORT_UTF8_H
#define KIT_SUPPORT_UTF8_H

#include <SupportDefs.h>

namespace kit {

/* The replacement for every malformed sequence. */
const uint32 kReplacementCharacter = 0xfffd;

/* The largest number of bytes a code point takes. */
const int32 kMaxUtf8Bytes = 4;

/* Writes codePoint as UTF-8 into out and answers how many bytes it took (one
   to four); 0, with nothing written, for a surrogate or a value beyond
   U+10FFFF, which have no encoding. */
int32 EncodeCodePoint(uint32 codePoint, char out[kMaxUtf8Bytes]);

/* NextCodePoint for everything but a plain ASCII character. */
bool DecodeCodePoint(const char* text, int32 length, int32* offset, uint32* codePoint);

/* Decodes the code point at *offset of UTF-8 text and moves *offset past it.
   The text ends after length bytes, or at its first zero byte (for a negative
   length, the zero byte is the only end); no byte at or beyond the end is
   read. A malformed sequence (a stray continuation byte, an overlong form, a
   surrogate, a value beyond U+10FFFF, or a sequence cut short) yields
   kReplacementCharacter and consumes its longest valid beginning, at least
   one byte. False at the end of the text. */
inline bool NextCodePoint(const char* text, int32 length, int32* offset, uint32* codePoint)
{
	if (text != nullptr && (length < 0 || *offset < length)) {
		uint8 byte = (uint8)text[*offset];
		if (byte != 0 && byte < 0x80) {
			*codePoint = byte;
			(*offset)++;
			return true;
		}
	}
	return DecodeCodePoint(text, length, offset, codePoint);
}

}

#endif
