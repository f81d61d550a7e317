#ifndef KIT_INTERFACE_VIEW_DATA_H
#define KIT_INTERFACE_VIEW_DATA_H

#include <vector>

#include <View.h>

#include "interface/ViewHost.h"
#include "render/Painter.h"

namespace kit {

/* A view's state: its place in the tree, its drawing state and where it
   draws. Coordinates: frame is in the parent's coordinates; the view's own
   coordinates start at origin (the left-top of its bounds). */
struct ViewData {
	BRect frame;
	BPoint origin;
	uint32 resizingMode = 0;
	uint32 flags = 0;
	BView* parent = nullptr;
	std::vector<BView*> children;
	ViewHost* host = nullptr;
	bool hidden = false;
	/* The hidden root that holds a window's or a bitmap's views. */
	bool isTop = false;

	rgb_color viewColor = {255, 255, 255, 255};
	rgb_color highColor = {0, 0, 0, 255};
	rgb_color lowColor = {255, 255, 255, 255};
	drawing_mode drawingMode = B_OP_COPY;
	float penSize = 1;
	BPoint pen;
	float fontSize = 12;

	/* Where the view's (0, 0) lies in the target, in pixels. */
	BPoint OffsetInTarget() const;
	/* The target's pixels the view may draw on: its frame, inside its
	   parents'. */
	PixelRect ClipInTarget() const;
	/* The painter for drawing in the view's coordinates; nullptr when the
	   view draws nowhere. Valid until the view trees change. */
	Painter* PainterFor() const;
	/* The font of fontSize; nullptr without a usable font. */
	SizedFont* Font() const;

	/* Where the view draws, worked out once for each state of the view trees:
	   drawing calls come by the hundred per frame, changes of place rarely. */
	mutable uint32 cachedGeneration = 0;
	mutable PixelRect cachedClip;
	mutable Painter cachedPainter{Surface()};
	mutable float cachedFontSize = -1;
	mutable SizedFont* cachedFont = nullptr;
};

/* Any view's place, size, origin, parent or target changed: every cached
   clip is stale now. */
void ViewGeometryChanged();

}

#endif
