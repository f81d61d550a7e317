#ifndef ZEDIZAZI_PNG_ENCODER_H
#define ZEDIZAZI_PNG_ENCODER_H

#include <SupportDefs.h>

#include <stdio.h>

#include <string>
#include <vector>

// Writes single PNG pictures through libpng: 8-bit RGB, no alpha, the unused
// fourth byte of each 32-bit pixel dropped. Keeps its conversion buffer
// between pictures.
class PngEncoder {
public:
	// B_OK, or B_ERROR with ErrorMessage() giving the encoder's reason and,
	// where the write failed, the system's.
	status_t Write(FILE* file, const uint8* bgra, int32 bytesPerRow, int32 width, int32 height);

	const std::string& ErrorMessage() const { return fError; }

	// Turns one row of blue, green, red, unused pixels into red, green, blue.
	static void ConvertRow(const uint8* bgra, int32 width, uint8* rgb);

private:
	std::vector<uint8> fRgb;
	std::string fError;
};

#endif
