#ifndef _KIT_CONTROL_H
#define _KIT_CONTROL_H

#include <OS.h>
#include <SupportDefs.h>

class BWindow;

/* Calls for hosts and tests that drive the kit itself. */
namespace kit {

/* From now on real_time_clock_usecs() answers the given time, until the next
   call or ReleaseRealTimeClock(). A host that renders frames faster than
   real time sets it per frame, so that everything timed by that clock sees
   media time. system_time() is not affected. */
void SetRealTimeClock(bigtime_t usecs);
void ReleaseRealTimeClock();

/* Chooses the display backend by name ("headless", "x11"). Only before the
   first window or screen is made; B_NOT_ALLOWED afterwards and B_BAD_VALUE
   for an unknown name. Without a call, the environment variable
   ZEDIZAZI_DISPLAY names it, and without that the headless display is used. */
status_t SetDisplay(const char* name);
/* The name of the display in use (choosing it now if none is yet). */
const char* DisplayName();

/* Deliver what the window system delivers: a request to close the window (its
   close box), and a key going down or up, as B_KEY_DOWN or B_KEY_UP with every
   field ("when", "key", "modifiers", "states", "byte", "bytes", "raw_char").
   bytes is the character in UTF-8 with modifiers applied; rawChar the one
   without. B_BAD_VALUE when the window is gone or quitting. */
status_t DeliverCloseRequest(BWindow* window);
status_t DeliverKey(BWindow* window, uint32 what, const char* bytes, int32 key,
	int32 modifiers, int32 rawChar);

/* The windows that exist and are not quitting, in the order they were made.
   A pointer from WindowAt is for the Deliver calls above, which check that the
   window still exists; anything else needs the window locked (BMessenger). */
int32 CountWindows();
BWindow* WindowAt(int32 index);

/* Semaphores that exist (made and not deleted). */
int32 CountSemaphores();

/* Threads the kit started that have not been joined yet. A looper's thread
   counts until it has ended and been joined. */
int32 CountKitThreads();
/* Joins every kit thread that has ended. */
void JoinEndedThreads();
/* Waits until at most `remaining` kit threads are left unjoined, joining
   those that end meanwhile; B_TIMED_OUT when the timeout passes first. A
   host that loaded an add-on calls it before unloading: a window the user
   closed destroys itself on its own thread, in the add-on's code, which must
   stay mapped until that thread has ended. */
status_t WaitForKitThreads(int32 remaining, bigtime_t timeout);

}

#endif
