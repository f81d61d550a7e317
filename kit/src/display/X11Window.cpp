/* The X11 display's windows: each BWindow is a top-level X window, and presents through
   images of the display's visual.

   On a local server with MIT-SHM, a window has two images in shared memory and uses them in
   turn: a frame is written into the one the server is not reading, put with a request that
   asks for a completion event, and the present returns without waiting for the server. The
   event thread marks an image free when its completion comes back; only when a window
   presents faster than the server reads does a present wait, with one round trip. A frame
   equal to the one the window shows is not sent at all, unless the server lost the window's
   content meanwhile (an exposure). Without shared memory, each frame is copied to the server
   with XPutImage. */

#include <math.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include "display/X11Private.h"
#include "support/Utf8.h"

// Last, so that Xlib's macros cannot reach the kit's headers.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace kit {

namespace {

/* The title in Latin-1 for WM_NAME's STRING type; false when it holds a character beyond
   Latin-1 (or is not UTF-8), which is then stored as UTF8_STRING. */
bool ToLatin1(const std::string& utf8, std::string* latin1)
{
	latin1->clear();
	int32 offset = 0;
	uint32 codePoint;
	while (NextCodePoint(utf8.data(), (int32)utf8.size(), &offset, &codePoint)) {
		if (codePoint > 0xff)
			return false;
		latin1->push_back((char)codePoint);
	}
	// A zero byte ends the decoding early: what follows it is not Latin-1 text.
	return offset == (int32)utf8.size();
}

} // namespace

X11Window::X11Window(X11Display* display, int32 token, const WindowSetup& setup)
	: fDisplay(display), fToken(token), fFlags(setup.flags), fScale(display->Scale())
{
}

X11Window::~X11Window()
{
	fDisplay->DestroyWindow(this);
}

void X11Window::Show()
{
	fDisplay->Map(this, true);
}

void X11Window::Hide()
{
	fDisplay->Map(this, false);
}

void X11Window::SetTitle(const char* title)
{
	fDisplay->SetTitle(this, title);
}

void X11Window::SetFrame(BRect frame)
{
	fDisplay->SetFrame(this, frame);
}

void X11Window::Present(const uint8* bits, int32 bytesPerRow, int32 width, int32 height)
{
	fDisplay->Present(this, bits, bytesPerRow, width, height);
}

void X11Window::Sync()
{
	fDisplay->Sync();
}

bool X11Display::MakeWindow(X11Window* window, const WindowSetup& setup)
{
	Locker locker(this);
	if (!Usable())
		return false;
	PlaceWindow(window, setup.frame);

	XSetWindowAttributes attributes = {};
	// No background: the server leaves exposed areas alone until the window presents.
	attributes.background_pixmap = None;
	attributes.border_pixel = 0;
	attributes.colormap = fColormap;
	attributes.bit_gravity = NorthWestGravity;
	// The keymap comes right after each focus change, in order with the keys.
	attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask
		| ExposureMask | StructureNotifyMask | FocusChangeMask | KeymapStateMask;
	window->fWindow = XCreateWindow(fConnection, fRoot, window->fLeft, window->fTop,
		(unsigned)window->fWidth, (unsigned)window->fHeight, 0, fDepth, InputOutput, fVisual,
		CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask, &attributes);
	if (window->fWindow == 0)
		return false;
	if (fGC == 0) {
		// One for every window: all have the display's depth, and puts change nothing in
		// it. Made with the first, as a GC needs a drawable of its depth. Kept until the
		// connection closes, so that a connection lost leaves no GC behind.
		XGCValues values = {};
		values.graphics_exposures = False;
		fGC = XCreateGC(fConnection, window->fWindow, GCGraphicsExposures, &values);
	}

	XSetWMProtocols(fConnection, window->fWindow, &fDeleteWindow, 1);
	XClassHint classHint;
	classHint.res_name = (char*)"zedizazi";
	classHint.res_class = (char*)"Zedizazi";
	XSetClassHint(fConnection, window->fWindow, &classHint);
	XWMHints* wmHints = XAllocWMHints();
	if (wmHints != nullptr) {
		wmHints->flags = InputHint | StateHint;
		wmHints->input = True;
		wmHints->initial_state = NormalState;
		XSetWMHints(fConnection, window->fWindow, wmHints);
		XFree(wmHints);
	}
	SetSizeHints(window);
	StoreTitle(window, setup.title);
	fWindows[window->fWindow] = window;
	return true;
}

void X11Display::PlaceWindow(X11Window* window, BRect frame)
{
	int scale = window->fScale;
	window->fLeft = (int)floorf(frame.left) * scale;
	window->fTop = (int)floorf(frame.top) * scale;
	// X windows have at least one pixel a side.
	window->fWidth = (frame.IsValid() ? std::max<int>(frame.IntegerWidth() + 1, 1) : 1) * scale;
	window->fHeight = (frame.IsValid() ? std::max<int>(frame.IntegerHeight() + 1, 1) : 1) * scale;
}

void X11Display::SetSizeHints(X11Window* window)
{
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	// The position is the content area's own, not that of a frame around it.
	hints->flags = USPosition | USSize | PWinGravity;
	hints->x = window->fLeft;
	hints->y = window->fTop;
	hints->width = window->fWidth;
	hints->height = window->fHeight;
	hints->win_gravity = StaticGravity;
	uint32 flags = window->fFlags;
	bool fixed = (flags & (B_NOT_RESIZABLE | B_NOT_ZOOMABLE)) != 0;
	bool fixedWidth = fixed || (flags & B_NOT_H_RESIZABLE) != 0;
	bool fixedHeight = fixed || (flags & B_NOT_V_RESIZABLE) != 0;
	if (fixedWidth || fixedHeight) {
		hints->flags |= PMinSize | PMaxSize;
		hints->min_width = fixedWidth ? window->fWidth : 1;
		hints->max_width = fixedWidth ? window->fWidth : 32767;
		hints->min_height = fixedHeight ? window->fHeight : 1;
		hints->max_height = fixedHeight ? window->fHeight : 32767;
	}
	XSetWMNormalHints(fConnection, window->fWindow, hints);
	XFree(hints);
}

void X11Display::DestroyWindow(X11Window* window)
{
	Locker locker(this);
	if (window->fWindow == 0)
		return;
	fWindows.erase(window->fWindow);
	FreeImages(window);
	if (Usable()) {
		if (!window->fGone)
			XDestroyWindow(fConnection, window->fWindow);
		// Gone from the screen before the BWindow is.
		XSync(fConnection, False);
	}
	window->fWindow = 0;
}

void X11Display::Map(X11Window* window, bool shown)
{
	Locker locker(this);
	if (!Usable() || window->fWindow == 0 || window->fGone)
		return;
	if (shown)
		XMapRaised(fConnection, window->fWindow);
	else
		XWithdrawWindow(fConnection, window->fWindow, fScreen);
	XFlush(fConnection);
}

void X11Display::SetTitle(X11Window* window, const char* title)
{
	Locker locker(this);
	if (!Usable() || window->fWindow == 0 || window->fGone)
		return;
	StoreTitle(window, title);
	XFlush(fConnection);
}

void X11Display::StoreTitle(X11Window* window, const char* title)
{
	std::string utf8 = title != NULL ? title : "";
	XChangeProperty(fConnection, window->fWindow, fNetWmName, fUtf8String, 8, PropModeReplace,
		(const unsigned char*)utf8.data(), (int)utf8.size());
	std::string latin1;
	bool isLatin1 = ToLatin1(utf8, &latin1);
	const std::string& name = isLatin1 ? latin1 : utf8;
	XChangeProperty(fConnection, window->fWindow, XA_WM_NAME, isLatin1 ? XA_STRING : fUtf8String, 8,
		PropModeReplace, (const unsigned char*)name.data(), (int)name.size());
}

void X11Display::SetFrame(X11Window* window, BRect frame)
{
	Locker locker(this);
	if (!Usable() || window->fWindow == 0 || window->fGone)
		return;
	PlaceWindow(window, frame);
	// New limits first, or a window manager would keep a fixed window at its old size.
	SetSizeHints(window);
	XMoveResizeWindow(fConnection, window->fWindow, window->fLeft, window->fTop,
		(unsigned)window->fWidth, (unsigned)window->fHeight);
	XFlush(fConnection);
}

bool X11Display::MakeImages(X11Window* window, int32 width, int32 height)
{
	if (window->fImages[0].image != nullptr && window->fImageWidth == width
		&& window->fImageHeight == height) {
		return true;
	}
	FreeImages(window);
	window->fImageWidth = width;
	window->fImageHeight = height;
	if (fUseShm) {
		if (MakeSharedImage(&window->fImages[0], width, height)) {
			if (MakeSharedImage(&window->fImages[1], width, height)) {
				window->fFormat = FormatOf(window->fImages[0].image);
				return true;
			}
			FreeImage(&window->fImages[0]);
		}
		// The server cannot reach this process's memory: plain requests from now on.
		fUseShm = false;
	}
	if (MakePlainImage(&window->fImages[0], width, height)) {
		window->fFormat = FormatOf(window->fImages[0].image);
		return true;
	}
	window->fImageWidth = window->fImageHeight = 0;
	return false;
}

bool X11Display::MakeSharedImage(X11Image* shared, int32 width, int32 height)
{
	XShmSegmentInfo& segment = shared->segment;
	segment = {};
	XImage* image = XShmCreateImage(fConnection, fVisual, (unsigned)fDepth, ZPixmap, NULL, &segment,
		(unsigned)width, (unsigned)height);
	if (image == nullptr)
		return false;
	if (UsablePixels(image->bits_per_pixel)) {
		size_t size = (size_t)image->bytes_per_line * height;
		segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
		void* address = segment.shmid >= 0 ? shmat(segment.shmid, NULL, 0) : (void*)-1;
		if (address != (void*)-1) {
			segment.shmaddr = image->data = (char*)address;
			segment.readOnly = False;
			uint64 errors = ErrorCount();
			XShmAttach(fConnection, &segment);
			XSync(fConnection, False);
			// Gone once both sides detach, even if the process dies.
			shmctl(segment.shmid, IPC_RMID, NULL);
			if (ErrorCount() == errors && !fLost) {
				shared->image = image;
				shared->shared = true;
				shared->busy = false;
				return true;
			}
			shmdt(address);
		} else if (segment.shmid >= 0) {
			shmctl(segment.shmid, IPC_RMID, NULL);
		}
	}
	image->data = nullptr;
	XDestroyImage(image);
	segment = {};
	return false;
}

bool X11Display::MakePlainImage(X11Image* plain, int32 width, int32 height)
{
	XImage* image = XCreateImage(fConnection, fVisual, (unsigned)fDepth, ZPixmap, 0, NULL,
		(unsigned)width, (unsigned)height, 32, 0);
	if (image == nullptr)
		return false;
	if (!UsablePixels(image->bits_per_pixel)) {
		XDestroyImage(image);
		return false;
	}
	plain->pixels.assign((size_t)image->bytes_per_line * height, 0);
	image->data = plain->pixels.data();
	plain->image = image;
	plain->shared = false;
	plain->busy = false;
	return true;
}

void X11Display::FreeImages(X11Window* window)
{
	bool shared = window->fImages[0].shared || window->fImages[1].shared;
	if (shared && Usable()) {
		for (X11Image& image : window->fImages) {
			if (image.shared)
				XShmDetach(fConnection, &image.segment);
		}
		// The server lets go of the memory (and has read it) before it is unmapped.
		XSync(fConnection, False);
	}
	for (X11Image& image : window->fImages)
		FreeImage(&image);
	window->fImageWidth = window->fImageHeight = 0;
	window->fShown = -1;
}

void X11Display::FreeImage(X11Image* image)
{
	if (image->image == nullptr)
		return;
	if (image->shared)
		shmdt(image->segment.shmaddr);
	// The pixels are not Xlib's to free.
	image->image->data = nullptr;
	XDestroyImage(image->image);
	*image = X11Image();
}

void X11Display::Completed(X11Window* window, ShmSeg segment)
{
	for (X11Image& image : window->fImages) {
		if (image.shared && image.segment.shmseg == segment)
			image.busy = false;
	}
}

void X11Display::WaitUntilRead(X11Window* window, X11Image* image)
{
	// The server answers after it has handled every request before, each put and its
	// completion included; the completions are then in Xlib's queue.
	XSync(fConnection, False);
	XEvent event;
	Window target = window->fWindow;
	int type = fShmCompletion;
	auto isCompletion = [](XConnection*, XEvent* candidate, XPointer arguments) -> Bool {
		auto* wanted = reinterpret_cast<std::pair<int, Window>*>(arguments);
		return candidate->type == wanted->first && candidate->xany.window == wanted->second;
	};
	std::pair<int, Window> wanted(type, target);
	while (XCheckIfEvent(fConnection, &event, isCompletion, (XPointer)&wanted))
		Completed(window, reinterpret_cast<XShmCompletionEvent&>(event).shmseg);
	// A put that failed (the server refused it) sends no completion, yet it is over.
	image->busy = false;
}

bool X11Display::SamePixels(const uint8* bits, int32 bytesPerRow, const uint8* shown,
	int32 shownBytesPerRow, int32 width, int32 height, int32* changedRow)
{
	size_t rowBytes = (size_t)width * 4;
	auto sameRow = [&](int32 y) {
		return memcmp(
				   bits + (size_t)y * bytesPerRow, shown + (size_t)y * shownBytesPerRow, rowBytes)
			== 0;
	};
	// The row that differed last time first: a picture tends to change where it changed
	// before, and a new frame is then told from the old one by a single row.
	int32 hint = *changedRow;
	if (hint >= 0 && hint < height && !sameRow(hint))
		return false;
	for (int32 y = 0; y < height; y++) {
		if (y != hint && !sameRow(y)) {
			*changedRow = y;
			return false;
		}
	}
	return true;
}

void X11Display::Present(
	X11Window* window, const uint8* bits, int32 bytesPerRow, int32 width, int32 height)
{
	if (bits == NULL || width <= 0 || height <= 0)
		return;
	Posts posts;
	std::lock_guard<std::mutex> delivering(fDeliverMutex);
	{
		Locker locker(this);
		if (!Usable() || window->fWindow == 0 || window->fGone)
			return;
		// Sending a put reads what the server sent meanwhile (most often the completion of
		// the put before); a present that sends nothing reads the connection itself, so
		// that events do not wait for the event thread.
		ReadEvents(QueuedAlready, &posts);
		if (!PresentLocked(window, bits, bytesPerRow, width, height))
			ReadEvents(QueuedAfterReading, &posts);
		// Anything sending read is handled too, so that the event thread needs no waking.
		ReadEvents(QueuedAlready, &posts);
		bigtime_t now = system_time();
		bool watching = fLastPresent == 0 || now - fLastPresent >= kPresentsRead;
		fLastPresent = now;
		// The event thread polls the connection: told to leave it to the presents.
		if (watching)
			Wake();
	}
	for (auto& post : posts)
		post();
}

bool X11Display::PresentLocked(
	X11Window* window, const uint8* bits, int32 bytesPerRow, int32 width, int32 height)
{
	const int32 scale = window->fScale;
	if (!MakeImages(window, width * scale, height * scale))
		return false;
	const PixelFormat& format = window->fFormat;
	int shown = window->fShown;
	// The server still shows the last frame put: an equal one needs no request. The shown
	// image is only read here, which the server may do at the same time; a scaled window
	// keeps the frame as it was given, to compare with at its own size.
	if (shown >= 0 && scale == 1 && format.Native()
		&& SamePixels(bits, bytesPerRow, (const uint8*)window->fImages[shown].image->data,
			window->fImages[shown].image->bytes_per_line, width, height, &window->fChangedRow)) {
		return false;
	}
	if (shown >= 0 && scale > 1
		&& SamePixels(bits, bytesPerRow, window->fLastPut.data(), width * 4, width, height,
			&window->fChangedRow)) {
		return false;
	}
	int next = window->fImages[1].image != nullptr && shown == 0 ? 1 : 0;
	X11Image& target = window->fImages[next];
	if (target.busy) {
		// Its completion may have come since the last read.
		XEventsQueued(fConnection, QueuedAfterReading);
		TakeCompletions();
	}
	if (target.busy)
		WaitUntilRead(window, &target);
	uint8* data = (uint8*)target.image->data;
	int32 dataBytesPerRow = target.image->bytes_per_line;
	PackScaledRows(bits, bytesPerRow, width, height, format, scale, data, dataBytesPerRow);
	if (shown >= 0 && shown != next && scale == 1 && !format.Native()) {
		// Compared once converted: frames that differ only below the visual's precision look
		// the same.
		const uint8* last = (const uint8*)window->fImages[shown].image->data;
		size_t rowBytes = (size_t)width * (format.BitsPerPixel() / 8);
		bool same = true;
		for (int32 y = 0; y < height && same; y++) {
			same = memcmp(data + (size_t)y * dataBytesPerRow, last + (size_t)y * dataBytesPerRow,
					   rowBytes)
				== 0;
		}
		if (same)
			return false;
	}
	if (scale > 1) {
		window->fLastPut.resize((size_t)width * height * 4);
		for (int32 y = 0; y < height; y++) {
			memcpy(window->fLastPut.data() + (size_t)y * width * 4, bits + (size_t)y * bytesPerRow,
				(size_t)width * 4);
		}
	}
	unsigned putWidth = (unsigned)(width * scale);
	unsigned putHeight = (unsigned)(height * scale);
	if (target.shared) {
		XShmPutImage(
			fConnection, window->fWindow, fGC, target.image, 0, 0, 0, 0, putWidth, putHeight, True);
		target.busy = true;
	} else {
		XPutImage(fConnection, window->fWindow, fGC, target.image, 0, 0, 0, 0, putWidth, putHeight);
	}
	XFlush(fConnection);
	window->fShown = next;
	return true;
}

void X11Display::TakeCompletions()
{
	XEvent event;
	while (XCheckTypedEvent(fConnection, fShmCompletion, &event)) {
		auto found = fWindows.find(event.xany.window);
		if (found != fWindows.end())
			Completed(found->second, reinterpret_cast<XShmCompletionEvent&>(event).shmseg);
	}
}

void X11Display::Sync()
{
	Locker locker(this);
	if (Usable())
		XSync(fConnection, False);
}

} // namespace kit
