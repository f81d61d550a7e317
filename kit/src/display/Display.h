#ifndef KIT_DISPLAY_DISPLAY_H
#define KIT_DISPLAY_DISPLAY_H

#include <string>

#include <Rect.h>
#include <SupportDefs.h>
#include <Window.h>

namespace kit {

/* What a backend needs to know to open a window. frame is the content area
   in screen coordinates, edges included (a frame of 0, 0, 249, 99 is 250 x
   100 pixels). */
struct WindowSetup {
	BRect frame;
	const char* title = "";
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	uint32 workspace = B_CURRENT_WORKSPACE;
};

/* A backend's side of one BWindow. The kit calls it with the BWindow locked,
   on any thread; a backend that has threads of its own guards its state.
   Events go back to the window through the functions in WindowEvents.h, which
   are safe to call even after the window is gone. */
class DisplayWindow {
public:
	virtual ~DisplayWindow() {}

	virtual void Show() = 0;
	virtual void Hide() = 0;
	virtual void SetTitle(const char* title) = 0;
	/* The content area moved or changed size (screen coordinates). */
	virtual void SetFrame(BRect frame) = 0;
	/* Puts the window's content on the screen: B_RGB32 pixels, width x height,
	   the size of the frame. Called after every update and Flush. It may
	   return before the screen shows them (Sync waits), and may send nothing
	   when they equal what the screen shows already. */
	virtual void Present(const uint8* bits, int32 bytesPerRow, int32 width, int32 height) = 0;
	/* Waits until what was presented is on the screen. */
	virtual void Sync() {}
};

/* A display backend: one per process, chosen when it is first needed. */
class Display {
public:
	virtual ~Display() {}

	virtual const char* Name() const = 0;
	/* A new window for the BWindow whose looper token is given (see
	   WindowEvents.h); hidden until Show. nullptr when the backend cannot make
	   one. */
	virtual DisplayWindow* CreateWindow(int32 windowToken, const WindowSetup& setup) = 0;
	/* How many of the screen's pixels a side each window pixel takes (see
	   SetDisplayScale); fixed once the display is made. */
	virtual int32 Scale() const { return 1; }
	/* The screen's frame, from (0, 0). */
	virtual BRect Frame() = 0;
	/* Copies what the screen shows inside area (screen coordinates, whole,
	   edges included, inside Frame()) as B_RGB32 rows into out. */
	virtual status_t ReadScreen(BRect area, uint8* out, int32 bytesPerRow, bool drawCursor) = 0;
};

/* The backends, by name, and the way to make each: nullptr, with *error
   saying why in one line, when it cannot start. */
struct DisplayBackend {
	const char* name;
	Display* (*create)(std::string* error);
};

/* The display in use, made on first call: the one named by SetDisplay, else
   by ZEDIZAZI_DISPLAY, else headless. Never nullptr: when the chosen backend
   cannot start, one line says why on stderr and the headless one is used. */
Display* TheDisplay();

/* The scale the host asked for with SetDisplayScale; 0 leaves it to the
   backend. */
int32 RequestedScale();

/* A backend lost its connection: records why (one line) and calls the host's
   handler, the first time only. Called on a backend's thread with none of its
   locks held, after every window was sent its close request. */
void ReportDisplayLost(const std::string& reason);

Display* CreateHeadlessDisplay();
Display* CreateX11Display(std::string* error);

}

#endif
