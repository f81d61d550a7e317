#ifndef TESTS_SUPPORT_GIF_H
#define TESTS_SUPPORT_GIF_H

#include <SupportDefs.h>

#include <string>
#include <vector>

struct GifFrame {
	int32 left = 0;
	int32 top = 0;
	int32 width = 0;
	int32 height = 0;
	int32 delay = 0; // hundredths of a second; -1 without a graphic control block
	bool localTable = false;
	std::vector<uint32> pixels; // 0xRRGGBB, row by row
};

struct GifFile {
	std::string version;
	int32 width = 0;
	int32 height = 0;
	bool loops = false;
	int32 loopCount = -1;
	std::vector<uint32> globalTable;
	std::vector<GifFrame> frames;
};

/* A small decoder for non-interlaced GIF files. Returns false, with the
   reason in *error, for anything malformed, including bytes after the
   trailer. */
bool DecodeGif(const std::vector<uint8>& bytes, GifFile* gif, std::string* error);

#endif
