/*
 * Repacks the picture into one tightly packed RGB buffer, then has libpng's simplified API encode
 * it to the caller's FILE, which stays open.
 */
#include "PngEncoder.h"

#include <png.h>

#include "TempFile.h"

#include <errno.h>
#include <string.h>

status_t PngEncoder::Write(
	FILE* file, const uint8* bgra, int32 bytesPerRow, int32 width, int32 height)
{
	const size_t rowBytes = size_t(width) * 3;
	fRgb.resize(rowBytes * size_t(height));
	for (int32 y = 0; y < height; y++)
		ConvertRow(bgra + size_t(y) * size_t(bytesPerRow), width, fRgb.data() + rowBytes * y);

	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = png_uint_32(width);
	image.height = png_uint_32(height);
	image.format = PNG_FORMAT_RGB;
	// Cleared so that a value left by an earlier call is not reported as the cause of this write's
	// failure.
	errno = 0;
	// libpng counts the stride in components, which for 8-bit RGB equals bytes: width 100 gives
	// 300.
	if (!png_image_write_to_stdio(&image, file, 0, fRgb.data(), png_int_32(rowBytes), nullptr)) {
		// libpng's message for a failed write does not say why.
		const int writeErrno = errno;
		fError = writeErrno != 0 ? TempFile::SystemError(writeErrno)
								 : std::string("PNG encoder failed: ") + image.message;
		png_image_free(&image);
		return B_ERROR;
	}
	return B_OK;
}

void PngEncoder::ConvertRow(const uint8* bgra, int32 width, uint8* rgb)
{
	for (int32 x = 0; x < width; x++) {
		rgb[0] = bgra[2];
		rgb[1] = bgra[1];
		rgb[2] = bgra[0];
		rgb += 3;
		bgra += 4;
	}
}
