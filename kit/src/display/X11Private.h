#ifndef KIT_DISPLAY_X11_PRIVATE_H
#define KIT_DISPLAY_X11_PRIVATE_H

/* The X11 display's classes, shared by its files (X11Display.cpp: the connection and its
   event thread; X11Window.cpp: the windows and how they present). Only those files include
   it: it brings in Xlib, whose macros (None, Bool, Status...) must not reach the rest of the
   kit.

   Threads: one event thread reads the connection, unless windows are presenting (see
   kPresentsRead). Every Xlib call is made with the display's
   mutex held, so windows on different threads may present at once; messages to windows are
   posted after it is released. */

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <OS.h>

#include "display/Display.h"
#include "display/X11Keys.h"
#include "display/X11PixelFormat.h"

// Last, so that Xlib's macros cannot reach the kit's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace kit {

typedef ::Display XConnection;

class X11Display;

/* One image a window presents through: in memory shared with the server (MIT-SHM), or the
   window's own that each put copies to the server. */
struct X11Image {
	XImage* image = nullptr;
	bool shared = false;
	XShmSegmentInfo segment = {};
	std::vector<char> pixels;
	/* A put of the shared pixels was sent and its completion has not come back: the server
	   may not have read them yet, so they are not written. */
	bool busy = false;
};

/* One BWindow's X window and the images it presents through. Its fields are touched with the
   display's mutex held. */
class X11Window : public DisplayWindow {
public:
	X11Window(X11Display* display, int32 token, const WindowSetup& setup);
	~X11Window() override;

	void Show() override;
	void Hide() override;
	void SetTitle(const char* title) override;
	void SetFrame(BRect frame) override;
	void Present(const uint8* bits, int32 bytesPerRow, int32 width, int32 height) override;
	void Sync() override;

	X11Display* fDisplay;
	int32 fToken;
	uint32 fFlags;
	/* The screen's pixels a side each of the window's takes: the X window, its position and
	   its images are this many times the BWindow's, and what the server reports is divided
	   back. */
	int32 fScale = 1;
	Window fWindow = 0;
	/* Another client destroyed the X window: nothing is sent to it any more. */
	bool fGone = false;
	/* Where the content area was last seen, in root coordinates (screen pixels). */
	int fLeft = 0;
	int fTop = 0;
	int fWidth = 1;
	int fHeight = 1;
	/* Shared images are used in turn, so that a frame is written while the server may still
	   read the one before; a plain image is only ever the first. */
	X11Image fImages[2];
	int32 fImageWidth = 0;
	int32 fImageHeight = 0;
	/* The image put last, or -1 when none holds what the window shows (none was put yet, or
	   the server lost the window's content since, as an exposure says). */
	int fShown = -1;
	/* The layout of the images' pixels. */
	PixelFormat fFormat{32, true, 0xff0000, 0xff00, 0xff};
	/* The row in which the last frame that differed from the one before did. */
	int32 fChangedRow = -1;
	/* A scaled window's last frame put, as the BWindow gave it (B_RGB32 rows of
	   fImageWidth / fScale pixels): what the next frame is compared with. */
	std::vector<uint8> fLastPut;
};

/* Messages for windows, posted once the display's mutex is released. */
typedef std::vector<std::function<void()>> Posts;

class X11Display : public Display {
public:
	/* The display of the server DISPLAY names; nullptr, with *error saying why in one line,
	   when there is none the kit can use. */
	static X11Display* Open(std::string* error);

	const char* Name() const override { return "x11"; }
	int32 Scale() const override { return fScale; }
	DisplayWindow* CreateWindow(int32 windowToken, const WindowSetup& setup) override;
	BRect Frame() override;
	status_t ReadScreen(BRect area, uint8* out, int32 bytesPerRow, bool drawCursor) override;

	/* Ends the event thread, joins it and closes the connection: at process exit. */
	void Close();

	/* The calls of X11Window, made with its BWindow locked. */
	bool MakeWindow(X11Window* window, const WindowSetup& setup);
	void DestroyWindow(X11Window* window);
	void Map(X11Window* window, bool shown);
	void SetTitle(X11Window* window, const char* title);
	void SetFrame(X11Window* window, BRect frame);
	void Present(
		X11Window* window, const uint8* bits, int32 bytesPerRow, int32 width, int32 height);
	void Sync();

	/* Protocol errors seen so far, by any connection of the process. */
	static uint64 ErrorCount();

private:
	/* Holds the mutex for the Xlib calls of a scope. A round trip may have queued events
	   while the event thread was not reading; it is woken to handle them. */
	class Locker {
	public:
		explicit Locker(X11Display* display) : fDisplay(display), fGuard(display->fMutex) {}
		~Locker()
		{
			if (fDisplay->Usable() && XQLength(fDisplay->fConnection) > 0)
				fDisplay->Wake();
		}

	private:
		X11Display* fDisplay;
		std::lock_guard<std::mutex> fGuard;
	};

	X11Display() {}

	bool Usable() const { return fConnection != nullptr && !fLost; }
	void Wake();
	void EventLoop();
	/* The connection was lost: the windows are closed and the host told. On the event
	   thread, with no lock held. */
	void NoticeLoss();
	void Handle(XEvent& event, Posts* posts);
	void HandleKey(XKeyEvent& event, X11Window* window, Posts* posts);
	void HandleButton(XButtonEvent& event, X11Window* window, Posts* posts);
	bool IsReleaseOfRepeat(const XKeyEvent& event);
	void ReadKeymap(const char keys[32]);
	void CheckPosition(X11Window* window, Posts* posts);
	/* Sets the window's screen position and size from a BWindow frame, at its scale. */
	void PlaceWindow(X11Window* window, BRect frame);
	void SetSizeHints(X11Window* window);
	void StoreTitle(X11Window* window, const char* title);

	/* The window's images for frames of width x height, made anew when the size changed. */
	bool MakeImages(X11Window* window, int32 width, int32 height);
	bool MakeSharedImage(X11Image* image, int32 width, int32 height);
	bool MakePlainImage(X11Image* image, int32 width, int32 height);
	void FreeImages(X11Window* window);
	void FreeImage(X11Image* image);
	/* A ShmCompletion: the server has read the shared image of window that segment names. */
	void Completed(X11Window* window, ShmSeg segment);
	/* Handles the events in Xlib's queue, after reading what the server sent when mode is
	   QueuedAfterReading; with QueuedAlready, without a system call. */
	void ReadEvents(int mode, Posts* posts);
	/* Present with the mutex held; false when it sent nothing (an unchanged frame, or no
	   image could be made). */
	bool PresentLocked(
		X11Window* window, const uint8* bits, int32 bytesPerRow, int32 width, int32 height);
	/* Handles the completions in Xlib's queue, of any window, leaving other events queued. */
	void TakeCompletions();
	/* Waits until the server has read the window's shared image: one round trip, which
	   brings every completion sent before it. */
	void WaitUntilRead(X11Window* window, X11Image* image);
	/* Whether the frame's B_RGB32 rows hold what the shown rows (B_RGB32 as well, width
	   pixels each) do; *changedRow is the row that differed last, looked at first and
	   updated. */
	static bool SamePixels(const uint8* bits, int32 bytesPerRow, const uint8* shown,
		int32 shownBytesPerRow, int32 width, int32 height, int32* changedRow);

	static void LostConnection(XConnection* connection, void* display);

	/* While windows present, each present reads the connection (it has to for the
	   completions), and the event thread leaves it to them: it is not woken for every
	   frame's completion. It watches the connection again once no window has presented for
	   this long, so that an event that comes when presents stop waits at most this long. */
	static constexpr bigtime_t kPresentsRead = 200000;

	std::mutex fMutex;
	/* Held by whoever reads events (the event thread, or a present) from the read until
	   what it read has been posted, so that windows get events in the order the server
	   sent them. Taken before fMutex. */
	std::mutex fDeliverMutex;
	XConnection* fConnection = nullptr;
	/* The server's name, as DISPLAY gave it. */
	std::string fName;
	/* The scale of the windows made on it. */
	int32 fScale = 1;
	/* When a window last presented (system_time), 0 before the first. */
	bigtime_t fLastPresent = 0;
	std::atomic<bool> fLost{false};
	bool fStopping = false;
	int fScreen = 0;
	Window fRoot = 0;
	Visual* fVisual = nullptr;
	int fDepth = 0;
	Colormap fColormap = 0;
	/* The graphics context every window puts its images with; 0 before the first window. */
	GC fGC = 0;
	bool fOwnColormap = false;
	bool fUseShm = false;
	/* The event type of MIT-SHM's completion events. */
	int fShmCompletion = -1;
	bool fDetectableRepeat = false;
	Atom fProtocols = 0;
	Atom fDeleteWindow = 0;
	Atom fNetWmName = 0;
	Atom fUtf8String = 0;
	int fWakePipe[2] = {-1, -1};
	thread_id fThread = -1;
	std::map<Window, X11Window*> fWindows;
	/* The keyboard as this display saw it: X key codes down, their repeat counts, and the
	   physical keys down as the "states" bitmap. */
	std::array<bool, 256> fDown = {};
	std::array<int32, 256> fRepeats = {};
	KeyStates fStates;
	/* The mouse buttons down (the platform's bits), and the presses in a row: of which
	   button, the last one's server time. */
	int32 fButtons = 0;
	int32 fClicks = 0;
	int32 fClickButton = 0;
	Time fClickTime = 0;
	/* How long after a press another of the same button still counts as a click in a row,
	   in milliseconds of the server's clock. */
	static constexpr Time kDoubleClickTime = 500;
	BRect fLastFrame;
};

/* The pixel layout of an image of the display's visual. */
PixelFormat FormatOf(const XImage* image);

} // namespace kit

#endif
