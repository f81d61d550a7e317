#ifndef KIT_DISPLAY_WINDOW_EVENTS_H
#define KIT_DISPLAY_WINDOW_EVENTS_H

#include <SupportDefs.h>

namespace kit {

/* How a backend hands the window system's events to a BWindow, named by its
   looper token. Each posts a message to the window's queue and returns at
   once; B_BAD_VALUE when the window is gone or quitting. Safe from any thread. */

/* The close box: B_QUIT_REQUESTED. */
status_t PostCloseRequest(int32 windowToken);

/* A key: what is B_KEY_DOWN or B_KEY_UP. bytes is the character in UTF-8 with
   the modifiers applied (one to four bytes, zero-terminated), key the
   physical key code, modifiers the B_*_KEY bits, rawChar the character
   without modifiers; when is in microseconds since 1970 and states holds
   16 bytes, one bit per key down (may be null: all up). Adds "be:key_repeat"
   when repeat is above 0. */
status_t PostKey(int32 windowToken, uint32 what, const char* bytes, int32 key, int32 modifiers,
	int32 rawChar, bigtime_t when, const uint8* states, int32 repeat);

/* A mouse button went down or up (B_MOUSE_DOWN, B_MOUSE_UP) at where, in the
   window's own coordinates; buttons holds those down after it (1 primary, 2
   secondary, 4 tertiary), clicks counts the presses in a row (2: a double
   click). The window hands it to the view under the point. */
status_t PostMouse(int32 windowToken, uint32 what, float x, float y, int32 buttons, int32 modifiers,
	int32 clicks, bigtime_t when);

/* The screen needs the window's content again (an exposure): the window
   presents what it last drew, without calling Draw. */
status_t PostExpose(int32 windowToken);

/* The window system moved the window's content area (screen coordinates). */
status_t PostMoved(int32 windowToken, float left, float top);

}

#endif
