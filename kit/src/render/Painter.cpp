#include "Painter.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "ColorMap.h"
#include "Cpu.h"
#include "Font.h"
#include "RowFill.h"
#include "TextCache.h"
#include "support/Utf8.h"

namespace kit {

namespace {

/* Rectangles are measured against ±kFar pixels before they are clipped, so
   that a stroke or a scaled bitmap keeps its true edges and scale outside the
   clip. 2^28 pixels is far beyond any surface and keeps the int64 products
   of DrawBitmap's scaling far from overflow. */
const int32 kFar = 1 << 28;

/* Line end points are clamped to ±kLineLimit pixels: beyond any surface, and
   small enough that the product of two coordinates stays finite. */
const double kLineLimit = 1e30;

int32 BytesPerPixel(color_space space)
{
	switch (space) {
		case B_CMAP8:
			return 1;
		case B_RGB32:
		case B_RGBA32:
			return 4;
		default:
			return 0;
	}
}

bool IsDrawable(const Surface& surface)
{
	int32 bytesPerPixel = BytesPerPixel(surface.space);
	return bytesPerPixel != 0 && surface.bits != nullptr && surface.width > 0 && surface.height > 0
		&& (int64)surface.bytesPerRow >= (int64)surface.width * bytesPerPixel;
}

uint32 Rgb32Pixel(rgb_color color)
{
	const uint8 bytes[4] = {color.blue, color.green, color.red, 255};
	uint32 pixel;
	memcpy(&pixel, bytes, sizeof(pixel));
	return pixel;
}

inline void Store32(uint8* at, uint32 pixel)
{
	memcpy(at, &pixel, sizeof(pixel));
}

inline uint8 IndexForRgb32(const uint8* pixel, const uint8* indexMap)
{
	return indexMap[Rgb15(pixel[2], pixel[1], pixel[0])];
}

/* CoveredSpan, inlined into the primitives. */
inline bool Cover(double lo, double hi, int32 limitLo, int32 limitHi, int32* first, int32* last)
{
	if (isnan(lo) || isnan(hi))
		return false;
	// The first integer above lo - 0.5 and the last below hi + 0.5.
	double from = floor(lo - 0.5) + 1.0;
	double to = ceil(hi + 0.5) - 1.0;
	if (from < limitLo)
		from = limitLo;
	if (to > limitHi)
		to = limitHi;
	if (!(from <= to))
		return false;
	*first = (int32)from;
	*last = (int32)to;
	return true;
}

/* [lo, hi] narrowed to [limitLo, limitHi]; false when that is empty or when
   either end is NaN. */
bool ClipRange(double lo, double hi, int32 limitLo, int32 limitHi, int32* first, int32* last)
{
	if (!(lo <= hi) || !(lo <= limitHi) || !(hi >= limitLo) || limitLo > limitHi)
		return false;
	*first = lo < limitLo ? limitLo : (int32)lo;
	*last = hi > limitHi ? limitHi : (int32)hi;
	return true;
}

/* A line coordinate on the pixel grid: the nearest pixel centre. */
double SnapToPixel(double v)
{
	if (v > kLineLimit)
		v = kLineLimit;
	else if (v < -kLineLimit)
		v = -kLineLimit;
	return floor(v + 0.5);
}

/* Whether every bit of the pattern is set (1), every bit is clear (0), or
   neither (-1). */
int32 SolidBit(const pattern& p)
{
	uint64 bits;
	memcpy(&bits, p.data, sizeof(bits));
	return bits == ~(uint64)0 ? 1 : bits == 0 ? 0 : -1;
}

/* Converts count pixels one by one; columns, when given, holds for each
   destination pixel its source column, -1 for none. */
template <int32 SourceBytes, int32 DestBytes, typename Convert>
void ConvertPixels(
	const uint8* source, uint8* dest, int32 count, const int32* columns, Convert convert)
{
	if (columns == nullptr) {
		for (int32 i = 0; i < count; i++)
			convert(source + (size_t)i * SourceBytes, dest + (size_t)i * DestBytes);
		return;
	}
	for (int32 i = 0; i < count; i++) {
		if (columns[i] >= 0)
			convert(source + (size_t)columns[i] * SourceBytes, dest + (size_t)i * DestBytes);
	}
}

/* One row of a glyph into an 8-bit target: index where the mask byte is
   0xff. Columns from `from` on go eight at a time up to wideCount (the mask's
   zero padding keeps the pixels beyond the glyph as they were), the rest one
   by one. */
inline void MaskRowTail(
	uint8* at, const uint8* mask, int32 from, int32 count, int32 wideCount, uint8 index)
{
	const uint64 ink = index * 0x0101010101010101ull;
	int32 i = from;
	for (; i < wideCount; i += 8) {
		uint64 bits, pixels;
		memcpy(&bits, mask + i, 8);
		memcpy(&pixels, at + i, 8);
		pixels = (pixels & ~bits) | (ink & bits);
		memcpy(at + i, &pixels, 8);
	}
	for (; i < count; i++)
		at[i] = (uint8)((at[i] & ~mask[i]) | (index & mask[i]));
}

/* All rows of a glyph, stride and maskStride apart. */
void MaskedFill(uint8* at, size_t stride, const uint8* mask, size_t maskStride, int32 rows,
	int32 count, int32 wideCount, uint8 index)
{
	for (; rows > 0; rows--, at += stride, mask += maskStride)
		MaskRowTail(at, mask, 0, count, wideCount, index);
}

#ifdef KIT_RENDER_X86

/* The same, 32 pixels at a time up to chunkLimit (a multiple of 32), which
   may pass count where the mask's zero padding and the clip both leave room:
   zero mask bytes keep their pixels as they were. */
__attribute__((target("avx2"))) void MaskedFillAvx2(uint8* at, size_t stride, const uint8* mask,
	size_t maskStride, int32 rows, int32 count, int32 wideCount, int32 chunkLimit, uint8 index)
{
	const __m256i ink = _mm256_set1_epi8((char)index);
	int32 chunks = std::min((count + 31) & ~31, chunkLimit);
	for (; rows > 0; rows--, at += stride, mask += maskStride) {
		for (int32 i = 0; i < chunks; i += 32) {
			__m256i bits = _mm256_loadu_si256((const __m256i*)(mask + i));
			__m256i pixels = _mm256_loadu_si256((const __m256i*)(at + i));
			_mm256_storeu_si256((__m256i*)(at + i), _mm256_blendv_epi8(pixels, ink, bits));
		}
		MaskRowTail(at, mask, chunks, count, wideCount, index);
	}
}

#endif

void ConvertRow(const uint8* source, int32 sourceBytes, uint8* dest, int32 destBytes, int32 count,
	const int32* columns)
{
	if (columns == nullptr && sourceBytes == destBytes) {
		memmove(dest, source, (size_t)count * destBytes);
	} else if (sourceBytes == 1 && destBytes == 1) {
		ConvertPixels<1, 1>(
			source, dest, count, columns, [](const uint8* from, uint8* to) { *to = *from; });
	} else if (sourceBytes == 1 && columns == nullptr) {
		// An 8-bit bitmap drawn into a 32-bit window, the hot path: eight
		// source bytes read at once; eight of one index (the background,
		// the inside of a bar: most of a spectrum picture) written as four
		// pairs of one pixel, others looked up one by one. Checking costs
		// one multiply per eight pixels, so varied content loses nothing;
		// run lengths are not followed beyond the eight (that costs more on
		// varied content than it saves on long runs).
		const uint32* pixels = SystemColorPixels();
		int32 i = 0;
		for (; i + 8 <= count; i += 8) {
			uint64 eight;
			memcpy(&eight, source + i, 8);
			uint8* to = dest + (size_t)i * 4;
			if (eight == (eight & 0xff) * 0x0101010101010101ull) {
				const uint64 two = pixels[eight & 0xff] * 0x0000000100000001ull;
				memcpy(to, &two, 8);
				memcpy(to + 8, &two, 8);
				memcpy(to + 16, &two, 8);
				memcpy(to + 24, &two, 8);
				continue;
			}
			const uint32 all[8] = {pixels[eight & 0xff], pixels[(eight >> 8) & 0xff],
				pixels[(eight >> 16) & 0xff], pixels[(eight >> 24) & 0xff],
				pixels[(eight >> 32) & 0xff], pixels[(eight >> 40) & 0xff],
				pixels[(eight >> 48) & 0xff], pixels[eight >> 56]};
			memcpy(to, all, sizeof(all));
		}
		for (; i < count; i++)
			Store32(dest + (size_t)i * 4, pixels[source[i]]);
	} else if (sourceBytes == 1) {
		const uint32* pixels = SystemColorPixels();
		ConvertPixels<1, 4>(source, dest, count, columns,
			[pixels](const uint8* from, uint8* to) { Store32(to, pixels[*from]); });
	} else if (destBytes == 4) {
		ConvertPixels<4, 4>(source, dest, count, columns,
			[](const uint8* from, uint8* to) { memcpy(to, from, 4); });
	} else {
		const uint8* indexMap = SystemColorMap().index_map;
		ConvertPixels<4, 1>(source, dest, count, columns,
			[indexMap](const uint8* from, uint8* to) { *to = IndexForRgb32(from, indexMap); });
	}
}

/* The source pixel for destination pixel d of a span, by nearest neighbour:
   destination pixel centres map to source positions in proportion. */
int64 SourceFor(int64 d, int64 destFirst, int64 destCount, int64 sourceFirst, int64 sourceCount)
{
	return sourceFirst + ((d - destFirst) * 2 + 1) * sourceCount / (destCount * 2);
}

}

bool CoveredSpan(double lo, double hi, int32 limitLo, int32 limitHi, int32* first, int32* last)
{
	return Cover(lo, hi, limitLo, limitHi, first, last);
}

uint8 IndexForColor(rgb_color color)
{
	return SystemColorMap().index_map[Rgb15(color.red, color.green, color.blue)];
}

Painter::Painter(const Surface& target) : fTarget(target)
{
	if (!IsDrawable(target))
		return;
	fBytesPerPixel = BytesPerPixel(target.space);
	if (fBytesPerPixel == 1)
		fIndexMap = SystemColorMap().index_map;
	fClip = PixelRect{0, 0, target.width - 1, target.height - 1};
}

void Painter::SetClip(const PixelRect& clip)
{
	if (fBytesPerPixel == 0)
		return;
	fClip.left = std::max(clip.left, (int32)0);
	fClip.top = std::max(clip.top, (int32)0);
	fClip.right = std::min(clip.right, fTarget.width - 1);
	fClip.bottom = std::min(clip.bottom, fTarget.height - 1);
}

void Painter::SetOrigin(float x, float y)
{
	fOriginX = x;
	fOriginY = y;
}

Painter::Ink Painter::MakeInk(rgb_color high, rgb_color low) const
{
	if (fBytesPerPixel == 1) {
		return Ink{fIndexMap[Rgb15(high.red, high.green, high.blue)],
			fIndexMap[Rgb15(low.red, low.green, low.blue)]};
	}
	return Ink{Rgb32Pixel(high), Rgb32Pixel(low)};
}

void Painter::FillSpan(int32 y, int32 left, int32 right, const pattern& p, const Ink& ink)
{
	uint8 bits = p.data[y & 7];
	int32 count = right - left + 1;
	uint8* at = PixelAt(left, y);
	if (bits == 0xff || bits == 0) {
		FillRows(at, fTarget.bytesPerRow, 1, count * fBytesPerPixel,
			FillValue(bits != 0 ? ink.high : ink.low));
		return;
	}

	// The row's eight pixel values, repeating every eight columns.
	uint32 values[8];
	for (int32 i = 0; i < 8; i++)
		values[i] = (bits & (0x80 >> i)) != 0 ? ink.high : ink.low;
	if (fBytesPerPixel == 1) {
		for (int32 i = 0; i < count; i++)
			at[i] = (uint8)values[(left + i) & 7];
	} else {
		for (int32 i = 0; i < count; i++)
			Store32(at + (size_t)i * 4, values[(left + i) & 7]);
	}
}

void Painter::FillColumn(uint8* at, int32 rows, uint32 value)
{
	size_t stride = (size_t)fTarget.bytesPerRow;
	if (fBytesPerPixel == 1) {
		for (; rows > 0; rows--, at += stride)
			*at = (uint8)value;
	} else {
		for (; rows > 0; rows--, at += stride)
			Store32(at, value);
	}
}

void Painter::FillPixel(int32 x, int32 y, const pattern& p, const Ink& ink)
{
	uint32 value = (p.data[y & 7] & (0x80 >> (x & 7))) != 0 ? ink.high : ink.low;
	uint8* at = PixelAt(x, y);
	if (fBytesPerPixel == 1)
		*at = (uint8)value;
	else
		Store32(at, value);
}

void Painter::FillRect(BRect rect, const pattern& p, rgb_color high, rgb_color low)
{
	int32 left, right, top, bottom;
	if (!Cover((double)rect.left + fOriginX, (double)rect.right + fOriginX, fClip.left, fClip.right,
			&left, &right)
		|| !Cover((double)rect.top + fOriginY, (double)rect.bottom + fOriginY, fClip.top,
			fClip.bottom, &top, &bottom)) {
		return;
	}
	int32 solid = SolidBit(p);
	if (solid >= 0) {
		// The common case: one fill of whole rows in one colour.
		Ink ink = solid != 0 ? MakeInk(high, high) : MakeInk(low, low);
		FillRows(PixelAt(left, top), fTarget.bytesPerRow, bottom - top + 1,
			(right - left + 1) * fBytesPerPixel, FillValue(ink.high));
		return;
	}
	Ink ink = MakeInk(high, low);
	for (int32 y = top; y <= bottom; y++)
		FillSpan(y, left, right, p, ink);
}

void Painter::StrokeRect(BRect rect, const pattern& p, rgb_color high, rgb_color low)
{
	if (fClip.IsEmpty())
		return;
	// The edges the fill would have, measured one pixel beyond the clip so
	// that an edge cut off by the clip stays outside it.
	int32 left, right, top, bottom;
	if (!Cover((double)rect.left + fOriginX, (double)rect.right + fOriginX, fClip.left - 1,
			fClip.right + 1, &left, &right)
		|| !Cover((double)rect.top + fOriginY, (double)rect.bottom + fOriginY, fClip.top - 1,
			fClip.bottom + 1, &top, &bottom)) {
		return;
	}
	Ink ink = MakeInk(high, low);
	int32 spanLeft = std::max(left, fClip.left);
	int32 spanRight = std::min(right, fClip.right);
	if (spanLeft <= spanRight) {
		if (top >= fClip.top && top <= fClip.bottom)
			FillSpan(top, spanLeft, spanRight, p, ink);
		if (bottom != top && bottom >= fClip.top && bottom <= fClip.bottom)
			FillSpan(bottom, spanLeft, spanRight, p, ink);
	}
	int32 first = std::max(top + 1, fClip.top);
	int32 last = std::min(bottom - 1, fClip.bottom);
	bool drawLeft = left >= fClip.left && left <= fClip.right;
	bool drawRight = right != left && right >= fClip.left && right <= fClip.right;
	int32 solid = SolidBit(p);
	if (solid >= 0 && first <= last) {
		// The common case: the two sides in one colour, straight down.
		uint32 value = solid != 0 ? ink.high : ink.low;
		int32 rows = last - first + 1;
		for (int32 x : {drawLeft ? left : INT32_MIN, drawRight ? right : INT32_MIN}) {
			if (x != INT32_MIN)
				FillColumn(PixelAt(x, first), rows, value);
		}
		return;
	}
	for (int32 y = first; y <= last; y++) {
		if (drawLeft)
			FillPixel(left, y, p, ink);
		if (drawRight)
			FillPixel(right, y, p, ink);
	}
}

void Painter::StrokeLine(BPoint start, BPoint end, const pattern& p, rgb_color high, rgb_color low)
{
	if (fClip.IsEmpty())
		return;
	double x0 = SnapToPixel((double)start.x + fOriginX);
	double y0 = SnapToPixel((double)start.y + fOriginY);
	double x1 = SnapToPixel((double)end.x + fOriginX);
	double y1 = SnapToPixel((double)end.y + fOriginY);
	if (isnan(x0) || isnan(y0) || isnan(x1) || isnan(y1))
		return;
	Ink ink = MakeInk(high, low);

	// Steps run along the major axis, and only over its part inside the
	// clip, so the cost is bounded by the clip whatever the end points. The
	// minor coordinate at step x is (c + x * dy) / dx, which is exact for
	// every line that starts and ends within a few million pixels.
	bool xMajor = fabs(x1 - x0) >= fabs(y1 - y0);
	if (!xMajor) {
		std::swap(x0, y0);
		std::swap(x1, y1);
	}
	if (x0 > x1) {
		std::swap(x0, x1);
		std::swap(y0, y1);
	}
	int32 majorLo = xMajor ? fClip.left : fClip.top;
	int32 majorHi = xMajor ? fClip.right : fClip.bottom;
	int32 minorLo = xMajor ? fClip.top : fClip.left;
	int32 minorHi = xMajor ? fClip.bottom : fClip.right;
	int32 first, last;
	if (!ClipRange(x0, x1, majorLo, majorHi, &first, &last))
		return;

	double dx = x1 - x0;
	double dy = y1 - y0;
	if (dy == 0) {
		if (y0 < minorLo || y0 > minorHi)
			return;
		int32 minor = (int32)y0;
		if (xMajor) {
			FillSpan(minor, first, last, p, ink);
		} else {
			for (int32 major = first; major <= last; major++)
				FillPixel(minor, major, p, ink);
		}
		return;
	}
	double c = y0 * x1 - y1 * x0;
	for (int32 major = first; major <= last; major++) {
		double minor = floor((c + major * dy) / dx + 0.5);
		if (minor < minorLo || minor > minorHi)
			continue;
		if (xMajor)
			FillPixel(major, (int32)minor, p, ink);
		else
			FillPixel((int32)minor, major, p, ink);
	}
}

void Painter::DrawBitmap(const Surface& source, BRect sourceRect, BRect destRect)
{
	if (fClip.IsEmpty() || !IsDrawable(source))
		return;
	int32 sourceLeft, sourceRight, sourceTop, sourceBottom;
	int32 destLeft, destRight, destTop, destBottom;
	if (!Cover(sourceRect.left, sourceRect.right, -kFar, kFar, &sourceLeft, &sourceRight)
		|| !Cover(sourceRect.top, sourceRect.bottom, -kFar, kFar, &sourceTop, &sourceBottom)
		|| !Cover((double)destRect.left + fOriginX, (double)destRect.right + fOriginX, -kFar, kFar,
			&destLeft, &destRight)
		|| !Cover((double)destRect.top + fOriginY, (double)destRect.bottom + fOriginY, -kFar, kFar,
			&destTop, &destBottom)) {
		return;
	}
	int64 sourceWidth = (int64)sourceRight - sourceLeft + 1;
	int64 sourceHeight = (int64)sourceBottom - sourceTop + 1;
	int64 destWidth = (int64)destRight - destLeft + 1;
	int64 destHeight = (int64)destBottom - destTop + 1;
	int32 sourceBytes = BytesPerPixel(source.space);

	if (sourceWidth == destWidth && sourceHeight == destHeight) {
		// A plain copy: the destination pixels whose source lies inside the
		// source surface and inside the clip, one row at a time.
		int64 shiftX = (int64)sourceLeft - destLeft;
		int64 shiftY = (int64)sourceTop - destTop;
		int64 left = std::max({(int64)destLeft, (int64)fClip.left, -shiftX});
		int64 right = std::min({(int64)destRight, (int64)fClip.right, source.width - 1 - shiftX});
		int64 top = std::max({(int64)destTop, (int64)fClip.top, -shiftY});
		int64 bottom =
			std::min({(int64)destBottom, (int64)fClip.bottom, source.height - 1 - shiftY});
		if (left > right || top > bottom)
			return;
		int32 count = (int32)(right - left + 1);
		// Within one surface, rows copied downward go bottom up.
		bool bottomUp = source.bits == fTarget.bits && shiftY < 0;
		for (int64 i = 0; i <= bottom - top; i++) {
			int64 y = bottomUp ? bottom - i : top + i;
			const uint8* from = source.bits + (size_t)(y + shiftY) * source.bytesPerRow
				+ (size_t)(left + shiftX) * sourceBytes;
			ConvertRow(
				from, sourceBytes, PixelAt((int32)left, (int32)y), fBytesPerPixel, count, nullptr);
		}
		return;
	}

	int32 left = std::max(destLeft, fClip.left);
	int32 right = std::min(destRight, fClip.right);
	int32 top = std::max(destTop, fClip.top);
	int32 bottom = std::min(destBottom, fClip.bottom);
	if (left > right || top > bottom)
		return;
	std::vector<int32> columns((size_t)(right - left + 1));
	for (int32 x = left; x <= right; x++) {
		int64 column = SourceFor(x, destLeft, destWidth, sourceLeft, sourceWidth);
		columns[x - left] = column >= 0 && column < source.width ? (int32)column : -1;
	}
	for (int32 y = top; y <= bottom; y++) {
		int64 row = SourceFor(y, destTop, destHeight, sourceTop, sourceHeight);
		if (row < 0 || row >= source.height)
			continue;
		ConvertRow(source.bits + (size_t)row * source.bytesPerRow, sourceBytes, PixelAt(left, y),
			fBytesPerPixel, right - left + 1, columns.data());
	}
}

const uint8* Painter::WholeIndexedCopy(
	const Surface& source, BRect sourceRect, BRect destRect) const
{
	if (fBytesPerPixel != 4 || source.space != B_CMAP8 || !IsDrawable(source))
		return nullptr;
	if (fClip.left != 0 || fClip.top != 0 || fClip.right != fTarget.width - 1
		|| fClip.bottom != fTarget.height - 1) {
		return nullptr;
	}
	int32 sourceLeft, sourceRight, sourceTop, sourceBottom;
	int32 destLeft, destRight, destTop, destBottom;
	if (!Cover(sourceRect.left, sourceRect.right, -kFar, kFar, &sourceLeft, &sourceRight)
		|| !Cover(sourceRect.top, sourceRect.bottom, -kFar, kFar, &sourceTop, &sourceBottom)
		|| !Cover((double)destRect.left + fOriginX, (double)destRect.right + fOriginX, -kFar, kFar,
			&destLeft, &destRight)
		|| !Cover((double)destRect.top + fOriginY, (double)destRect.bottom + fOriginY, -kFar, kFar,
			&destTop, &destBottom)) {
		return nullptr;
	}
	// The plain copy of DrawBitmap, and every target pixel's source inside
	// the source surface.
	if ((int64)sourceRight - sourceLeft != (int64)destRight - destLeft
		|| (int64)sourceBottom - sourceTop != (int64)destBottom - destTop) {
		return nullptr;
	}
	int64 shiftX = (int64)sourceLeft - destLeft;
	int64 shiftY = (int64)sourceTop - destTop;
	if (destLeft > 0 || destTop > 0 || destRight < fTarget.width - 1
		|| destBottom < fTarget.height - 1 || shiftX < 0 || shiftY < 0
		|| shiftX + fTarget.width > source.width || shiftY + fTarget.height > source.height) {
		return nullptr;
	}
	return source.bits + (size_t)shiftY * source.bytesPerRow + (size_t)shiftX;
}

void Painter::DrawGlyph(const Glyph& glyph, double x, double y, uint32 value)
{
	int32 first, last, top, bottom;
	if (!ClipRange(x, x + glyph.width - 1, fClip.left, fClip.right, &first, &last)
		|| !ClipRange(y, y + glyph.rows - 1, fClip.top, fClip.bottom, &top, &bottom)) {
		return;
	}
	// Both are within a glyph's size of the clip here.
	int32 glyphLeft = (int32)x;
	int32 glyphTop = (int32)y;
	int32 count = last - first + 1;
	const uint8* mask =
		glyph.mask.data() + (size_t)(top - glyphTop) * glyph.stride + (first - glyphLeft);
	if (fBytesPerPixel == 1) {
		// Eight pixels at a time while all eight lie inside the clip.
		int32 wideCount = std::min((count + 7) / 8, (fClip.right - first + 1) / 8) * 8;
		int32 rows = bottom - top + 1;
		uint8* at = PixelAt(first, top);
#ifdef KIT_RENDER_X86
		// Long runs of text go 32 pixels at a time, as far as the mask row
		// and the clip allow.
		int32 chunkLimit =
			std::min(fClip.right - first + 1, glyph.stride - (first - glyphLeft)) & ~31;
		if (count >= 32 && chunkLimit >= 32 && HasAvx2()) {
			MaskedFillAvx2(at, fTarget.bytesPerRow, mask, glyph.stride, rows, count, wideCount,
				chunkLimit, (uint8)value);
			return;
		}
#endif
		MaskedFill(
			at, fTarget.bytesPerRow, mask, glyph.stride, rows, count, wideCount, (uint8)value);
		return;
	}
	for (int32 row = top; row <= bottom; row++, mask += glyph.stride) {
		uint8* at = PixelAt(first, row);
		for (int32 i = 0; i < count; i++) {
			uint32 wide = (uint32)(int32)(int8)mask[i];
			uint32 pixel;
			memcpy(&pixel, at + (size_t)i * 4, 4);
			Store32(at + (size_t)i * 4, (pixel & ~wide) | (value & wide));
		}
	}
}

float Painter::DrawString(SizedFont* font, const char* text, int32 length, BPoint baseline,
	const escapement_delta* delta, rgb_color color)
{
	if (font == nullptr)
		return 0;
	uint32 value = MakeInk(color, color).high;
	double penX = (double)baseline.x + fOriginX;
	// The row the glyphs stand on; a glyph's row r lands on baseRow - top + 1 + r.
	double baseRow = floor((double)baseline.y + fOriginY + 0.5);
	bool visible = !fClip.IsEmpty();

	// A string drawn before is one masked copy. Its glyphs' places depend only
	// on the pen's fraction of a pixel, so that is part of what is looked up.
	// A pen beyond any pixel draws nothing, but still advances.
	bool finite = std::isfinite(penX);
	double column = finite ? floor(penX) : 0;
	double fraction = finite ? penX - column : 0;
	visible = visible && finite;
	const TextRun* run = TextCache::RunFor(font, text, length, fraction, delta);
	if (run != nullptr) {
		if (visible && run->glyph.width > 0)
			DrawGlyph(run->glyph, column + run->glyph.left, baseRow - run->glyph.top + 1, value);
		return run->advance;
	}
	// Too long to keep as one mask: glyph by glyph.
	return PlaceGlyphs(
		font, text, length, fraction, delta, [&](const Glyph& glyph, int32 x, int32 y) {
			if (visible)
				DrawGlyph(glyph, column + x, baseRow + y, value);
		});
}

}
