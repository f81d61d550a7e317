#ifndef TESTS_KIT_RENDER_TEST_SURFACE_H
#define TESTS_KIT_RENDER_TEST_SURFACE_H

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

#include <string.h>

#include <string>
#include <vector>

#include "render/Painter.h"
#include "render/Surface.h"

namespace kit {

/* A tiny B_CMAP8 or B_RGB32 surface with guard bytes before and after its
   pixels and padding at the end of every row, so that tests can tell any
   write outside the pixels. */
class TestSurface {
public:
	static constexpr uint8 kGuardByte = 0xa5;
	static constexpr int32 kGuardBytes = 64;
	static constexpr int32 kRowPadding = 4;

	TestSurface(int32 width, int32 height, color_space space, rgb_color fill)
	{
		int32 bytesPerPixel = space == B_CMAP8 ? 1 : 4;
		fSurface.width = width;
		fSurface.height = height;
		fSurface.space = space;
		fSurface.bytesPerRow = width * bytesPerPixel + kRowPadding;
		fMemory.assign(2 * kGuardBytes + (size_t)fSurface.bytesPerRow * height, kGuardByte);
		fSurface.bits = fMemory.data() + kGuardBytes;
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++)
				Set(x, y, fill);
		}
	}

	const Surface& Get() const { return fSurface; }

	uint8* PixelAt(int32 x, int32 y)
	{
		return fSurface.bits + (size_t)y * fSurface.bytesPerRow
			+ (size_t)x * (fSurface.space == B_CMAP8 ? 1 : 4);
	}

	void Set(int32 x, int32 y, rgb_color color)
	{
		uint8* at = PixelAt(x, y);
		if (fSurface.space == B_CMAP8) {
			*at = IndexForColor(color);
		} else {
			at[0] = color.blue;
			at[1] = color.green;
			at[2] = color.red;
			at[3] = 255;
		}
	}

	/* The colour of a pixel: the palette entry, or the B_RGB32 bytes with the
	   fourth as alpha. */
	rgb_color At(int32 x, int32 y)
	{
		const uint8* at = PixelAt(x, y);
		if (fSurface.space == B_CMAP8)
			return system_colors()->color_list[*at];
		return rgb_color{at[2], at[1], at[0], at[3]};
	}

	/* True when nothing outside the pixels has changed. */
	bool GuardsIntact() const
	{
		for (int32 i = 0; i < kGuardBytes; i++) {
			if (fMemory[i] != kGuardByte || fMemory[fMemory.size() - 1 - i] != kGuardByte)
				return false;
		}
		int32 used = fSurface.width * (fSurface.space == B_CMAP8 ? 1 : 4);
		for (int32 y = 0; y < fSurface.height; y++) {
			const uint8* row = fSurface.bits + (size_t)y * fSurface.bytesPerRow;
			for (int32 i = used; i < fSurface.bytesPerRow; i++) {
				if (row[i] != kGuardByte)
					return false;
			}
		}
		return true;
	}

	/* The pixels as rows of characters: the character of the first listed
	   colour that matches, '?' for any other colour. */
	std::string Picture(const std::vector<std::pair<char, rgb_color>>& legend)
	{
		std::string picture;
		for (int32 y = 0; y < fSurface.height; y++) {
			for (int32 x = 0; x < fSurface.width; x++) {
				char c = '?';
				for (const auto& entry : legend) {
					if (At(x, y) == entry.second) {
						c = entry.first;
						break;
					}
				}
				picture += c;
			}
			picture += '\n';
		}
		return picture;
	}

private:
	Surface fSurface;
	std::vector<uint8> fMemory;
};

/* Rows of a picture joined as TestSurface::Picture gives them. */
inline std::string Rows(std::initializer_list<const char*> rows)
{
	std::string picture;
	for (const char* row : rows)
		picture += std::string(row) + '\n';
	return picture;
}

}

#endif
