#ifndef _KIT_HOST_H
#define _KIT_HOST_H

#include <OS.h>
#include <SupportDefs.h>

/* Calls for a program that hosts the kit: which display it shows windows on,
   the clock its add-ons see, and waiting for the kit's threads before an
   add-on is unloaded. */
namespace kit {

/* Chooses the display backend by name ("headless", "x11"). Only before the
   first window or screen is made; B_NOT_ALLOWED afterwards and B_BAD_VALUE
   for an unknown name. Without a call, the environment variable
   ZEDIZAZI_DISPLAY names it, and without that the headless display is used. */
status_t SetDisplay(const char* name);
/* The name of the display in use (choosing it now if none is yet). */
const char* DisplayName();

/* From now on real_time_clock_usecs() answers the given time, until the next
   call or ReleaseRealTimeClock(). A host that renders frames faster than
   real time sets it per frame, so that everything timed by that clock sees
   media time. system_time() is not affected. */
void SetRealTimeClock(bigtime_t usecs);
void ReleaseRealTimeClock();

/* Waits until at most `remaining` kit threads are left unjoined, joining
   those that end meanwhile; B_TIMED_OUT when the timeout passes first. A
   host that loaded an add-on calls it before unloading: a window the user
   closed destroys itself on its own thread, in the add-on's code, which must
   stay mapped until that thread has ended. */
status_t WaitForKitThreads(int32 remaining, bigtime_t timeout);

/* ---- Capturing a window's content ----
   The calls a host makes to take what a window shows go here. */

} // namespace kit

#endif
