#ifndef KIT_DISPLAY_X11_PIXEL_FORMAT_H
#define KIT_DISPLAY_X11_PIXEL_FORMAT_H

#include <SupportDefs.h>

/* The pixels of a TrueColor X image, and the conversion of B_RGB32 rows into and out of them.
   Plain numbers, no Xlib types: X11Display.cpp fills a PixelFormat from an image. */
namespace kit {

/* How an image of a TrueColor visual lays out its pixels: whole bytes per pixel (16, 24 or
   32 bits), least or most significant byte first, and where each channel's bits are. */
class PixelFormat {
public:
	/* masks: red, green, blue. */
	PixelFormat(int bitsPerPixel, bool lsbFirst, uint32 redMask, uint32 greenMask, uint32 blueMask);

	/* Laid out as B_RGB32 is: 32 bits, blue, green, red, unused in memory. */
	bool Native() const { return fNative; }
	int BitsPerPixel() const { return fBitsPerPixel; }

	/* One B_RGB32 pixel (blue, green, red) as this format's value, each channel rounded to
	   its nearest level; and back, the unused byte set to 255. */
	uint32 Pack(const uint8* bgr) const;
	void Unpack(uint32 pixel, uint8* bgra) const;

	/* A pixel's value stored at and loaded from its bytes. */
	void Store(uint8* at, uint32 pixel) const;
	uint32 Load(const uint8* at) const;

private:
	int fBitsPerPixel;
	bool fLsbFirst;
	uint32 fMask[3];
	int fShift[3];
	uint32 fMaximum[3];
	bool fNative;
};

/* Image formats this backend writes and reads: whole bytes per pixel. */
bool UsablePixels(int bitsPerPixel);

/* Copies width x height B_RGB32 pixels into image rows of imageBytesPerRow, converting to the
   format. */
void PackRows(const uint8* bits, int32 bytesPerRow, int32 width, int32 height,
	const PixelFormat& format, uint8* image, int32 imageBytesPerRow);

/* As PackRows, with each pixel an N x N block: the image is width * scale pixels wide and
   height * scale rows high. A scale of 1 is PackRows. */
void PackScaledRows(const uint8* bits, int32 bytesPerRow, int32 width, int32 height,
	const PixelFormat& format, int32 scale, uint8* image, int32 imageBytesPerRow);

/* Copies image rows out as B_RGB32, the unused byte set to 255. */
void UnpackRows(const uint8* image, int32 imageBytesPerRow, const PixelFormat& format, int32 width,
	int32 height, uint8* out, int32 bytesPerRow);

} // namespace kit

#endif
