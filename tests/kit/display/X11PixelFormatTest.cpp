/*
 * Packs a small frame into images of several pixel formats and scales, then reads every pixel
 * back. Each image is filled with a known byte first, so a write past the scaled width shows up in
 * the row padding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/X11PixelFormat.h"

namespace {

struct FormatCase {
	const char* name;
	kit::PixelFormat format;
};

const FormatCase kFormats[] = {
	{"native", kit::PixelFormat(32, true, 0xff0000, 0xff00, 0xff)},
	{"32_bits_msb_first", kit::PixelFormat(32, false, 0xff0000, 0xff00, 0xff)},
	{"24_bits", kit::PixelFormat(24, true, 0xff0000, 0xff00, 0xff)},
	{"16_bits_565", kit::PixelFormat(16, true, 0xf800, 0x7e0, 0x1f)},
};

TEST(X11PixelFormatTest, ScaledRowsHoldEachPixelAsABlockAndLeaveThePaddingAlone)
{
	const int32 width = 3;
	const int32 height = 2;
	// B_RGB32: blue, green, red, unused; every pixel another colour.
	std::vector<uint8> frame;
	// All values fit a byte: the last pixel, i = 5, has blue 210, green 50 and red 175.
	for (int32 i = 0; i < width * height; i++) {
		frame.insert(frame.end(),
			{(uint8)(10 + 40 * i), (uint8)(200 - 30 * i), (uint8)(7 * i * i), (uint8)0});
	}
	const uint8 kPadding = 0xa5;
	for (const FormatCase& c : kFormats) {
		for (int32 scale : {1, 2, 3, 8}) {
			SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
			const int step = c.format.BitsPerPixel() / 8;
			// Rows padded beyond the scaled width, as an image's may be.
			const int32 bytesPerRow = width * scale * step + 5;
			// For example, 24 bits at scale 2 gives rows of 3 * 2 * 3 + 5 = 23 bytes, and four of
			// them.
			std::vector<uint8> image((size_t)bytesPerRow * height * scale, kPadding);
			kit::PackScaledRows(
				frame.data(), width * 4, width, height, c.format, scale, image.data(), bytesPerRow);
			int32 wrong = 0;
			for (int32 y = 0; y < height * scale; y++) {
				const uint8* row = image.data() + (size_t)y * bytesPerRow;
				for (int32 x = 0; x < width * scale; x++) {
					const uint8* source = frame.data() + ((y / scale) * width + x / scale) * 4;
					// Both sides are compared in packed form, since 16 bits cannot hold the full 8
					// bits of each colour.
					wrong += c.format.Load(row + x * step) != c.format.Pack(source);
				}
				for (int32 b = width * scale * step; b < bytesPerRow; b++)
					wrong += row[b] != kPadding;
			}
			EXPECT_EQ(wrong, 0);
		}
	}
}

}
