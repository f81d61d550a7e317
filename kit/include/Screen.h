#ifndef _SCREEN_H
#define _SCREEN_H

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

class BBitmap;
class BWindow;

/* The screen the windows are shown on: the display in use (see KitHost.h),
   the virtual screen of the headless display or a real one. */
class BScreen {
public:
	BScreen(screen_id id = B_MAIN_SCREEN_ID);
	BScreen(BWindow* window);
	~BScreen();

	bool IsValid();
	status_t SetToNext();

	color_space ColorSpace();
	BRect Frame();
	screen_id ID();

	status_t WaitForRetrace();
	status_t WaitForRetrace(bigtime_t timeout);

	uint8 IndexForColor(rgb_color color);
	uint8 IndexForColor(uint8 r, uint8 g, uint8 b, uint8 a = 255);
	rgb_color ColorForIndex(const uint8 index);
	uint8 InvertIndex(uint8 index);
	const color_map* ColorMap();

	/* A new B_RGB32 bitmap of what the screen shows, of the whole screen or
	   of *bounds; the caller deletes it. */
	status_t GetBitmap(BBitmap** screenShot, bool drawCursor = true, BRect* bounds = NULL);
	/* The same into an existing B_RGB32 bitmap, at its top-left corner. */
	status_t ReadBitmap(BBitmap* buffer, bool drawCursor = true, BRect* bounds = NULL);

	rgb_color DesktopColor();

private:
	bool fValid;
};

#endif
