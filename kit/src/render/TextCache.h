#ifndef KIT_RENDER_TEXT_CACHE_H
#define KIT_RENDER_TEXT_CACHE_H

#include <math.h>

#include <memory>

#include <Font.h>
#include <SupportDefs.h>

#include "Font.h"
#include "support/Utf8.h"

namespace kit {

/* Walks the glyphs of a string as they are drawn, the one place that rule is
   written: place(glyph, x, y) for each glyph with pixels, x its first column
   from the pen's pixel column, y its top row from the baseline's row, with
   the pen at that column plus fraction. The pen moves in the face's 26.6
   fixed point plus the escapement (a control character's is the space's, as
   its glyph is), so fractions add up over the string.
   Returns the pen's advance in pixels. */
template <typename Place>
float PlaceGlyphs(SizedFont* font, const char* text, int32 length, double fraction,
	const escapement_delta* delta, Place place)
{
	int64 advance = 0;
	double extra = 0;
	int32 offset = 0;
	uint32 codePoint;
	while (NextCodePoint(text, length, &offset, &codePoint)) {
		const Glyph* glyph = font->GlyphFor(codePoint);
		if (glyph->width > 0 && glyph->rows > 0) {
			place(*glyph, (int32)floor(fraction + advance / 64.0 + extra + 0.5) + glyph->left,
				1 - glyph->top);
		}
		advance += glyph->advance;
		if (delta != nullptr)
			extra += ShownCodePoint(codePoint) == ' ' ? delta->space : delta->nonspace;
	}
	return (float)(advance / 64.0 + extra);
}

/* A whole string laid out once as one glyph: its mask holds every glyph of
   the string at its place, so that drawing the same string again is a
   single masked copy instead of one per glyph. Glyphs are one colour, so the
   union is exactly what drawing them one by one leaves. */
struct TextRun {
	/* left and top place the mask from the pen's pixel column and the
	   baseline's row, as for a single glyph. */
	Glyph glyph;
	/* The pen's advance in pixels. */
	float advance = 0;
};

/* The strings drawn most recently, for every thread; a drawing of the same
   bytes, font, escapement and pen fraction finds its run here. Thread-safe.
   Strings longer than kMaxBytes are not kept: they are drawn glyph by
   glyph. */
class TextCache {
public:
	/* The longest string kept, in bytes: a few hundred bytes cover any line
	   of text a window shows. */
	static constexpr int32 kMaxBytes = 512;

	/* The run of text (length bytes) drawn with font, the pen at a pixel
	   column plus fraction (0 <= fraction < 1), laid out on first use.
	   nullptr for a string that is too long. The run stays valid until the
	   calling thread's next call. */
	static const TextRun* RunFor(SizedFont* font, const char* text, int32 length, double fraction,
		const escapement_delta* delta);
};

}

#endif
