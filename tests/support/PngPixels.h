#ifndef TESTS_SUPPORT_PNG_PIXELS_H
#define TESTS_SUPPORT_PNG_PIXELS_H

#include <png.h>
#include <string.h>

#include <string>
#include <vector>

#include <SupportDefs.h>

/* Reads a PNG file's pixels as 0xRRGGBB values, row by row; false when the
   file is no readable PNG. */
inline bool ReadPngPixels(
	const std::string& path, int32* width, int32* height, std::vector<uint32>* pixels)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_file(&image, path.c_str()))
		return false;
	image.format = PNG_FORMAT_RGB;
	std::vector<uint8> rgb(PNG_IMAGE_SIZE(image));
	if (!png_image_finish_read(&image, NULL, rgb.data(), 0, NULL)) {
		png_image_free(&image);
		return false;
	}
	*width = (int32)image.width;
	*height = (int32)image.height;
	pixels->resize((size_t)*width * *height);
	for (size_t i = 0; i < pixels->size(); i++)
		(*pixels)[i] = (uint32)rgb[i * 3] << 16 | (uint32)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
	return true;
}

#endif
