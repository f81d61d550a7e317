#ifndef KIT_INTERFACE_VIEW_HOST_H
#define KIT_INTERFACE_VIEW_HOST_H

#include "render/Surface.h"

class BWindow;

namespace kit {

/* What views draw into: a window's content or a bitmap's pixels. */
class ViewHost {
public:
	virtual ~ViewHost() {}

	virtual Surface Target() = 0;
	/* The window, or nullptr for a bitmap. */
	virtual BWindow* Window() = 0;
	/* Pixels changed; a window shows them at its next flush. */
	virtual void Drew() {}
	/* Pixels changed: every pixel of the target now holds the colour of an
	   8-bit index, the rows of indices starting at `indices`, `bytesPerRow`
	   apart. */
	virtual void DrewIndexed(const uint8* indices, int32 bytesPerRow)
	{
		(void)indices;
		(void)bytesPerRow;
		Drew();
	}
};

}

#endif
