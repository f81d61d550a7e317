#ifndef TESTS_SUPPORT_PNG_H
#define TESTS_SUPPORT_PNG_H

#include <SupportDefs.h>

#include <string>
#include <vector>

/* A picture as 0xRRGGBB pixels, row by row. */
struct Picture {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;

	uint32 At(int32 x, int32 y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

/* Reads a PNG file through libpng (the first frame of an animated one);
   false when it is no readable PNG. */
bool ReadPng(const std::string& path, Picture* picture);
/* Writes an 8-bit RGB PNG; false when it cannot. */
bool WritePng(const std::string& path, const Picture& picture);

struct PngChunk {
	std::string type;
	std::vector<uint8> data;
};

/* Splits a PNG file into its chunks; fails the test on a bad signature, a
   bad CRC or bytes after the last chunk. */
std::vector<PngChunk> ReadPngChunks(const std::string& path);

/* Inflates one picture's data (IDAT, or fdAT without its sequence number)
   and undoes the scanline filters of 8-bit RGB; fails the test and returns
   nothing when the data is not such a picture. */
std::vector<uint32> DecodeRgbScanlines(
	const std::vector<uint8>& compressed, int32 width, int32 height);

/* Every frame of an animated 8-bit RGB PNG whose frames all cover the whole
   picture, decoded from its chunks. */
std::vector<std::vector<uint32>> DecodeApngFrames(const std::vector<PngChunk>& chunks);

#endif
