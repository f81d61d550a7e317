#ifndef KIT_RENDER_FONT_H
#define KIT_RENDER_FONT_H

#include <Font.h>
#include <SupportDefs.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;

namespace kit {

/* One glyph as the Painter draws it: a mask of rows bytes, 0xff where the
   glyph is set and 0 elsewhere, so that drawing blends without branching on
   each pixel. Each mask row holds width bytes and then zeros up to stride,
   at least kMaskPadding of them, so that a row can be blended eight bytes at
   a time. Glyphs are monochrome on purpose: the main target is an 8-bit
   colour-mapped bitmap, where anti-aliased edges would have to be snapped to
   palette entries that do not hold the blends; on/off pixels are exact, the
   same on every run, and the cheapest to draw. */
struct Glyph {
	static constexpr int32 kMaskPadding = 8;

	/* Columns from the pen's pixel to the first column. */
	int32 left = 0;
	/* Rows from the top row down to the baseline's row, plus one: a glyph
	   that stands on the baseline has top == rows. */
	int32 top = 0;
	int32 width = 0;
	int32 rows = 0;
	int32 stride = 0;
	/* The horizontal advance in 26.6 fixed-point pixels. */
	int32 advance = 0;
	std::vector<uint8> mask;
};

/* The code point a character is drawn and measured as: control characters
   (C0, DEL and C1) as a space, every other as itself. */
inline uint32 ShownCodePoint(uint32 codePoint)
{
	return codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0) ? ' ' : codePoint;
}

/* The default face at one pixel size, with its glyphs cached: drawing the
   same text again only copies cached glyph pixels. A character the default
   face lacks is drawn from the first face fontconfig sorts after it for the
   default family that has the character, at the same pixel size; the face
   is opened once per size and the glyph cached like the others. Thread-safe:
   glyphs are rendered under the font's own lock, and ASCII glyphs once
   rendered are found without it. */
class SizedFont {
public:
	/* The default face (found through fontconfig, or the start-up cache of
	   its last choice, FontCache.h) at size pixels, or nullptr when no usable
	   font exists; the first failure prints one clear line on stderr. Sizes are rounded to whole
	   pixels and kept within [1, kMaxPixelSize]. Fonts are made once per size and live until the
	   process ends. */
	static SizedFont* Get(float size);

	float Size() const;
	/* Ascent, descent and leading of the face at this size, in whole pixels,
	   from the face's design metrics scaled to the size: ascent is the scaled
	   ascender rounded up, descent the scaled descender's magnitude rounded
	   to the nearest pixel (how deep hinted one-bit descenders reach), and
	   leading the scaled line height less the unrounded ascender and
	   descender, rounded to the nearest pixel and never negative. */
	font_height Height() const;
	/* The advance of the text in pixels (length bytes, or up to the first zero
	   byte when length < 0); malformed UTF-8 counts as U+FFFD. */
	float StringWidth(const char* text, int32 length) const;

	/* The glyph of a code point (a control character's is the space's; one
	   from a fallback face when the default face lacks it; the default face's
	   missing-glyph symbol when no face has it; an empty glyph when it cannot
	   be rendered), rendered on first use. Never null; it stays valid and
	   unchanged for the life of the process. */
	const Glyph* GlyphFor(uint32 codePoint) const
	{
		if (codePoint < 128) {
			const Glyph* glyph = fAscii[codePoint].load(std::memory_order_acquire);
			if (glyph != nullptr)
				return glyph;
		}
		return LoadGlyph(codePoint);
	}

	/* Sizes beyond this are drawn at it, in pixels: text this large is far
	   beyond anything the kit draws, and a cached glyph costs size² bytes. */
	static constexpr int32 kMaxPixelSize = 512;

private:
	SizedFont(FT_FaceRec_* face, int32 pixelSize);
	~SizedFont() = delete;

	/* GlyphFor for a glyph not found without the lock. */
	const Glyph* LoadGlyph(uint32 codePoint) const;
	/* Needs fLock. */
	const Glyph* RenderGlyph(uint32 codePoint) const;
	/* The face and glyph index a code point the default face lacks is drawn
	   with: a fallback face at this size, or fFace and 0 (its missing glyph).
	   Needs fLock. */
	FT_FaceRec_* FallbackFor(uint32 codePoint, uint32* glyphIndex) const;

	FT_FaceRec_* fFace;
	int32 fPixelSize;
	font_height fHeight;

	mutable std::mutex fLock;
	/* Written once each, under fLock, after the glyph is complete. */
	mutable std::atomic<const Glyph*> fAscii[128];
	mutable std::unordered_map<uint32, const Glyph*> fOthers;
	/* Holds every glyph; a deque never moves what it holds. */
	mutable std::deque<Glyph> fGlyphs;
	/* The fallback faces at this size, by their place in the registry's
	   list, opened on first use; nullptr where the face has no usable size
	   or cannot be opened. Needs fLock. */
	struct Fallback {
		bool tried = false;
		FT_FaceRec_* face = nullptr;
	};
	mutable std::vector<Fallback> fFallbacks;
};

}

#endif
