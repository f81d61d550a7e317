/*
 * Converts rows of B_RGB32 pixels to and from the pixel layout of an X image. The constructor
 * derives a shift and a highest level from each channel mask; Pack and Unpack use them to turn
 * colours into pixel values and back, while Store and Load move such a value to and from memory in
 * the image's byte order. The row functions chain these for each pixel, with direct copies when
 * the layout is native. Callers provide buffers large enough for the rows.
 */
#include "display/X11PixelFormat.h"

#include <string.h>

namespace kit {

PixelFormat::PixelFormat(
	int bitsPerPixel, bool lsbFirst, uint32 redMask, uint32 greenMask, uint32 blueMask)
	: fBitsPerPixel(bitsPerPixel), fLsbFirst(lsbFirst), fMask{redMask, greenMask, blueMask}
{
	for (int i = 0; i < 3; i++) {
		// __builtin_ctz is undefined for 0, so an empty mask gets shift 0 and maximum 0. A mask of
		// 0x7e0 gives shift 5 and maximum 63.
		fShift[i] = fMask[i] != 0 ? __builtin_ctz(fMask[i]) : 0;
		fMaximum[i] = fMask[i] >> fShift[i];
	}
	fNative = bitsPerPixel == 32 && lsbFirst && redMask == 0xff0000 && greenMask == 0xff00
		&& blueMask == 0xff;
}

uint32 PixelFormat::Pack(const uint8* bgr) const
{
	uint32 pixel = 0;
	for (int i = 0; i < 3; i++) {
		// Masks run red first but bytes blue first, hence 2 - i. Adding 127 rounds to nearest: 128
		// with maximum 31 gives 4095 / 255 = 16.
		uint32 value = ((uint32)bgr[2 - i] * fMaximum[i] + 127) / 255;
		pixel |= (value << fShift[i]) & fMask[i];
	}
	return pixel;
}

void PixelFormat::Unpack(uint32 pixel, uint8* bgra) const
{
	for (int i = 0; i < 3; i++) {
		uint32 value = (pixel & fMask[i]) >> fShift[i];
		uint32 top = fMaximum[i];
		// Half the maximum rounds to nearest: level 16 of 31 gives 4095 / 31 = 132. An empty mask
		// yields 0 instead of dividing by zero.
		bgra[2 - i] = top != 0 ? (uint8)((value * 255 + top / 2) / top) : 0;
	}
	bgra[3] = 255;
}

void PixelFormat::Store(uint8* at, uint32 pixel) const
{
	int bytes = fBitsPerPixel / 8;
	for (int i = 0; i < bytes; i++) {
		// Most significant first, a 16-bit 0x1234 is stored as 0x12, 0x34.
		int byte = fLsbFirst ? i : bytes - 1 - i;
		at[i] = (uint8)(pixel >> (8 * byte));
	}
}

uint32 PixelFormat::Load(const uint8* at) const
{
	int bytes = fBitsPerPixel / 8;
	uint32 pixel = 0;
	for (int i = 0; i < bytes; i++) {
		int byte = fLsbFirst ? i : bytes - 1 - i;
		pixel |= (uint32)at[i] << (8 * byte);
	}
	return pixel;
}

bool UsablePixels(int bitsPerPixel)
{
	return bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

void PackRows(const uint8* bits, int32 bytesPerRow, int32 width, int32 height,
	const PixelFormat& format, uint8* image, int32 imageBytesPerRow)
{
	int step = format.BitsPerPixel() / 8;
	for (int32 y = 0; y < height; y++) {
		const uint8* source = bits + (size_t)y * bytesPerRow;
		uint8* dest = image + (size_t)y * imageBytesPerRow;
		if (format.Native()) {
			memcpy(dest, source, (size_t)width * 4);
			continue;
		}
		for (int32 x = 0; x < width; x++)
			format.Store(dest + (size_t)x * step, format.Pack(source + (size_t)x * 4));
	}
}

void PackScaledRows(const uint8* bits, int32 bytesPerRow, int32 width, int32 height,
	const PixelFormat& format, int32 scale, uint8* image, int32 imageBytesPerRow)
{
	if (scale <= 1) {
		PackRows(bits, bytesPerRow, width, height, format, image, imageBytesPerRow);
		return;
	}
	int step = format.BitsPerPixel() / 8;
	// Pixel bytes only: padding at the end of image rows is left alone.
	size_t rowBytes = (size_t)width * scale * step;
	for (int32 y = 0; y < height; y++) {
		const uint8* source = bits + (size_t)y * bytesPerRow;
		// At scale 2, source row 3 fills image rows 6 and 7.
		uint8* first = image + (size_t)y * scale * imageBytesPerRow;
		if (format.Native() && scale == 2) {
			// The common case, two pixels stored at once (through memcpy, which compiles to
			// plain loads and stores, as the rows are bytes).
			uint8* to = first;
			for (int32 x = 0; x < width; x++, to += 8) {
				uint32 pixel;
				memcpy(&pixel, source + (size_t)x * 4, 4);
				// Both halves are equal, so the host's byte order does not matter.
				uint64 pair = ((uint64)pixel << 32) | pixel;
				memcpy(to, &pair, 8);
			}
		} else if (format.Native()) {
			uint8* to = first;
			for (int32 x = 0; x < width; x++) {
				uint32 pixel;
				memcpy(&pixel, source + (size_t)x * 4, 4);
				for (int32 k = 0; k < scale; k++, to += 4)
					memcpy(to, &pixel, 4);
			}
		} else {
			uint8* to = first;
			for (int32 x = 0; x < width; x++) {
				uint32 pixel = format.Pack(source + (size_t)x * 4);
				for (int32 k = 0; k < scale; k++, to += step)
					format.Store(to, pixel);
			}
		}
		// The block's other rows are copies of its first.
		for (int32 k = 1; k < scale; k++)
			memcpy(first + (size_t)k * imageBytesPerRow, first, rowBytes);
	}
}

void UnpackRows(const uint8* image, int32 imageBytesPerRow, const PixelFormat& format, int32 width,
	int32 height, uint8* out, int32 bytesPerRow)
{
	int step = format.BitsPerPixel() / 8;
	for (int32 y = 0; y < height; y++) {
		const uint8* source = image + (size_t)y * imageBytesPerRow;
		uint8* dest = out + (size_t)y * bytesPerRow;
		for (int32 x = 0; x < width; x++) {
			if (format.Native()) {
				memcpy(dest + x * 4, source + x * 4, 3);
				dest[x * 4 + 3] = 255;
			} else {
				format.Unpack(format.Load(source + (size_t)x * step), dest + (size_t)x * 4);
			}
		}
	}
}

} // namespace kit
