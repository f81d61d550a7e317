#ifndef TESTS_KIT_DISPLAY_X_PROBE_H
#define TESTS_KIT_DISPLAY_X_PROBE_H

#include <chrono>
#include <string>
#include <vector>

#include <Rect.h>
#include <SupportDefs.h>

// Last, so that Xlib's macros cannot reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

/* The tests' own client of the X server: it looks at the kit's windows as the server has
   them, and acts as a user and as a window manager would. For the test's thread only. */
class XProbe {
public:
	/* Connects to the named display, trying until it answers or the bound passes. */
	static bool Open(const char* name, std::chrono::milliseconds bound);
	static void Close();
	static ::Display* Connection();

	/* The kit's top-level windows (those of its window class) now on the server. */
	static std::vector<Window> KitWindows();
	/* The kit's window whose _NET_WM_NAME is the title, waited for; 0 when none comes. */
	static Window WaitForWindow(const std::string& title);
	static bool IsShown(Window window);
	/* A property's bytes and type; empty when the window has none. */
	static std::string Property(Window window, const char* name, std::string* type = nullptr);
	/* WM_NAME as UTF-8, from the STRING (Latin-1) or UTF8_STRING it is stored as. */
	static std::string WmName(Window window);
	/* The window's content area in root coordinates, as the server has it. */
	static BRect ContentArea(Window window);
	static XSizeHints NormalHints(Window window);

	/* Gives the window the keyboard focus, as a window manager does. */
	static void Focus(Window window);
	/* The key code of the keysym in the server's keyboard map. */
	static KeyCode CodeOf(KeySym keysym);
	/* A key code of no key on a real keyboard, given the keysym now; the same code on every
	   call. 0 when the map has no room. */
	static KeyCode SpareKey(KeySym keysym);
	/* Presses or releases the key, through XTest. */
	static void Press(KeyCode code, bool down);
	/* Moves the pointer to the point of the root window and presses and releases the
	   button there, through XTest. */
	static void Click(int x, int y, unsigned button);
	/* The window's pixels as a 24-bit screen has them, B_RGB32 rows (blue, green, red, 255)
	   of its whole width; empty when they cannot be read. */
	static std::vector<uint8> Pixels(Window window, int* width, int* height);
	/* Has the server close the connection of the client that made the window. */
	static void KillClient(Window window);
	/* Sends the close request a window manager sends for the close box. */
	static void SendDeleteWindow(Window window);
	static void Move(Window window, int left, int top);
	/* A plain window of the test's own over the area, filled with the colour. */
	static Window Cover(BRect area, unsigned long pixel);
	static void Destroy(Window window);
	/* Fills the area (the window's coordinates) of another client's window with the colour,
	   as drawing of the test's own: the window is not told. */
	static void Paint(Window window, BRect area, unsigned long pixel);

private:
	static ::Display* sConnection;
	static KeyCode sSpareKey;
};

#endif
