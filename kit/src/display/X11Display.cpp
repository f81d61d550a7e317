/* The X11 display: each BWindow is a top-level window of an X server.

   What it does:
   - one window per BWindow, hidden until Show: the title (_NET_WM_NAME and WM_NAME), the
	 content area at its frame's position and size, fixed size hints for windows that may
	 not be resized or zoomed, and the close box through WM_DELETE_WINDOW;
   - keys down and up, with the character, the raw character, the modifiers, the physical
	 key code, the key states and the repeat count of held keys;
   - exposures and moves made by the window system, handed back to the window;
   - presenting through MIT-SHM on a local server that has it (unless ZEDIZAZI_X11_SHM is
	 0) and XPutImage otherwise, to TrueColor visuals of any channel layout (X11Window.cpp);
   - reading the root window as the screen.
   - mouse buttons down and up, at the window's own coordinates (a scaled window's divided
	 back), with the buttons held, the modifiers and the clicks in a row;
   - windows shown at an integer scale: each pixel a block of the screen's, the scale asked
	 for or 2 where the server's Xft.dpi resource says the screen is dense;
   - a window destroyed by another client, and the connection lost, taken as the user
	 closing the window (the connection lost also as the host's notice, see KitHost.h).
   Not done: pointer motion and the wheel, resizes made by the window system, activation, and the
   cursor in screen reads.

   This file holds the connection, its event thread and the screen; X11Window.cpp the
   windows; X11Keys.cpp the key tables and X11PixelFormat.cpp the pixel conversions.
   Threads: see X11Private.h. The display lives until the process exits; then its event
   thread is stopped and joined, and the connection is closed. */

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include "display/WindowEvents.h"
#include "display/X11Private.h"
#include "display/X11Resources.h"
#include "kernel/Threads.h"
#include "support/Utf8.h"

// Last, so that Xlib's macros cannot reach the kit's headers.
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace kit {

namespace {

/* Protocol errors are recorded, never fatal: a request may name a window that was destroyed
   meanwhile. The handler is process-wide, as Xlib's are. */
std::atomic<uint64> sErrorCount{0};
std::atomic<int> sLastErrorCode{0};

int RecordError(XConnection*, XErrorEvent* event)
{
	sLastErrorCode = event->error_code;
	sErrorCount++;
	return 0;
}

/* Xlib's default handler prints two lines and ends the process; the loss is the host's to
   report (see X11Display::LostConnection for what follows). */
int IgnoreLostConnection(XConnection*)
{
	return 0;
}

/* Why no connection could be made, in a user's words: the server's own reason when it
   refused (told), else from the system's error. */
std::string OpenFailure(const char* name, int error, const std::string& told)
{
	if (name[0] == '\0')
		return "cannot open the X display: DISPLAY is not set";
	std::string reason;
	if (!told.empty())
		reason = told;
	else if (error == ENOENT || error == ECONNREFUSED)
		reason = "no X server answers there";
	else if (error != 0 && error != EAGAIN)
		reason = strerror(error);
	else
		reason = "the server refused the connection";
	return std::string("cannot open the X display '") + name + "': " + reason;
}

/* XOpenDisplay, with what the X libraries write to stderr meanwhile kept from the terminal:
   a server that refuses a client sends a reason ("Authorization required, ..."), which the
   libraries print as a raw line of their own. Kept in *told as one line when the connection
   fails, written to stderr as it was when it succeeds. Other threads' writes to stderr in
   that moment are kept with it. */
XConnection* OpenConnection(int* error, std::string* told)
{
	told->clear();
	int fds[2] = {-1, -1};
	int saved = -1;
	fflush(stderr);
	if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
		saved = dup(STDERR_FILENO);
		if (saved < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
			if (saved >= 0)
				close(saved);
			saved = -1;
		}
	}
	errno = 0;
	XConnection* connection = XOpenDisplay(NULL);
	*error = errno;
	if (saved >= 0) {
		dup2(saved, STDERR_FILENO);
		close(saved);
		char buffer[512];
		ssize_t got;
		while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
			told->append(buffer, (size_t)got);
	}
	if (fds[0] >= 0) {
		close(fds[0]);
		close(fds[1]);
	}
	if (connection != nullptr) {
		if (!told->empty())
			fputs(told->c_str(), stderr);
		told->clear();
		return connection;
	}
	// One line: the reason's lines joined, without the blanks around them.
	std::string line;
	size_t start = 0;
	while (start < told->size()) {
		size_t end = told->find('\n', start);
		if (end == std::string::npos)
			end = told->size();
		std::string part = told->substr(start, end - start);
		size_t first = part.find_first_not_of(" \t\r");
		size_t last = part.find_last_not_of(" \t\r");
		if (first != std::string::npos)
			line += (line.empty() ? "" : "; ") + part.substr(first, last - first + 1);
		start = end + 1;
	}
	*told = line;
	return nullptr;
}

} // namespace

uint64 X11Display::ErrorCount()
{
	return sErrorCount;
}

PixelFormat FormatOf(const XImage* image)
{
	return PixelFormat(image->bits_per_pixel, image->byte_order == LSBFirst,
		(uint32)image->red_mask, (uint32)image->green_mask, (uint32)image->blue_mask);
}

namespace {

/* Every display opened, for the exit handler. Never destroyed: windows may outlive static
   destructors. */
std::mutex sOpenMutex;
std::vector<X11Display*>* sOpen = nullptr;

void CloseAll()
{
	std::vector<X11Display*> displays;
	{
		std::lock_guard<std::mutex> guard(sOpenMutex);
		displays = *sOpen;
	}
	for (X11Display* display : displays)
		display->Close();
}

} // namespace

X11Display* X11Display::Open(std::string* error)
{
	XInitThreads();
	const char* name = XDisplayName(NULL);
	int failure = 0;
	std::string told;
	XConnection* connection = OpenConnection(&failure, &told);
	if (connection == nullptr) {
		*error = OpenFailure(name, failure, told);
		return nullptr;
	}

	// A TrueColor visual the pixels can be written to: the default one when it is, else
	// the deepest other one.
	XVisualInfo wanted = {};
	wanted.screen = DefaultScreen(connection);
	wanted.c_class = TrueColor;
	int count = 0;
	XVisualInfo* visuals =
		XGetVisualInfo(connection, VisualScreenMask | VisualClassMask, &wanted, &count);
	Visual* defaultVisual = DefaultVisual(connection, wanted.screen);
	XVisualInfo* chosen = nullptr;
	for (int i = 0; i < count; i++) {
		if (visuals[i].depth < 15 || visuals[i].depth > 24)
			continue;
		if (visuals[i].visual == defaultVisual) {
			chosen = &visuals[i];
			break;
		}
		if (chosen == nullptr || visuals[i].depth > chosen->depth)
			chosen = &visuals[i];
	}
	if (chosen == nullptr) {
		*error = std::string("cannot use the X display '") + DisplayString(connection)
			+ "': it has no TrueColor visual";
		if (visuals != nullptr)
			XFree(visuals);
		XCloseDisplay(connection);
		return nullptr;
	}

	X11Display* display = new X11Display;
	display->fConnection = connection;
	display->fScreen = wanted.screen;
	display->fRoot = RootWindow(connection, wanted.screen);
	display->fVisual = chosen->visual;
	display->fDepth = chosen->depth;
	display->fOwnColormap = chosen->visual != defaultVisual;
	display->fColormap = display->fOwnColormap
		? XCreateColormap(connection, display->fRoot, chosen->visual, AllocNone)
		: DefaultColormap(connection, wanted.screen);
	XFree(visuals);

	display->fName = DisplayString(connection);
	// Asked for, or as dense as the server says its screen is.
	display->fScale = RequestedScale();
	if (display->fScale <= 0)
		display->fScale = ScaleForResources(XResourceManagerString(connection));

	// A server that drops the connection makes the next write to its socket raise SIGPIPE,
	// which would end the process before the lost-connection handler could tell the host.
	// Ignored unless the host chose its own disposition, the write fails and the handler runs.
	struct sigaction pipeAction;
	if (sigaction(SIGPIPE, NULL, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL
		&& (pipeAction.sa_flags & SA_SIGINFO) == 0)
		signal(SIGPIPE, SIG_IGN);

	XSetErrorHandler(RecordError);
	XSetIOErrorHandler(IgnoreLostConnection);
	XSetIOErrorExitHandler(connection, LostConnection, display);

	// Shared memory only helps, and only works, when client and server share a machine.
	// ZEDIZAZI_X11_SHM=0 turns it off, for a server that claims it but cannot reach this
	// process's memory (a container), and to compare the two paths.
	const char* where = DisplayString(connection);
	bool local = where[0] == ':' || strncmp(where, "unix:", 5) == 0 || where[0] == '/';
	const char* shm = getenv("ZEDIZAZI_X11_SHM");
	bool allowed = shm == NULL || strcmp(shm, "0") != 0;
	display->fUseShm = allowed && local && XShmQueryExtension(connection);
	if (display->fUseShm)
		display->fShmCompletion = XShmGetEventBase(connection) + ShmCompletion;

	Bool supported = False;
	XkbSetDetectableAutoRepeat(connection, True, &supported);
	display->fDetectableRepeat = supported;

	const char* atomNames[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING"};
	Atom atoms[4];
	XInternAtoms(connection, (char**)atomNames, 4, False, atoms);
	display->fProtocols = atoms[0];
	display->fDeleteWindow = atoms[1];
	display->fNetWmName = atoms[2];
	display->fUtf8String = atoms[3];
	display->fLastFrame = BRect(0, 0, DisplayWidth(connection, wanted.screen) - 1,
		DisplayHeight(connection, wanted.screen) - 1);

	if (pipe2(display->fWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
		*error = std::string("cannot use the X display '") + where + "': " + strerror(errno);
		XCloseDisplay(connection);
		delete display;
		return nullptr;
	}
	{
		std::lock_guard<std::mutex> guard(sOpenMutex);
		if (sOpen == nullptr) {
			sOpen = new std::vector<X11Display*>;
			atexit(CloseAll);
		}
		sOpen->push_back(display);
	}
	display->fThread = SpawnThread("x11 events", [display] { display->EventLoop(); });
	return display;
}

void X11Display::LostConnection(XConnection*, void* cookie)
{
	// Xlib would end the process; the display stops using the connection instead. Xlib keeps
	// the connection locked for the thread that met the loss, so no other may call it again.
	// The event thread, told, closes the windows and tells the host (NoticeLoss).
	X11Display* display = static_cast<X11Display*>(cookie);
	display->fLost = true;
	display->Wake();
}

void X11Display::NoticeLoss()
{
	std::vector<int32> tokens;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fStopping)
			return;
		// One destroyed by another client was asked to close already.
		for (auto& entry : fWindows) {
			if (!entry.second->fGone)
				tokens.push_back(entry.second->fToken);
		}
	}
	// As if the user closed each window: their quit requests run the windows' own close
	// path, and the host hears of the loss after them.
	for (int32 token : tokens)
		PostCloseRequest(token);
	ReportDisplayLost("lost the connection to the X display '" + fName + "'");
}

void X11Display::Close()
{
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fStopping)
			return;
		fStopping = true;
	}
	Wake();
	WaitForThread(fThread);
	std::lock_guard<std::mutex> guard(fMutex);
	for (auto& entry : fWindows)
		FreeImages(entry.second);
	// A connection lost midway is left as it is: Xlib cannot close it safely.
	if (fConnection != nullptr && !fLost) {
		if (fGC != 0)
			XFreeGC(fConnection, fGC);
		if (fOwnColormap)
			XFreeColormap(fConnection, fColormap);
		XCloseDisplay(fConnection);
	}
	fConnection = nullptr;
	close(fWakePipe[0]);
	close(fWakePipe[1]);
	fWakePipe[0] = fWakePipe[1] = -1;
}

void X11Display::Wake()
{
	char byte = 1;
	// A full pipe wakes the thread as well: a write that fails loses nothing.
	ssize_t written = write(fWakePipe[1], &byte, 1);
	(void)written;
}

void X11Display::EventLoop()
{
	for (;;) {
		Posts posts;
		// How long the windows' presents read the connection for this thread; -1 when it
		// watches the connection itself.
		int handedOff = -1;
		{
			std::lock_guard<std::mutex> delivering(fDeliverMutex);
			{
				std::lock_guard<std::mutex> guard(fMutex);
				if (fStopping || !Usable())
					break;
				ReadEvents(QueuedAfterReading, &posts);
				bigtime_t since = system_time() - fLastPresent;
				if (fLastPresent != 0 && since < kPresentsRead)
					handedOff = (int)((kPresentsRead - since + 999) / 1000);
			}
			for (auto& post : posts)
				post();
		}
		if (fLost)
			break;
		pollfd fds[2] = {{fWakePipe[0], POLLIN, 0}, {ConnectionNumber(fConnection), POLLIN, 0}};
		if (poll(fds, handedOff < 0 ? 2 : 1, handedOff) < 0 && errno != EINTR)
			break;
		if ((fds[0].revents & POLLIN) != 0) {
			char buffer[64];
			while (read(fWakePipe[0], buffer, sizeof(buffer)) > 0) {
			}
		}
	}
	if (fLost)
		NoticeLoss();
}

void X11Display::ReadEvents(int mode, Posts* posts)
{
	while (!fLost && XEventsQueued(fConnection, mode) > 0) {
		XEvent event;
		XNextEvent(fConnection, &event);
		Handle(event, posts);
	}
}

void X11Display::Handle(XEvent& event, Posts* posts)
{
	if (event.type == MappingNotify) {
		XRefreshKeyboardMapping(&event.xmapping);
		return;
	}
	if (event.type == KeymapNotify) {
		// It names no window: it follows the focus change of one of ours.
		ReadKeymap(event.xkeymap.key_vector);
		return;
	}
	auto found = fWindows.find(event.xany.window);
	if (found == fWindows.end())
		return;
	X11Window* window = found->second;
	if (event.type == fShmCompletion) {
		// Nothing to post: the window finds its image free at its next present.
		Completed(window, reinterpret_cast<XShmCompletionEvent&>(event).shmseg);
		return;
	}
	int32 token = window->fToken;
	switch (event.type) {
		case KeyPress:
		case KeyRelease:
			HandleKey(event.xkey, window, posts);
			break;
		case ButtonPress:
		case ButtonRelease:
			HandleButton(event.xbutton, window, posts);
			break;
		case Expose:
			// The server lost what the window showed: its next frame is put even when it
			// equals the last one.
			window->fShown = -1;
			// The last of a series of exposures: the window presents all of it once.
			if (event.xexpose.count == 0)
				posts->push_back([token] { PostExpose(token); });
			break;
		case ConfigureNotify:
		case ReparentNotify:
		case MapNotify:
			CheckPosition(window, posts);
			break;
		case DestroyNotify:
			// Destroyed by another client (ours are forgotten before they are destroyed): the
			// window is closed, as with the close box, and nothing is sent to it any more.
			if (event.xdestroywindow.window == window->fWindow) {
				window->fGone = true;
				posts->push_back([token] { PostCloseRequest(token); });
			}
			break;
		case ClientMessage:
			if (event.xclient.message_type == fProtocols && event.xclient.format == 32
				&& (Atom)event.xclient.data.l[0] == fDeleteWindow) {
				posts->push_back([token] { PostCloseRequest(token); });
			}
			break;
		default:
			break;
	}
}

void X11Display::CheckPosition(X11Window* window, Posts* posts)
{
	// Asked of the server, which knows where the content is whatever frames a window
	// manager has put around it.
	int left = 0;
	int top = 0;
	Window child = 0;
	if (!XTranslateCoordinates(fConnection, window->fWindow, fRoot, 0, 0, &left, &top, &child))
		return;
	if (left == window->fLeft && top == window->fTop)
		return;
	window->fLeft = left;
	window->fTop = top;
	int32 token = window->fToken;
	// In the window's own pixels: a scaled window moves by whole pixels of its own.
	float x = floorf((float)left / window->fScale);
	float y = floorf((float)top / window->fScale);
	posts->push_back([token, x, y] { PostMoved(token, x, y); });
}

bool X11Display::IsReleaseOfRepeat(const XKeyEvent& event)
{
	// Without detectable repeat, a held key sends a release and a press of the same time.
	if (XEventsQueued(fConnection, QueuedAfterReading) == 0)
		return false;
	XEvent next;
	XPeekEvent(fConnection, &next);
	return next.type == KeyPress && next.xkey.window == event.window
		&& next.xkey.keycode == event.keycode && next.xkey.time == event.time;
}

void X11Display::ReadKeymap(const char keys[32])
{
	// The keys down when the window got the focus: others went down or up meanwhile.
	fStates = KeyStates();
	// The first byte stands for key codes no key has.
	for (uint32 code = 8; code < 256; code++) {
		bool down = (keys[code / 8] & (1 << (code % 8))) != 0;
		if (!down)
			fRepeats[code] = 0;
		fDown[code] = down;
		fStates.Set(PhysicalKey(code), down);
	}
}

void X11Display::HandleKey(XKeyEvent& event, X11Window* window, Posts* posts)
{
	bool down = event.type == KeyPress;
	uint32 code = event.keycode & 0xff;
	int32 repeat = 0;
	if (down) {
		if (fDown[code])
			repeat = ++fRepeats[code];
		fDown[code] = true;
	} else {
		if (!fDetectableRepeat && IsReleaseOfRepeat(event))
			return;
		fDown[code] = false;
		fRepeats[code] = 0;
	}
	int32 key = PhysicalKey(code);
	fStates.Set(key, down);

	char text[32] = {};
	KeySym keysym = NoSymbol;
	int textLength = XLookupString(&event, text, sizeof(text), &keysym, NULL);
	uint32 character = KeysymCharacter((uint32)keysym);
	// With Control, letters become control characters.
	uint8 first = (uint8)text[0];
	if (SpecialCharacter((uint32)keysym) == 0 && (event.state & ControlMask) != 0 && textLength == 1
		&& (first < 0x20 || first == 0x7f)) {
		character = first;
	}
	char bytes[kMaxUtf8Bytes];
	int32 length = character != 0 ? EncodeCodePoint(character, bytes) : 0;
	// Modifier keys, dead keys and keys without a character are not keys to a view.
	if (length == 0)
		return;
	int32 rawChar = (int32)KeysymCharacter((uint32)XLookupKeysym(&event, 0));

	uint32 what = down ? B_KEY_DOWN : B_KEY_UP;
	int32 modifiers = KeyModifiers(event.state, fStates);
	bigtime_t when = real_time_clock_usecs();
	std::array<uint8, 16> states;
	memcpy(states.data(), fStates.bits, sizeof(fStates.bits));
	std::string utf8(bytes, (size_t)length);
	int32 token = window->fToken;
	posts->push_back([=] {
		PostKey(token, what, utf8.c_str(), key, modifiers, rawChar, when, states.data(), repeat);
	});
}

void X11Display::HandleButton(XButtonEvent& event, X11Window* window, Posts* posts)
{
	// The three buttons; the wheel's presses and the others are no clicks.
	int32 bit = event.button == Button1 ? 1
		: event.button == Button2       ? 4
		: event.button == Button3       ? 2
										: 0;
	if (bit == 0)
		return;
	bool down = event.type == ButtonPress;
	if (down) {
		// Presses of one button in a row, each soon after the last, count up.
		bool again = fClickButton == bit && event.time - fClickTime <= kDoubleClickTime;
		fClicks = again ? fClicks + 1 : 1;
		fClickButton = bit;
		fClickTime = event.time;
		fButtons |= bit;
	} else {
		fButtons &= ~bit;
	}
	uint32 what = down ? B_MOUSE_DOWN : B_MOUSE_UP;
	// In the window's own pixels: a scaled window's screen pixels are divided back.
	float x = floorf((float)event.x / window->fScale);
	float y = floorf((float)event.y / window->fScale);
	int32 buttons = fButtons;
	int32 modifiers = KeyModifiers(event.state, fStates);
	int32 clicks = fClicks;
	bigtime_t when = real_time_clock_usecs();
	int32 token = window->fToken;
	posts->push_back([=] { PostMouse(token, what, x, y, buttons, modifiers, clicks, when); });
}

DisplayWindow* X11Display::CreateWindow(int32 windowToken, const WindowSetup& setup)
{
	X11Window* window = new X11Window(this, windowToken, setup);
	if (!MakeWindow(window, setup)) {
		delete window;
		return nullptr;
	}
	return window;
}

BRect X11Display::Frame()
{
	Locker locker(this);
	if (!Usable())
		return fLastFrame;
	Window root = 0;
	int x = 0;
	int y = 0;
	unsigned int width = 0;
	unsigned int height = 0;
	unsigned int border = 0;
	unsigned int depth = 0;
	if (XGetGeometry(fConnection, fRoot, &root, &x, &y, &width, &height, &border, &depth))
		fLastFrame = BRect(0, 0, (float)width - 1, (float)height - 1);
	return fLastFrame;
}

status_t X11Display::ReadScreen(BRect area, uint8* out, int32 bytesPerRow, bool drawCursor)
{
	// The server's image of the root window never holds the cursor.
	(void)drawCursor;
	if (out == NULL || !area.IsValid())
		return B_BAD_VALUE;
	int left = (int)floorf(area.left);
	int top = (int)floorf(area.top);
	int32 width = area.IntegerWidth() + 1;
	int32 height = area.IntegerHeight() + 1;
	XImage* image = nullptr;
	{
		Locker locker(this);
		if (!Usable())
			return B_ERROR;
		image = XGetImage(
			fConnection, fRoot, left, top, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
	}
	if (image == nullptr)
		return B_ERROR;
	status_t status = B_ERROR;
	if (UsablePixels(image->bits_per_pixel)) {
		UnpackRows((const uint8*)image->data, image->bytes_per_line, FormatOf(image), width, height,
			out, bytesPerRow);
		status = B_OK;
	}
	XDestroyImage(image);
	return status;
}

Display* CreateX11Display(std::string* error)
{
	return X11Display::Open(error);
}

} // namespace kit
