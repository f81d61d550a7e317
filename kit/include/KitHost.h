#ifndef _KIT_HOST_H
#define _KIT_HOST_H

#include <OS.h>
#include <SupportDefs.h>

/* Calls for a program that hosts the kit: which display it shows windows on,
   the clock its add-ons see, and waiting for the kit's threads before an
   add-on is unloaded. */
class BMessenger;

namespace kit {

/* Chooses the display backend by name ("headless", "x11"). Only before the
   first window or screen is made; B_NOT_ALLOWED afterwards and B_BAD_VALUE
   for an unknown name. Without a call, the environment variable
   ZEDIZAZI_DISPLAY names it, and without that the headless display is used. */
status_t SetDisplay(const char* name);
/* The name of the display in use (choosing it now if none is yet). */
const char* DisplayName();

/* Chooses the display backend by name, as SetDisplay does, and starts it now. B_OK once it
   is in use. B_ERROR when it cannot start (x11: no server answers, or none the kit can draw
   on); DisplayError() then says why in one line, such as "cannot open the X display ':99':
   no X server answers there", nothing is printed, and no display is in use yet. B_BAD_VALUE
   for an unknown name, B_NOT_ALLOWED when another display is in use already. Without this
   call the display starts when first needed, and one that cannot start falls back to the
   headless one with a line on stderr. The x11 display sets SIGPIPE to be ignored when it is
   at its default, so that a server dropping the connection is reported, not fatal. */
status_t StartDisplay(const char* name);
/* Why the last StartDisplay failed; "" after none did. */
const char* DisplayError();

/* How large the display shows windows: each pixel as a block of scale x scale of the
   screen's. A window keeps its own size, frame and coordinates, and the events it gets are
   in them (a click is divided down); only the screen sees it larger. 0, the default, leaves
   it to the display: x11 shows windows twice as large when the server's Xft.dpi resource
   is 144 or more, the headless display always at 1. Only before the display is in use
   (B_NOT_ALLOWED afterwards); B_BAD_VALUE outside 0 to kMaxDisplayScale. */
const int32 kMaxDisplayScale = 8;
status_t SetDisplayScale(int32 scale);
/* The scale windows are shown at (choosing the display now if none is yet). */
int32 DisplayScale();

/* Losing the display while it is in use: the X server ended, or closed the connection. The
   kit then treats every window as closed by the user (each is sent B_QUIT_REQUESTED), shows
   nothing any more, and calls the host's handler once, on a kit thread, after those
   requests were sent. Windows that stay go on running and drawing unseen. NULL removes the
   handler. */
typedef void (*DisplayLostFunc)(void* cookie);
void SetDisplayLostHandler(DisplayLostFunc handler, void* cookie);
/* NULL while the display is in use; once lost, one line saying so ("lost the connection to
   the X display ':99'"). */
const char* DisplayLostReason();

/* From now on real_time_clock_usecs() answers the given time, until the next
   call or ReleaseRealTimeClock(). A host that renders frames faster than
   real time sets it per frame, so that everything timed by that clock sees
   media time. system_time() is not affected. */
void SetRealTimeClock(bigtime_t usecs);
void ReleaseRealTimeClock();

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

/* A mark of the kit threads started so far, and a wait (at most `timeout`) until every
   kit thread started after `mark` has ended and been joined; B_TIMED_OUT when the
   timeout passes first. Unlike a count, threads that started before the mark and end
   meanwhile (a display whose connection was lost) do not stand in for the later ones. */
thread_id KitThreadMark();
status_t WaitForKitThreadsSince(thread_id mark, bigtime_t timeout);

/* Capturing a window's content. */

/* A mark in the order windows are made: WindowsMadeSince(mark) lists the
   windows made after it was taken. A host takes one before it loads an
   add-on and so finds the windows that add-on made, whatever else exists. */
int32 WindowMark();
/* Fills `windows` with messengers to at most `capacity` of the windows made
   since `mark` that still exist and are not quitting, in the order they were
   made; returns how many there are (possibly more than `capacity`). */
int32 WindowsMadeSince(int32 mark, BMessenger* windows, int32 capacity);

/* A window's content as its views last drew it: `height` rows of `width`
   B_RGB32 pixels (blue, green, red, unused), `bytesPerRow` apart.

   When the last drawing into the window copied one B_CMAP8 bitmap over all
   of it (with B_OP_COPY, unscaled), the content is also given as that
   bitmap's indices: `height` rows of `width` indices, `indexBytesPerRow`
   apart, pixel value colors[index]; the 256 `colors` are the system colour
   map's entries as B_RGB32 pixels. Otherwise, or while the window does not
   keep its indices (SetWindowIndicesKept), `indices` is NULL. */
struct WindowContent {
	const uint8* bits = nullptr;
	int32 bytesPerRow = 0;
	int32 width = 0;
	int32 height = 0;
	const uint8* indices = nullptr;
	int32 indexBytesPerRow = 0;
	const uint32* colors = nullptr;
};
typedef void (*CaptureFunc)(const WindowContent& content, void* cookie);

/* Has the window's own thread run the update its views asked for (their Draw
   runs there, as it does live), then, still on that thread and with the
   window locked, hands its content to `take` (which may be NULL: the update
   only). The request is queued behind what the window was sent before, so an
   update asked for by then is in the content. Returns once `take` has
   returned: B_OK, or B_BAD_VALUE when the window is gone or quits first, or
   B_NO_MORE_THREADS for a window whose thread could not be started. */
status_t CaptureWindow(const BMessenger& window, CaptureFunc take, void* cookie);

/* Returns once the window's own thread has run the last update asked for
   before the call (its views' Draw runs there, as it does live), or found
   none to run, and has let the window's lock go. The same wait as
   CaptureWindow(window, NULL, NULL), without a message: for a host that
   takes no pixels. B_BAD_VALUE when the window is gone or quits first, or
   B_NO_MORE_THREADS for a window whose thread could not be started. */
status_t WaitForWindowUpdate(const BMessenger& window);

/* Whether the window shows what it draws on its display (the default). A
   host that only captures turns it off and saves the copy to the screen;
   turning it back on shows the last content. B_BAD_VALUE for a window that is
   gone. */
status_t SetWindowPresenting(const BMessenger& window, bool presenting);

/* Whether the window keeps the indices of content that is one 8-bit bitmap,
   for CaptureWindow to hand over: off by default, so that a window shown
   live copies nothing more a frame. Turned on, the window draws its views
   again at its next update, and the content has its indices from then on.
   B_BAD_VALUE for a window that is gone. */
status_t SetWindowIndicesKept(const BMessenger& window, bool kept);

/* Whether the window's views draw into its content (the default). A host
   that neither shows nor takes a window's pixels turns it off: the views'
   Draw still runs on the window's thread at every update, with everything
   it does besides drawing, but drawing into the window is skipped, and the
   content stays as it was (a capture takes that). Turning it back on has
   the window draw its views again whole at its next update. B_BAD_VALUE
   for a window that is gone. */
status_t SetWindowContentKept(const BMessenger& window, bool kept);

/* How long, in microseconds, a looper's thread and a host waiting for a
   capture keep looking for what they wait for before they sleep; 0 (the
   default) sleeps at once. A host that renders as fast as it can, on a
   machine whose cores are busy with its work anyway, turns it on so that each
   frame's meeting with the window's thread costs no sleep and wake; a live
   host leaves it at 0 and keeps its waits from costing CPU. */
void SetHandOffSpin(bigtime_t usecs);

} // namespace kit

#endif
