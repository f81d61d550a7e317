#ifndef _KIT_TESTING_H
#define _KIT_TESTING_H

#include <KitHost.h>
#include <OS.h>
#include <SupportDefs.h>

class BWindow;

/* Calls for tests of the kit and of what runs on it: what the kit holds, and
   the window system's events delivered by hand. Not installed: a program
   that hosts the kit uses KitHost.h, which this header includes. */
namespace kit {

/* Deliver what the window system delivers: a request to close the window (its
   close box), and a key going down or up, as B_KEY_DOWN or B_KEY_UP with every
   field ("when", "key", "modifiers", "states", "byte", "bytes", "raw_char").
   bytes is the character in UTF-8 with modifiers applied; rawChar the one
   without. B_BAD_VALUE when the window is gone or quitting. */
status_t DeliverCloseRequest(BWindow* window);
status_t DeliverKey(
	BWindow* window, uint32 what, const char* bytes, int32 key, int32 modifiers, int32 rawChar);

/* The windows that exist and are not quitting, in the order they were made.
   A pointer from WindowAt is for the Deliver calls above, which check that the
   window still exists; anything else needs the window locked (BMessenger). */
int32 CountWindows();
BWindow* WindowAt(int32 index);

/* Semaphores that exist (made and not deleted). */
int32 CountSemaphores();

} // namespace kit

#endif
