/*
 * Draws two fixed scenes through FrameFixture and compares their visible pixels with stored
 * images. A test sets its name and bar values, calls DrawAt with a chosen clock reading so that
 * the result does not depend on real time, and ends with ExpectGolden. That copies the bitmap and
 * then either stores it as the new reference or counts the pixels that differ from the stored one.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FrameFixture.h"

// Whole frames compared with stored ones, byte for byte (8-bit palette
// indices are exact). The stored frames are PGM files whose grey levels are
// the palette indices. To write them anew after an intended change, run
//   tools/regenerate-golden
// (it sets ZEDIZAZI_UPDATE_GOLDEN=1 for this test). A mismatch leaves
// <name>-actual.pgm and <name>-diff.ppm (differing pixels in red) in the
// test's build folder.

namespace {

const int32 kWidth = 250;
const int32 kHeight = 100;

// Returns an empty vector for a missing file, a header other than P5, 250 x 100 and 255, or too
// few pixel bytes, so the caller needs just one check.
std::vector<uint8> ReadPgm(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	std::string magic;
	int width = 0, height = 0, maxValue = 0;
	file >> magic >> width >> height >> maxValue;
	// Takes exactly the one whitespace byte that ends the header; skipping whitespace freely would
	// also swallow leading pixels with an index such as 10 or 32.
	file.get();
	if (!file || magic != "P5" || width != kWidth || height != kHeight || maxValue != 255)
		return {};
	std::vector<uint8> pixels((size_t)kWidth * kHeight);
	file.read(reinterpret_cast<char*>(pixels.data()), (std::streamsize)pixels.size());
	return file ? pixels : std::vector<uint8>();
}

void WritePgm(const std::string& path, const std::vector<uint8>& pixels)
{
	std::ofstream file(path, std::ios::binary);
	file << "P5\n" << kWidth << " " << kHeight << "\n255\n";
	file.write(reinterpret_cast<const char*>(pixels.data()), (std::streamsize)pixels.size());
}

void WriteDiff(
	const std::string& path, const std::vector<uint8>& actual, const std::vector<uint8>& expected)
{
	std::ofstream file(path, std::ios::binary);
	file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
	const color_map* map = system_colors();
	for (size_t i = 0; i < actual.size(); i++) {
		rgb_color color = map->color_list[actual[i]];
		// Dividing the sum by 6 gives half the mean brightness: white becomes 765 / 6 = 127, so
		// the full red of a differing pixel stands out.
		uint8 grey = (uint8)((color.red + color.green + color.blue) / 6);
		uint8 pixel[3] = {grey, grey, grey};
		if (i >= expected.size() || actual[i] != expected[i]) {
			pixel[0] = 255;
			pixel[1] = pixel[2] = 0;
		}
		file.write(reinterpret_cast<const char*>(pixel), 3);
	}
}

class GoldenFrameTest : public FrameFixture {
protected:
	std::vector<uint8> Frame()
	{
		std::vector<uint8> pixels;
		const uint8* bits = static_cast<const uint8*>(fBitmap.Bits());
		// Goes row by row because BytesPerRow may exceed kWidth, and padding must stay out of the
		// comparison.
		for (int32 y = 0; y < kHeight; y++)
			pixels.insert(pixels.end(), bits + y * fBitmap.BytesPerRow(),
				bits + y * fBitmap.BytesPerRow() + kWidth);
		return pixels;
	}

	void ExpectGolden(const std::string& name)
	{
		std::vector<uint8> actual = Frame();
		std::string golden = std::string(GOLDEN_DIR) + "/" + name + ".pgm";
		const char* update = getenv("ZEDIZAZI_UPDATE_GOLDEN");
		if (update != NULL && update[0] == '1') {
			WritePgm(golden, actual);
			return;
		}
		std::vector<uint8> expected = ReadPgm(golden);
		ASSERT_FALSE(expected.empty()) << "missing or unreadable " << golden;
		size_t differing = 0;
		for (size_t i = 0; i < actual.size(); i++)
			differing += actual[i] != expected[i];
		if (differing != 0) {
			std::string base = std::string(DIFF_DIR) + "/" + name;
			WritePgm(base + "-actual.pgm", actual);
			WriteDiff(base + "-diff.ppm", actual, expected);
			ADD_FAILURE() << differing << " pixels differ from " << golden << "; see " << base
						  << "-diff.ppm";
		}
	}
};

}

TEST_F(GoldenFrameTest, FirstFrame)
{
	DrawAt(1000000);
	ExpectGolden("first-frame");
}

TEST_F(GoldenFrameTest, BarsPeaksAndName)
{
	SetName("Diduvuda Vezizuda \xe2\x80\x94 golden frame");
	uint32 loud[20];
	for (int32 i = 0; i < 20; i++)
		loud[i] = (uint32)(255 - i * 9);
	SetValues(loud);
	DrawAt(1000000);
	// Bar 0 drops from 255 to 0 and should leave its peak behind, as 100000 is less than the
	// 300000 hold; bar 15 rises from 120 to 195 and takes its peak along.
	uint32 quieter[20];
	for (int32 i = 0; i < 20; i++)
		quieter[i] = (uint32)((i * 53) % 200);
	SetValues(quieter);
	DrawAt(1100000);
	ExpectGolden("bars-peaks-name");
}
