#ifndef KIT_INTERFACE_WINDOW_DATA_H
#define KIT_INTERFACE_WINDOW_DATA_H

#include <memory>
#include <string>
#include <vector>

#include <Window.h>

#include "display/Display.h"
#include "interface/ViewHost.h"

class BWindow;

namespace kit {
class LooperState;
}

namespace kit {

/* Private message codes between a window and its display. */
enum {
	kExposeMessage = '_kEX',
	/* A host's capture request (CaptureWindow): "id" names it. */
	kCaptureMessage = '_kCP',
};

/* A window's state. Everything here is touched with the window locked. The
   window draws its views into pixels of its own (B_RGB32, the size of the
   content area) and presents them to its display window after every update
   and flush. */
struct WindowData : public ViewHost {
	explicit WindowData(BWindow* owner) : window(owner) {}

	Surface Target() override;
	BWindow* Window() override { return window; }
	void Drew() override
	{
		dirty = true;
		indexedWhole = false;
	}
	/* Keeps a copy of the indices: the bitmap they come from may change or go
	   before a host takes the content. */
	void DrewIndexed(const uint8* bits, int32 bytesPerRow) override;

	/* Sizes the pixels to the frame; new pixels are white. */
	void SizePixels();
	/* Queues one update message, however many views ask. */
	void RequestUpdate(BWindow* owner);
	/* Shows the pixels on the display, unless presenting is off. */
	void Present();
	/* Serves the capture request in `message` on the window's thread. */
	void ServeCapture(BMessage* message);
	/* The window's state, for the kit's host calls; the window locked. */
	static WindowData* Of(BWindow* window) { return window->fWindowData; }

	/* Counts the updates asked for so far as begun; the window locked. */
	void BeginUpdate();

	BWindow* window;
	/* The window's looper state, for as long as the window exists. */
	LooperState* looperState = nullptr;
	WindowSetup setup;
	std::string title;
	window_type type = B_TITLED_WINDOW;
	BView* top = nullptr;
	BView* focus = nullptr;
	std::vector<uint8> pixels;
	/* While indexedWhole is set, pixels is exactly the system colour map's
	   colours of these indices (width a row, no padding): the last drawing
	   into the window copied an 8-bit bitmap over all of it. */
	std::vector<uint8> indexed;
	bool indexedWhole = false;
	/* The indices are kept at all (SetWindowIndicesKept). */
	bool indicesKept = false;
	int32 width = 0;
	int32 height = 0;
	std::unique_ptr<DisplayWindow> display;
	/* Hidden while above 0; a new window starts at 1. */
	int32 hideLevel = 1;
	bool running = false;
	/* An update message is in the queue. */
	bool updatePending = false;
	/* The views are to be drawn again: by that message, or sooner by
	   UpdateIfNeeded. */
	bool needsUpdate = false;
	bool dirty = false;
	bool active = false;
	/* Presents go to the display (SetWindowPresenting). */
	bool presenting = true;
	/* The views draw into pixels (SetWindowContentKept). */
	bool contentKept = true;
};

}

#endif
