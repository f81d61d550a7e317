#ifndef KIT_RENDER_PAINTER_H
#define KIT_RENDER_PAINTER_H

#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

#include "Surface.h"

namespace kit {

class SizedFont;
struct Glyph;

/* The pixels a span of float coordinates covers: pixel x is covered when
   lo - 0.5 < x < hi + 0.5, so whole-numbered edges are inside and an edge
   exactly halfway between two centres moves inward. The result is clamped to
   [limitLo, limitHi]. False when nothing is covered (also for NaN). This is
   the one place the rule is written; every primitive uses it. */
bool CoveredSpan(double lo, double hi, int32 limitLo, int32 limitHi, int32* first, int32* last);

/* The palette index for a colour: system_colors()->index_map of its 15-bit
   form. */
uint8 IndexForColor(rgb_color color);

/* Draws into one surface, clipped to a rectangle of it. Coordinates passed in
   are offset by the origin first. Every primitive stays inside the clip and
   the surface, whatever the coordinates (negative, huge, infinite or NaN).
   A Painter is cheap to make, and stays valid while its target's pixels
   stay where they are.

   Targets are B_CMAP8 and B_RGB32 (B_RGBA32 is drawn like B_RGB32); a
   surface of any other space, or without pixels, draws nothing. Colours go
   into B_CMAP8 as their index_map entry and into B_RGB32 as blue, green,
   red, 255. Patterns are laid on the surface's own pixel grid: pixel (x, y)
   takes bit 0x80 >> (x % 8) of row y % 8. */
class Painter {
public:
	explicit Painter(const Surface& target);

	/* Limits drawing to clip (intersected with the surface). */
	void SetClip(const PixelRect& clip);
	void SetOrigin(float x, float y);

	/* Pattern bits pick the high colour (set) or the low colour (clear). */
	void FillRect(BRect rect, const pattern& p, rgb_color high, rgb_color low);
	/* The one-pixel outline of the pixels FillRect would cover. */
	void StrokeRect(BRect rect, const pattern& p, rgb_color high, rgb_color low);
	/* A one-pixel line between the pixel centres nearest to the end points,
	   both ends included. Each step along the longer axis draws one pixel,
	   on the row (or column) nearest to the ideal line, halves rounding
	   toward larger coordinates, so a line draws the same pixels in either
	   direction. */
	void StrokeLine(BPoint start, BPoint end, const pattern& p, rgb_color high, rgb_color low);

	/* Copies source pixels (source coordinates, whole-numbered) to the
	   destination rectangle, scaling by nearest neighbour when the sizes
	   differ, converting between B_CMAP8 and B_RGB32 as needed. Destination
	   pixels that map to a pixel outside the source are left alone. */
	void DrawBitmap(const Surface& source, BRect sourceRect, BRect destRect);
	/* When DrawBitmap with these arguments copies a B_CMAP8 source into a
	   B_RGB32 target without scaling and writes every pixel of the target,
	   the source pixel that lands on the target's top left pixel (rows of the
	   source's stride follow); nullptr otherwise. */
	const uint8* WholeIndexedCopy(const Surface& source, BRect sourceRect, BRect destRect) const;

	/* Draws UTF-8 text (length bytes, or up to the first zero byte when
	   length < 0) with its baseline starting at the point; returns the
	   advance in pixels. The baseline's y names the pixel row that glyphs
	   without descenders stand on; a glyph's first column is the pen's pixel
	   plus its left bearing. Only set glyph pixels are drawn, in color. A
	   null font draws nothing and advances by 0. */
	float DrawString(SizedFont* font, const char* text, int32 length, BPoint baseline,
		const escapement_delta* delta, rgb_color color);

private:
	/* A colour pair as pixel values of the target: palette indices or B_RGB32
	   pixels. */
	struct Ink {
		uint32 high;
		uint32 low;
	};

	Ink MakeInk(rgb_color high, rgb_color low) const;
	/* A pixel value as the four repeating bytes FillRows takes. */
	uint32 FillValue(uint32 pixel) const
	{
		return fBytesPerPixel == 1 ? pixel * 0x01010101u : pixel;
	}
	uint8* PixelAt(int32 x, int32 y) const
	{
		return fTarget.bits + (size_t)y * fTarget.bytesPerRow + (size_t)x * fBytesPerPixel;
	}
	/* Pixels left .. right of row y, which must lie inside the clip. */
	void FillSpan(int32 y, int32 left, int32 right, const pattern& p, const Ink& ink);
	/* One pixel, which must lie inside the clip. */
	void FillPixel(int32 x, int32 y, const pattern& p, const Ink& ink);
	/* value into rows pixels straight down from at. */
	void FillColumn(uint8* at, int32 rows, uint32 value);
	void DrawGlyph(const Glyph& glyph, double x, double y, uint32 value);

	Surface fTarget;
	/* 1 or 4; 0 for a target that cannot be drawn into. */
	int32 fBytesPerPixel = 0;
	PixelRect fClip;
	float fOriginX = 0;
	float fOriginY = 0;
	/* The system colour map's index_map, for 8-bit targets. */
	const uint8* fIndexMap = nullptr;
};

}

#endif
