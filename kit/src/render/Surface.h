#ifndef KIT_RENDER_SURFACE_H
#define KIT_RENDER_SURFACE_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

namespace kit {

/* Pixels that can be drawn into: B_CMAP8 (one palette index a pixel) or
   B_RGB32 (blue, green, red, unused byte a pixel). Not owned. */
struct Surface {
	uint8* bits = nullptr;
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
	color_space space = B_NO_COLOR_SPACE;
};

/* A rectangle of whole pixels, edges included; empty when left > right or
   top > bottom. */
struct PixelRect {
	int32 left = 0;
	int32 top = 0;
	int32 right = -1;
	int32 bottom = -1;

	bool IsEmpty() const { return left > right || top > bottom; }
};

}

#endif
