#ifndef KIT_RENDER_UTF8_H
#define KIT_RENDER_UTF8_H

#include <SupportDefs.h>

namespace kit {

/* The replacement for every malformed sequence. */
const uint32 kReplacementCharacter = 0xfffd;

/* Decodes the code point at *offset of UTF-8 text and moves *offset past it.
   The text ends after length bytes, or at its first zero byte (for a negative
   length, the zero byte is the only end); no byte at or beyond the end is
   read. A malformed sequence (a stray continuation byte, an overlong form, a
   surrogate, a value beyond U+10FFFF, or a sequence cut short) yields
   kReplacementCharacter and consumes its longest valid beginning, at least
   one byte. False at the end of the text. */
bool NextCodePoint(const char* text, int32 length, int32* offset, uint32* codePoint);

}

#endif
