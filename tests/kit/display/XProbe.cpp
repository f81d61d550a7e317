/*
 * Drives and inspects an X server through one shared connection, separate from that of the windows
 * under test. Open must succeed before any other call that talks to the server, and Close ends the
 * connection. Some methods read the server's state into plain values, freeing what Xlib allocated;
 * the others send input, window or drawing requests. These end with XSync, because Xlib buffers
 * requests: on return the server has processed them, though the client owning the window may not
 * yet have reacted, so tests still wait for its response.
 */
#include "XProbe.h"

#include <string.h>

#include <thread>

#include "WaitFor.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

::Display* XProbe::sConnection = nullptr;
KeyCode XProbe::sSpareKey = 0;

bool XProbe::Open(const char* name, std::chrono::milliseconds bound)
{
	// A server that was just launched may refuse connections at first, so each attempt opens anew
	// until one succeeds or the bound passes.
	return WaitFor(
		[name] {
			sConnection = XOpenDisplay(name);
			return sConnection != nullptr;
		},
		bound);
}

void XProbe::Close()
{
	if (sConnection != nullptr)
		XCloseDisplay(sConnection);
	sConnection = nullptr;
}

::Display* XProbe::Connection()
{
	return sConnection;
}

std::vector<Window> XProbe::KitWindows()
{
	std::vector<Window> windows;
	Window root = 0;
	Window parent = 0;
	Window* children = nullptr;
	unsigned int count = 0;
	// Only direct children of the root are listed, in the server's stacking order from bottom to
	// top.
	if (!XQueryTree(
			sConnection, DefaultRootWindow(sConnection), &root, &parent, &children, &count)) {
		return windows;
	}
	for (unsigned int i = 0; i < count; i++) {
		XClassHint hint = {};
		// A window without a class hint is skipped. Xlib allocates both strings of a hint, so both
		// are freed whether or not the class matches.
		if (XGetClassHint(sConnection, children[i], &hint)) {
			if (hint.res_class != nullptr && strcmp(hint.res_class, "Zedizazi") == 0)
				windows.push_back(children[i]);
			XFree(hint.res_name);
			XFree(hint.res_class);
		}
	}
	if (children != nullptr)
		XFree(children);
	return windows;
}

Window XProbe::WaitForWindow(const std::string& title)
{
	Window found = 0;
	// The list is fetched again on every try, since the window may appear, or get its title,
	// between two tries.
	WaitFor([&] {
		for (Window window : KitWindows()) {
			if (Property(window, "_NET_WM_NAME") == title) {
				found = window;
				return true;
			}
		}
		return false;
	});
	return found;
}

bool XProbe::IsShown(Window window)
{
	XWindowAttributes attributes;
	return XGetWindowAttributes(sConnection, window, &attributes)
		&& attributes.map_state == IsViewable;
}

std::string XProbe::Property(Window window, const char* name, std::string* type)
{
	Atom actualType = 0;
	int format = 0;
	unsigned long count = 0;
	unsigned long after = 0;
	unsigned char* data = nullptr;
	std::string value;
	// The length counts 32-bit units, so up to 256 KiB are read. Success is also returned for a
	// property that does not exist; its type is then 0.
	if (XGetWindowProperty(sConnection, window, XInternAtom(sConnection, name, False), 0, 1 << 16,
			False, AnyPropertyType, &actualType, &format, &count, &after, &data)
			== Success
		&& data != nullptr) {
		// Only 8-bit items are bytes of text; for other formats the value stays empty while the
		// type is still reported.
		if (format == 8)
			value.assign((const char*)data, count);
		XFree(data);
	}
	if (type != nullptr) {
		char* typeName = actualType != 0 ? XGetAtomName(sConnection, actualType) : nullptr;
		*type = typeName != nullptr ? typeName : "";
		if (typeName != nullptr)
			XFree(typeName);
	}
	return value;
}

std::string XProbe::WmName(Window window)
{
	std::string type;
	std::string value = Property(window, "WM_NAME", &type);
	// An unexpected type becomes part of the result, so that a failed comparison of names shows
	// it.
	if (type != "STRING")
		return type == "UTF8_STRING" ? value : "(WM_NAME of type " + type + ")";
	std::string utf8;
	// Latin-1 codes equal the Unicode code points, so those from 0x80 up take two bytes in UTF-8:
	// 0xe9 becomes 0xc3 0xa9.
	for (unsigned char c : value) {
		if (c < 0x80) {
			utf8.push_back((char)c);
		} else {
			utf8.push_back((char)(0xc0 | (c >> 6)));
			utf8.push_back((char)(0x80 | (c & 0x3f)));
		}
	}
	return utf8;
}

BRect XProbe::ContentArea(Window window)
{
	Window root = 0;
	int x = 0;
	int y = 0;
	unsigned int width = 0;
	unsigned int height = 0;
	unsigned int border = 0;
	unsigned int depth = 0;
	if (!XGetGeometry(sConnection, window, &root, &x, &y, &width, &height, &border, &depth))
		return BRect();
	Window child = 0;
	// XGetGeometry gives a position relative to the parent, which may be a window manager's frame.
	// Translating the window's own origin gives root coordinates in either case.
	XTranslateCoordinates(sConnection, window, root, 0, 0, &x, &y, &child);
	// A BRect includes its right and bottom edges: 250 pixels from x = 100 end at 349.
	return BRect(x, y, x + (float)width - 1, y + (float)height - 1);
}

XSizeHints XProbe::NormalHints(Window window)
{
	XSizeHints hints = {};
	long supplied = 0;
	if (!XGetWMNormalHints(sConnection, window, &hints, &supplied))
		hints.flags = 0;
	return hints;
}

void XProbe::Focus(Window window)
{
	XSetInputFocus(sConnection, window, RevertToPointerRoot, CurrentTime);
	XSync(sConnection, False);
}

KeyCode XProbe::CodeOf(KeySym keysym)
{
	return XKeysymToKeycode(sConnection, keysym);
}

KeyCode XProbe::SpareKey(KeySym keysym)
{
	if (sSpareKey == 0) {
		int first = 0;
		int last = 0;
		XDisplayKeycodes(sConnection, &first, &last);
		int perCode = 0;
		KeySym* map = XGetKeyboardMapping(sConnection, (KeyCode)first, last - first + 1, &perCode);
		// From the top: the codes there belong to no key of a real keyboard.
		for (int c = last; c >= first && sSpareKey == 0; c--) {
			bool empty = true;
			// The map holds perCode keysyms for each code, starting at the first code; a code is
			// free only if all of its entries are NoSymbol.
			for (int i = 0; i < perCode; i++)
				empty = empty && map[(c - first) * perCode + i] == NoSymbol;
			if (empty)
				sSpareKey = (KeyCode)c;
		}
		XFree(map);
		if (sSpareKey == 0)
			return 0;
	}
	// The keysym fills both the plain and the shifted place, so Shift does not change what the key
	// gives.
	KeySym symbols[2] = {keysym, keysym};
	XChangeKeyboardMapping(sConnection, sSpareKey, 2, symbols, 1);
	XSync(sConnection, False);
	return sSpareKey;
}

void XProbe::Press(KeyCode code, bool down)
{
	XTestFakeKeyEvent(sConnection, code, down ? True : False, CurrentTime);
	XSync(sConnection, False);
}

void XProbe::Click(int x, int y, unsigned button)
{
	XTestFakeMotionEvent(sConnection, DefaultScreen(sConnection), x, y, CurrentTime);
	XTestFakeButtonEvent(sConnection, button, True, CurrentTime);
	XTestFakeButtonEvent(sConnection, button, False, CurrentTime);
	XSync(sConnection, False);
}

std::vector<uint8> XProbe::Pixels(Window window, int* width, int* height)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(sConnection, window, &attributes))
		return {};
	XImage* image = XGetImage(sConnection, window, 0, 0, (unsigned)attributes.width,
		(unsigned)attributes.height, AllPlanes, ZPixmap);
	if (image == nullptr)
		return {};
	*width = attributes.width;
	*height = attributes.height;
	std::vector<uint8> pixels((size_t)*width * *height * 4);
	for (int y = 0; y < *height; y++) {
		for (int x = 0; x < *width; x++) {
			unsigned long pixel = XGetPixel(image, x, y);
			uint8* out = &pixels[((size_t)y * *width + x) * 4];
			// The shifts fit masks of 0xff, 0xff00 and 0xff0000: pixel 0x123456 is stored as 0x56,
			// 0x34, 0x12, then 255.
			out[0] = (uint8)(pixel & image->blue_mask);
			out[1] = (uint8)((pixel & image->green_mask) >> 8);
			out[2] = (uint8)((pixel & image->red_mask) >> 16);
			out[3] = 255;
		}
	}
	XDestroyImage(image);
	return pixels;
}

void XProbe::KillClient(Window window)
{
	XKillClient(sConnection, window);
	XSync(sConnection, False);
}

void XProbe::SendDeleteWindow(Window window)
{
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(sConnection, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	// Xlib takes format 32 data as longs, whatever their size on the platform.
	event.xclient.data.l[0] = (long)XInternAtom(sConnection, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the server sends the event to the client that created the window.
	XSendEvent(sConnection, window, False, NoEventMask, &event);
	XSync(sConnection, False);
}

void XProbe::Move(Window window, int left, int top)
{
	XMoveWindow(sConnection, window, left, top);
	XSync(sConnection, False);
}

Window XProbe::Cover(BRect area, unsigned long pixel)
{
	XSetWindowAttributes attributes = {};
	attributes.background_pixel = pixel;
	// Override-redirect keeps a window manager from moving or framing the cover, so it lands
	// exactly on the area.
	attributes.override_redirect = True;
	Window window = XCreateWindow(sConnection, DefaultRootWindow(sConnection), (int)area.left,
		(int)area.top, (unsigned)area.IntegerWidth() + 1, (unsigned)area.IntegerHeight() + 1, 0,
		CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
	XMapRaised(sConnection, window);
	XSync(sConnection, False);
	return window;
}

void XProbe::Destroy(Window window)
{
	XDestroyWindow(sConnection, window);
	XSync(sConnection, False);
}

void XProbe::Paint(Window window, BRect area, unsigned long pixel)
{
	GC gc = XCreateGC(sConnection, window, 0, NULL);
	XSetForeground(sConnection, gc, pixel);
	// The sizes add 1 because IntegerWidth is the distance between the edges: 10 to 59 gives 49
	// for 50 pixels.
	XFillRectangle(sConnection, window, gc, (int)area.left, (int)area.top,
		(unsigned)area.IntegerWidth() + 1, (unsigned)area.IntegerHeight() + 1);
	XFreeGC(sConnection, gc);
	XSync(sConnection, False);
}
