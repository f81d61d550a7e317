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

/* Waits until every message posted to a looper has been dispatched and its
   looper's lock let go, or dropped with its looper: what a handler does
   with a message, and the messages it posts in turn, are then done. True
   once that is so; false if it is not within timeout (microseconds). A
   looper that was never run keeps what was posted to it in flight, and a
   handler that never returns keeps its looper busy: both end in false. */
bool WaitForLoopersIdle(bigtime_t timeout);

} // namespace kit

#endif
