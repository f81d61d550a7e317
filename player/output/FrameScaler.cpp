/*
 * Enlarges frames by building one wide row for each source row and copying it for the rest of the
 * block; SetSize must come before Scale, because it sizes the buffer that Scale fills.
 */
#include "FrameScaler.h"

#include <string.h>

void FrameScaler::SetSize(int32 width, int32 height, int32 scale)
{
	fWidth = width;
	fHeight = height;
	fScale = scale;
	if (scale > 1)
		fPixels.assign(size_t(OutputWidth()) * size_t(OutputHeight()), 0);
	else
		fPixels.clear();
}

const uint8* FrameScaler::Scale(const uint8* bgra, int32 bytesPerRow, int32* outBytesPerRow)
{
	if (fScale == 1) {
		*outBytesPerRow = bytesPerRow;
		return bgra;
	}

	const size_t outWidth = size_t(OutputWidth());
	for (int32 y = 0; y < fHeight; y++) {
		const uint8* source = bgra + size_t(y) * size_t(bytesPerRow);
		// With width 3 and scale 2, source row 1 starts at output pixel 1 * 2 * 6 = 12.
		uint32* first = fPixels.data() + size_t(y) * size_t(fScale) * outWidth;
		uint32* out = first;
		for (int32 x = 0; x < fWidth; x++) {
			uint32 pixel;
			// Copied with memcpy because the byte pointer need not be aligned for a 32-bit read.
			memcpy(&pixel, source + size_t(x) * 4, 4);
			for (int32 i = 0; i < fScale; i++)
				*out++ = pixel;
		}
		// The other rows of the block repeat the first one.
		for (int32 i = 1; i < fScale; i++)
			memcpy(first + size_t(i) * outWidth, first, outWidth * 4);
	}
	*outBytesPerRow = int32(outWidth * 4);
	return reinterpret_cast<const uint8*>(fPixels.data());
}
