/* The X11 display: each BWindow is a top-level window of an X server.

   What it does:
   - one window per BWindow, hidden until Show: the title (_NET_WM_NAME and WM_NAME), the
     content area at its frame's position and size, fixed size hints for windows that may
     not be resized or zoomed, and the close box through WM_DELETE_WINDOW;
   - keys down and up, with the character, the raw character, the modifiers, the physical
     key code, the key states and the repeat count of held keys;
   - exposures and moves made by the window system, handed back to the window;
   - presenting through MIT-SHM on a local server that has it and XPutImage otherwise, to
     TrueColor visuals of any channel layout;
   - reading the root window as the screen.
   Not done: the pointer, resizes made by the window system, activation, and the cursor in
   screen reads.

   Threads: one event thread reads the connection. Every Xlib call in this file is made with
   the display's mutex held, so windows on different threads may present at once; messages
   to windows are posted after it is released. The display lives until the process exits;
   then its event thread is stopped and joined, and the connection is closed. */

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <OS.h>

#include "display/Display.h"
#include "display/WindowEvents.h"
#include "kernel/Threads.h"

// Last, so that Xlib's macros (None, Bool, Status...) cannot reach the kit's headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

namespace kit {

namespace {

typedef ::Display XConnection;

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

int ReportLostConnection(XConnection* connection)
{
	fprintf(stderr, "kit: lost the connection to X display '%s'\n", DisplayString(connection));
	return 0;
}

/* The physical key codes of the main keyboard, by Linux input code (an X server with evdev
   key codes sends that code plus 8). Keys not listed have code 0. */
const struct {
	uint8 input;
	uint8 key;
} kKeyCodes[] = {
	{1, 0x01},                                                        // Escape
	{59, 0x02}, {60, 0x03}, {61, 0x04}, {62, 0x05}, {63, 0x06},       // F1..F5
	{64, 0x07}, {65, 0x08}, {66, 0x09}, {67, 0x0a}, {68, 0x0b},       // F6..F10
	{87, 0x0c}, {88, 0x0d},                                           // F11, F12
	{41, 0x11},                                                       // `
	{2, 0x12}, {3, 0x13}, {4, 0x14}, {5, 0x15}, {6, 0x16},            // 1..5
	{7, 0x17}, {8, 0x18}, {9, 0x19}, {10, 0x1a}, {11, 0x1b},          // 6..0
	{12, 0x1c}, {13, 0x1d}, {14, 0x1e},                               // - = Backspace
	{110, 0x1f}, {102, 0x20}, {104, 0x21},                            // Insert Home PageUp
	{15, 0x26},                                                       // Tab
	{16, 0x27}, {17, 0x28}, {18, 0x29}, {19, 0x2a}, {20, 0x2b},       // Q W E R T
	{21, 0x2c}, {22, 0x2d}, {23, 0x2e}, {24, 0x2f}, {25, 0x30},       // Y U I O P
	{26, 0x31}, {27, 0x32}, {43, 0x33},                               // [ ] backslash
	{111, 0x34}, {107, 0x35}, {109, 0x36},                            // Delete End PageDown
	{58, 0x3b},                                                       // CapsLock
	{30, 0x3c}, {31, 0x3d}, {32, 0x3e}, {33, 0x3f}, {34, 0x40},       // A S D F G
	{35, 0x41}, {36, 0x42}, {37, 0x43}, {38, 0x44},                   // H J K L
	{39, 0x45}, {40, 0x46}, {28, 0x47},                               // ; ' Enter
	{42, 0x4b},                                                       // LeftShift
	{44, 0x4c}, {45, 0x4d}, {46, 0x4e}, {47, 0x4f}, {48, 0x50},       // Z X C V B
	{49, 0x51}, {50, 0x52},                                           // N M
	{51, 0x53}, {52, 0x54}, {53, 0x55},                               // , . /
	{54, 0x56}, {103, 0x57},                                          // RightShift Up
	{29, 0x5c}, {56, 0x5d}, {57, 0x5e}, {100, 0x5f}, {97, 0x60},      // Ctrl Alt Space Alt Ctrl
	{105, 0x61}, {108, 0x62}, {106, 0x63},                            // Left Down Right
};

// The offset of evdev X key codes from Linux input codes.
const uint32 kEvdevOffset = 8;

// Physical key codes of the modifier keys that have a left and a right side.
const int32 kLeftShiftKey = 0x4b;
const int32 kRightShiftKey = 0x56;
const int32 kLeftControlKey = 0x5c;
const int32 kRightControlKey = 0x60;
const int32 kLeftAltKey = 0x5d;
const int32 kRightAltKey = 0x5f;

int32 PhysicalKey(uint32 xKeyCode)
{
	if (xKeyCode < kEvdevOffset)
		return 0;
	uint32 input = xKeyCode - kEvdevOffset;
	for (const auto& entry : kKeyCodes) {
		if (entry.input == input)
			return entry.key;
	}
	return 0;
}

/* Keysyms older than Unicode that stand for characters beyond Latin-1 (Latin-2, -3, -4 and -9,
   Arabic, Cyrillic, Greek, Hebrew, Thai, the euro): count keysyms from keysym map to as many
   code points from unicode. Sorted by keysym. */
const struct {
	uint16 keysym;
	uint16 unicode;
	uint8 count;
} kLegacyKeysyms[] = {
	{0x01a1, 0x0104, 1}, {0x01a2, 0x02d8, 1}, {0x01a3, 0x0141, 1}, {0x01a5, 0x013d, 1},
	{0x01a6, 0x015a, 1}, {0x01a9, 0x0160, 1}, {0x01aa, 0x015e, 1}, {0x01ab, 0x0164, 1},
	{0x01ac, 0x0179, 1}, {0x01ae, 0x017d, 1}, {0x01af, 0x017b, 1}, {0x01b1, 0x0105, 1},
	{0x01b2, 0x02db, 1}, {0x01b3, 0x0142, 1}, {0x01b5, 0x013e, 1}, {0x01b6, 0x015b, 1},
	{0x01b7, 0x02c7, 1}, {0x01b9, 0x0161, 1}, {0x01ba, 0x015f, 1}, {0x01bb, 0x0165, 1},
	{0x01bc, 0x017a, 1}, {0x01bd, 0x02dd, 1}, {0x01be, 0x017e, 1}, {0x01bf, 0x017c, 1},
	{0x01c0, 0x0154, 1}, {0x01c3, 0x0102, 1}, {0x01c5, 0x0139, 1}, {0x01c6, 0x0106, 1},
	{0x01c8, 0x010c, 1}, {0x01ca, 0x0118, 1}, {0x01cc, 0x011a, 1}, {0x01cf, 0x010e, 1},
	{0x01d0, 0x0110, 1}, {0x01d1, 0x0143, 1}, {0x01d2, 0x0147, 1}, {0x01d5, 0x0150, 1},
	{0x01d8, 0x0158, 1}, {0x01d9, 0x016e, 1}, {0x01db, 0x0170, 1}, {0x01de, 0x0162, 1},
	{0x01e0, 0x0155, 1}, {0x01e3, 0x0103, 1}, {0x01e5, 0x013a, 1}, {0x01e6, 0x0107, 1},
	{0x01e8, 0x010d, 1}, {0x01ea, 0x0119, 1}, {0x01ec, 0x011b, 1}, {0x01ef, 0x010f, 1},
	{0x01f0, 0x0111, 1}, {0x01f1, 0x0144, 1}, {0x01f2, 0x0148, 1}, {0x01f5, 0x0151, 1},
	{0x01f8, 0x0159, 1}, {0x01f9, 0x016f, 1}, {0x01fb, 0x0171, 1}, {0x01fe, 0x0163, 1},
	{0x01ff, 0x02d9, 1}, {0x02a1, 0x0126, 1}, {0x02a6, 0x0124, 1}, {0x02a9, 0x0130, 1},
	{0x02ab, 0x011e, 1}, {0x02ac, 0x0134, 1}, {0x02b1, 0x0127, 1}, {0x02b6, 0x0125, 1},
	{0x02b9, 0x0131, 1}, {0x02bb, 0x011f, 1}, {0x02bc, 0x0135, 1}, {0x02c5, 0x010a, 1},
	{0x02c6, 0x0108, 1}, {0x02d5, 0x0120, 1}, {0x02d8, 0x011c, 1}, {0x02dd, 0x016c, 1},
	{0x02de, 0x015c, 1}, {0x02e5, 0x010b, 1}, {0x02e6, 0x0109, 1}, {0x02f5, 0x0121, 1},
	{0x02f8, 0x011d, 1}, {0x02fd, 0x016d, 1}, {0x02fe, 0x015d, 1}, {0x03a2, 0x0138, 1},
	{0x03a3, 0x0156, 1}, {0x03a5, 0x0128, 1}, {0x03a6, 0x013b, 1}, {0x03aa, 0x0112, 1},
	{0x03ab, 0x0122, 1}, {0x03ac, 0x0166, 1}, {0x03b3, 0x0157, 1}, {0x03b5, 0x0129, 1},
	{0x03b6, 0x013c, 1}, {0x03ba, 0x0113, 1}, {0x03bb, 0x0123, 1}, {0x03bc, 0x0167, 1},
	{0x03bd, 0x014a, 1}, {0x03bf, 0x014b, 1}, {0x03c0, 0x0100, 1}, {0x03c7, 0x012e, 1},
	{0x03cc, 0x0116, 1}, {0x03cf, 0x012a, 1}, {0x03d1, 0x0145, 1}, {0x03d2, 0x014c, 1},
	{0x03d3, 0x0136, 1}, {0x03d9, 0x0172, 1}, {0x03dd, 0x0168, 1}, {0x03de, 0x016a, 1},
	{0x03e0, 0x0101, 1}, {0x03e7, 0x012f, 1}, {0x03ec, 0x0117, 1}, {0x03ef, 0x012b, 1},
	{0x03f1, 0x0146, 1}, {0x03f2, 0x014d, 1}, {0x03f3, 0x0137, 1}, {0x03f9, 0x0173, 1},
	{0x03fd, 0x0169, 1}, {0x03fe, 0x016b, 1}, {0x05ac, 0x060c, 1}, {0x05bb, 0x061b, 1},
	{0x05bf, 0x061f, 1}, {0x05c1, 0x0621, 26}, {0x05e0, 0x0640, 19}, {0x06a1, 0x0452, 2},
	{0x06a3, 0x0451, 1}, {0x06a4, 0x0454, 9}, {0x06ad, 0x0491, 1}, {0x06ae, 0x045e, 2},
	{0x06b0, 0x2116, 1}, {0x06b1, 0x0402, 2}, {0x06b3, 0x0401, 1}, {0x06b4, 0x0404, 9},
	{0x06bd, 0x0490, 1}, {0x06be, 0x040e, 2}, {0x06c0, 0x044e, 1}, {0x06c1, 0x0430, 2},
	{0x06c3, 0x0446, 1}, {0x06c4, 0x0434, 2}, {0x06c6, 0x0444, 1}, {0x06c7, 0x0433, 1},
	{0x06c8, 0x0445, 1}, {0x06c9, 0x0438, 8}, {0x06d1, 0x044f, 1}, {0x06d2, 0x0440, 4},
	{0x06d6, 0x0436, 1}, {0x06d7, 0x0432, 1}, {0x06d8, 0x044c, 1}, {0x06d9, 0x044b, 1},
	{0x06da, 0x0437, 1}, {0x06db, 0x0448, 1}, {0x06dc, 0x044d, 1}, {0x06dd, 0x0449, 1},
	{0x06de, 0x0447, 1}, {0x06df, 0x044a, 1}, {0x06e0, 0x042e, 1}, {0x06e1, 0x0410, 2},
	{0x06e3, 0x0426, 1}, {0x06e4, 0x0414, 2}, {0x06e6, 0x0424, 1}, {0x06e7, 0x0413, 1},
	{0x06e8, 0x0425, 1}, {0x06e9, 0x0418, 8}, {0x06f1, 0x042f, 1}, {0x06f2, 0x0420, 4},
	{0x06f6, 0x0416, 1}, {0x06f7, 0x0412, 1}, {0x06f8, 0x042c, 1}, {0x06f9, 0x042b, 1},
	{0x06fa, 0x0417, 1}, {0x06fb, 0x0428, 1}, {0x06fc, 0x042d, 1}, {0x06fd, 0x0429, 1},
	{0x06fe, 0x0427, 1}, {0x06ff, 0x042a, 1}, {0x07a1, 0x0386, 1}, {0x07a2, 0x0388, 3},
	{0x07a5, 0x03aa, 1}, {0x07a7, 0x038c, 1}, {0x07a8, 0x038e, 1}, {0x07a9, 0x03ab, 1},
	{0x07ab, 0x038f, 1}, {0x07ae, 0x0385, 1}, {0x07af, 0x2015, 1}, {0x07b1, 0x03ac, 4},
	{0x07b5, 0x03ca, 1}, {0x07b6, 0x0390, 1}, {0x07b7, 0x03cc, 2}, {0x07b9, 0x03cb, 1},
	{0x07ba, 0x03b0, 1}, {0x07bb, 0x03ce, 1}, {0x07c1, 0x0391, 17}, {0x07d2, 0x03a3, 1},
	{0x07d4, 0x03a4, 6}, {0x07e1, 0x03b1, 17}, {0x07f2, 0x03c3, 1}, {0x07f3, 0x03c2, 1},
	{0x07f4, 0x03c4, 6}, {0x0cdf, 0x2017, 1}, {0x0ce0, 0x05d0, 27}, {0x0da1, 0x0e01, 58},
	{0x0ddf, 0x0e3f, 15}, {0x0df0, 0x0e50, 10}, {0x13bc, 0x0152, 2}, {0x13be, 0x0178, 1},
	{0x20ac, 0x20ac, 1},
};

// Keysyms from here on carry a Unicode code point in their low bits.
const KeySym kUnicodeKeysyms = 0x01000000;

/* The platform's character for keys that stand for an action rather than a letter, and for
   the keypad; 0 for other keys. */
uint32 SpecialCharacter(KeySym keysym)
{
	if (keysym >= XK_F1 && keysym <= XK_F35)
		return B_FUNCTION_KEY;
	if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
		return '0' + (uint32)(keysym - XK_KP_0);
	switch (keysym) {
		case XK_BackSpace:
			return B_BACKSPACE;
		case XK_Tab:
		case XK_ISO_Left_Tab:
		case XK_KP_Tab:
			return B_TAB;
		case XK_Return:
		case XK_KP_Enter:
		case XK_Linefeed:
			return B_RETURN;
		case XK_Escape:
			return B_ESCAPE;
		case XK_Delete:
		case XK_KP_Delete:
			return B_DELETE;
		case XK_Home:
		case XK_KP_Home:
			return B_HOME;
		case XK_End:
		case XK_KP_End:
			return B_END;
		case XK_Page_Up:
		case XK_KP_Page_Up:
			return B_PAGE_UP;
		case XK_Page_Down:
		case XK_KP_Page_Down:
			return B_PAGE_DOWN;
		case XK_Insert:
		case XK_KP_Insert:
			return B_INSERT;
		case XK_Left:
		case XK_KP_Left:
			return B_LEFT_ARROW;
		case XK_Right:
		case XK_KP_Right:
			return B_RIGHT_ARROW;
		case XK_Up:
		case XK_KP_Up:
			return B_UP_ARROW;
		case XK_Down:
		case XK_KP_Down:
			return B_DOWN_ARROW;
		case XK_Print:
		case XK_Scroll_Lock:
		case XK_Pause:
			return B_FUNCTION_KEY;
		case XK_KP_Space:
			return ' ';
		case XK_KP_Equal:
			return '=';
		case XK_KP_Multiply:
			return '*';
		case XK_KP_Add:
			return '+';
		case XK_KP_Separator:
			return ',';
		case XK_KP_Subtract:
			return '-';
		case XK_KP_Decimal:
			return '.';
		case XK_KP_Divide:
			return '/';
		default:
			return 0;
	}
}

/* The Unicode code point a keysym stands for, or 0. */
uint32 KeysymCharacter(KeySym keysym)
{
	uint32 special = SpecialCharacter(keysym);
	if (special != 0)
		return special;
	if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
		return (uint32)keysym;
	if (keysym >= kUnicodeKeysyms + 0x20 && keysym <= kUnicodeKeysyms + 0x10ffff)
		return (uint32)(keysym - kUnicodeKeysyms);
	size_t low = 0;
	size_t high = sizeof(kLegacyKeysyms) / sizeof(kLegacyKeysyms[0]);
	while (low < high) {
		size_t middle = (low + high) / 2;
		const auto& entry = kLegacyKeysyms[middle];
		if (keysym < entry.keysym)
			high = middle;
		else if (keysym >= (KeySym)entry.keysym + entry.count)
			low = middle + 1;
		else
			return entry.unicode + (uint32)(keysym - entry.keysym);
	}
	return 0;
}

/* Writes the character as UTF-8 with a terminating zero; false for a code point that has no
   encoding. */
bool EncodeUtf8(uint32 c, char out[5])
{
	memset(out, 0, 5);
	if (c < 0x80) {
		out[0] = (char)c;
	} else if (c < 0x800) {
		out[0] = (char)(0xc0 | (c >> 6));
		out[1] = (char)(0x80 | (c & 0x3f));
	} else if (c < 0x10000) {
		if (c >= 0xd800 && c <= 0xdfff)
			return false;
		out[0] = (char)(0xe0 | (c >> 12));
		out[1] = (char)(0x80 | ((c >> 6) & 0x3f));
		out[2] = (char)(0x80 | (c & 0x3f));
	} else if (c <= 0x10ffff) {
		out[0] = (char)(0xf0 | (c >> 18));
		out[1] = (char)(0x80 | ((c >> 12) & 0x3f));
		out[2] = (char)(0x80 | ((c >> 6) & 0x3f));
		out[3] = (char)(0x80 | (c & 0x3f));
	} else {
		return false;
	}
	return true;
}

/* The title in Latin-1 for WM_NAME's STRING type; false when it holds a character beyond
   Latin-1 (or is not UTF-8), which is then stored as UTF8_STRING. */
bool ToLatin1(const std::string& utf8, std::string* latin1)
{
	latin1->clear();
	for (size_t i = 0; i < utf8.size(); i++) {
		uint8 byte = (uint8)utf8[i];
		if (byte < 0x80) {
			latin1->push_back((char)byte);
		} else if ((byte == 0xc2 || byte == 0xc3) && i + 1 < utf8.size()
			&& ((uint8)utf8[i + 1] & 0xc0) == 0x80) {
			latin1->push_back((char)(((byte & 0x03) << 6) | ((uint8)utf8[i + 1] & 0x3f)));
			i++;
		} else {
			return false;
		}
	}
	return true;
}

/* How an image of a TrueColor visual lays out its pixels. */
struct PixelFormat {
	int bitsPerPixel = 32;
	int byteOrder = LSBFirst;
	uint32 mask[3] = {};
	int shift[3] = {};
	uint32 maximum[3] = {};
	/* Laid out as B_RGB32 is: 32 bits, blue, green, red, unused in memory. */
	bool native = false;

	explicit PixelFormat(const XImage* image)
	{
		bitsPerPixel = image->bits_per_pixel;
		byteOrder = image->byte_order;
		mask[0] = (uint32)image->red_mask;
		mask[1] = (uint32)image->green_mask;
		mask[2] = (uint32)image->blue_mask;
		for (int i = 0; i < 3; i++) {
			shift[i] = mask[i] != 0 ? __builtin_ctz(mask[i]) : 0;
			maximum[i] = mask[i] >> shift[i];
		}
		native = bitsPerPixel == 32 && byteOrder == LSBFirst && mask[0] == 0xff0000
			&& mask[1] == 0xff00 && mask[2] == 0xff;
	}

	uint32 Pack(const uint8* bgr) const
	{
		uint32 pixel = 0;
		for (int i = 0; i < 3; i++) {
			uint32 value = ((uint32)bgr[2 - i] * maximum[i] + 127) / 255;
			pixel |= (value << shift[i]) & mask[i];
		}
		return pixel;
	}

	void Unpack(uint32 pixel, uint8* bgra) const
	{
		for (int i = 0; i < 3; i++) {
			uint32 value = (pixel & mask[i]) >> shift[i];
			uint32 top = maximum[i];
			bgra[2 - i] = top != 0 ? (uint8)((value * 255 + top / 2) / top) : 0;
		}
		bgra[3] = 255;
	}

	void Store(uint8* at, uint32 pixel) const
	{
		int bytes = bitsPerPixel / 8;
		for (int i = 0; i < bytes; i++) {
			int byte = byteOrder == LSBFirst ? i : bytes - 1 - i;
			at[i] = (uint8)(pixel >> (8 * byte));
		}
	}

	uint32 Load(const uint8* at) const
	{
		int bytes = bitsPerPixel / 8;
		uint32 pixel = 0;
		for (int i = 0; i < bytes; i++) {
			int byte = byteOrder == LSBFirst ? i : bytes - 1 - i;
			pixel |= (uint32)at[i] << (8 * byte);
		}
		return pixel;
	}
};

/* Copies B_RGB32 rows into the image, converting to its layout. */
void PackRows(const uint8* bits, int32 bytesPerRow, int32 width, int32 height, XImage* image)
{
	PixelFormat format(image);
	for (int32 y = 0; y < height; y++) {
		const uint8* source = bits + (size_t)y * bytesPerRow;
		uint8* dest = (uint8*)image->data + (size_t)y * image->bytes_per_line;
		if (format.native) {
			memcpy(dest, source, (size_t)width * 4);
			continue;
		}
		int step = format.bitsPerPixel / 8;
		for (int32 x = 0; x < width; x++)
			format.Store(dest + (size_t)x * step, format.Pack(source + (size_t)x * 4));
	}
}

/* Copies the image's rows out as B_RGB32, the unused byte set to 255. */
void UnpackRows(const XImage* image, int32 width, int32 height, uint8* out, int32 bytesPerRow)
{
	PixelFormat format(image);
	int step = format.bitsPerPixel / 8;
	for (int32 y = 0; y < height; y++) {
		const uint8* source = (const uint8*)image->data + (size_t)y * image->bytes_per_line;
		uint8* dest = out + (size_t)y * bytesPerRow;
		for (int32 x = 0; x < width; x++) {
			if (format.native) {
				memcpy(dest + x * 4, source + x * 4, 3);
				dest[x * 4 + 3] = 255;
			} else {
				format.Unpack(format.Load(source + (size_t)x * step), dest + (size_t)x * 4);
			}
		}
	}
}

/* Image formats this backend writes and reads: whole bytes per pixel. */
bool UsablePixels(int bitsPerPixel)
{
	return bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

class X11Display;

/* One BWindow's X window and the image it presents through. Its fields are touched with the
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
	Window fWindow = 0;
	GC fGC = 0;
	/* Where the content area was last seen, in root coordinates. */
	int fLeft = 0;
	int fTop = 0;
	int fWidth = 1;
	int fHeight = 1;
	XImage* fImage = nullptr;
	bool fShared = false;
	XShmSegmentInfo fSegment = {};
	std::vector<char> fPixels;
};

/* Messages for windows, posted once the display's mutex is released. */
typedef std::vector<std::function<void()>> Posts;

class X11Display : public Display {
public:
	static X11Display* Open();

	const char* Name() const override { return "x11"; }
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
	void Present(X11Window* window, const uint8* bits, int32 bytesPerRow, int32 width,
		int32 height);
	void Sync();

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
	void Handle(XEvent& event, Posts* posts);
	void HandleKey(XKeyEvent& event, X11Window* window, Posts* posts);
	bool IsReleaseOfRepeat(const XKeyEvent& event);
	int32 Modifiers(unsigned int state) const;
	bool KeyIsDown(int32 key) const { return (fStates[key / 8] & (0x80 >> (key % 8))) != 0; }
	void SetKeyState(int32 key, bool down);
	void ReadKeymap(const char keys[32]);
	void CheckPosition(X11Window* window, Posts* posts);
	void SetSizeHints(X11Window* window);
	void StoreTitle(X11Window* window, const char* title);
	bool MakeImage(X11Window* window, int32 width, int32 height);
	void FreeImage(X11Window* window);
	static void LostConnection(XConnection* connection, void* display);

	std::mutex fMutex;
	XConnection* fConnection = nullptr;
	std::atomic<bool> fLost{false};
	bool fStopping = false;
	int fScreen = 0;
	Window fRoot = 0;
	Visual* fVisual = nullptr;
	int fDepth = 0;
	Colormap fColormap = 0;
	bool fOwnColormap = false;
	bool fUseShm = false;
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
	uint8 fStates[16] = {};
	BRect fLastFrame;
};

X11Window::X11Window(X11Display* display, int32 token, const WindowSetup& setup)
	: fDisplay(display), fToken(token), fFlags(setup.flags)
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

X11Display* X11Display::Open()
{
	XInitThreads();
	const char* name = XDisplayName(NULL);
	errno = 0;
	XConnection* connection = XOpenDisplay(NULL);
	if (connection == nullptr) {
		int error = errno;
		const char* reason = name[0] == '\0' ? "DISPLAY is not set"
			: error != 0 ? strerror(error) : "the server refused the connection";
		fprintf(stderr, "kit: cannot open X display '%s': %s\n", name, reason);
		return nullptr;
	}

	// A TrueColor visual the pixels can be written to: the default one when it is, else
	// the deepest other one.
	XVisualInfo wanted = {};
	wanted.screen = DefaultScreen(connection);
	wanted.c_class = TrueColor;
	int count = 0;
	XVisualInfo* visuals = XGetVisualInfo(connection, VisualScreenMask | VisualClassMask,
		&wanted, &count);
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
		fprintf(stderr, "kit: cannot use X display '%s': it has no TrueColor visual\n",
			DisplayString(connection));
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

	XSetErrorHandler(RecordError);
	XSetIOErrorHandler(ReportLostConnection);
	XSetIOErrorExitHandler(connection, LostConnection, display);

	// Shared memory only helps, and only works, when client and server share a machine.
	const char* where = DisplayString(connection);
	bool local = where[0] == ':' || strncmp(where, "unix:", 5) == 0 || where[0] == '/';
	display->fUseShm = local && XShmQueryExtension(connection);

	Bool supported = False;
	XkbSetDetectableAutoRepeat(connection, True, &supported);
	display->fDetectableRepeat = supported;

	const char* atomNames[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME",
		"UTF8_STRING"};
	Atom atoms[4];
	XInternAtoms(connection, (char**)atomNames, 4, False, atoms);
	display->fProtocols = atoms[0];
	display->fDeleteWindow = atoms[1];
	display->fNetWmName = atoms[2];
	display->fUtf8String = atoms[3];
	display->fLastFrame = BRect(0, 0, DisplayWidth(connection, wanted.screen) - 1,
		DisplayHeight(connection, wanted.screen) - 1);

	if (pipe2(display->fWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
		fprintf(stderr, "kit: cannot use X display '%s': %s\n", where, strerror(errno));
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

void X11Display::LostConnection(XConnection*, void* display)
{
	// Xlib would end the process; the display stops using the connection instead. Xlib keeps
	// the connection locked for the thread that met the loss, so no other may call it again.
	static_cast<X11Display*>(display)->fLost = true;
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
		FreeImage(entry.second);
	// A connection lost midway is left as it is: Xlib cannot close it safely.
	if (fConnection != nullptr && !fLost) {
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
		{
			std::lock_guard<std::mutex> guard(fMutex);
			if (fStopping || !Usable())
				break;
			while (!fLost && XPending(fConnection) > 0) {
				XEvent event;
				XNextEvent(fConnection, &event);
				Handle(event, &posts);
			}
		}
		for (auto& post : posts)
			post();
		if (fLost)
			break;
		pollfd fds[2] = {{ConnectionNumber(fConnection), POLLIN, 0}, {fWakePipe[0], POLLIN, 0}};
		if (poll(fds, 2, -1) < 0 && errno != EINTR)
			break;
		if ((fds[1].revents & POLLIN) != 0) {
			char buffer[64];
			while (read(fWakePipe[0], buffer, sizeof(buffer)) > 0) {
			}
		}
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
	int32 token = window->fToken;
	switch (event.type) {
		case KeyPress:
		case KeyRelease:
			HandleKey(event.xkey, window, posts);
			break;
		case Expose:
			// The last of a series of exposures: the window presents all of it once.
			if (event.xexpose.count == 0)
				posts->push_back([token] { PostExpose(token); });
			break;
		case ConfigureNotify:
		case ReparentNotify:
		case MapNotify:
			CheckPosition(window, posts);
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
	posts->push_back([token, left, top] { PostMoved(token, (float)left, (float)top); });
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

void X11Display::SetKeyState(int32 key, bool down)
{
	if (key <= 0 || key >= 128)
		return;
	uint8 bit = (uint8)(0x80 >> (key % 8));
	if (down)
		fStates[key / 8] |= bit;
	else
		fStates[key / 8] &= (uint8)~bit;
}

void X11Display::ReadKeymap(const char keys[32])
{
	// The keys down when the window got the focus: others went down or up meanwhile.
	memset(fStates, 0, sizeof(fStates));
	// The first byte stands for key codes no key has.
	for (uint32 code = 8; code < 256; code++) {
		bool down = (keys[code / 8] & (1 << (code % 8))) != 0;
		if (!down)
			fRepeats[code] = 0;
		fDown[code] = down;
		SetKeyState(PhysicalKey(code), down);
	}
}

int32 X11Display::Modifiers(unsigned int state) const
{
	// The side comes from which key is down; the left one when neither is known.
	auto sided = [this](int32 any, int32 leftKey, int32 left, int32 rightKey, int32 right) {
		return any | (KeyIsDown(rightKey) && !KeyIsDown(leftKey) ? right : left);
	};
	int32 modifiers = 0;
	if ((state & ShiftMask) != 0) {
		modifiers |= sided(B_SHIFT_KEY, kLeftShiftKey, B_LEFT_SHIFT_KEY, kRightShiftKey,
			B_RIGHT_SHIFT_KEY);
	}
	if ((state & ControlMask) != 0) {
		modifiers |= sided(B_CONTROL_KEY, kLeftControlKey, B_LEFT_CONTROL_KEY,
			kRightControlKey, B_RIGHT_CONTROL_KEY);
	}
	if ((state & Mod1Mask) != 0) {
		modifiers |= sided(B_COMMAND_KEY, kLeftAltKey, B_LEFT_COMMAND_KEY, kRightAltKey,
			B_RIGHT_COMMAND_KEY);
	}
	if ((state & Mod4Mask) != 0)
		modifiers |= B_OPTION_KEY | B_LEFT_OPTION_KEY;
	if ((state & LockMask) != 0)
		modifiers |= B_CAPS_LOCK;
	if ((state & Mod2Mask) != 0)
		modifiers |= B_NUM_LOCK;
	return modifiers;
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
	SetKeyState(key, down);

	char text[32] = {};
	KeySym keysym = NoSymbol;
	int length = XLookupString(&event, text, sizeof(text), &keysym, NULL);
	uint32 character = KeysymCharacter(keysym);
	// With Control, letters become control characters.
	uint8 first = (uint8)text[0];
	if (SpecialCharacter(keysym) == 0 && (event.state & ControlMask) != 0 && length == 1
		&& (first < 0x20 || first == 0x7f)) {
		character = first;
	}
	char bytes[5];
	// Modifier keys, dead keys and keys without a character are not keys to a view.
	if (character == 0 || !EncodeUtf8(character, bytes))
		return;
	int32 rawChar = (int32)KeysymCharacter(XLookupKeysym(&event, 0));

	uint32 what = down ? B_KEY_DOWN : B_KEY_UP;
	int32 modifiers = Modifiers(event.state);
	bigtime_t when = real_time_clock_usecs();
	std::array<uint8, 16> states;
	memcpy(states.data(), fStates, sizeof(fStates));
	std::string utf8 = bytes;
	int32 token = window->fToken;
	posts->push_back([=] {
		PostKey(token, what, utf8.c_str(), key, modifiers, rawChar, when, states.data(), repeat);
	});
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

bool X11Display::MakeWindow(X11Window* window, const WindowSetup& setup)
{
	Locker locker(this);
	if (!Usable())
		return false;
	BRect frame = setup.frame;
	window->fLeft = (int)floorf(frame.left);
	window->fTop = (int)floorf(frame.top);
	// X windows have at least one pixel a side.
	window->fWidth = frame.IsValid() ? std::max<int>(frame.IntegerWidth() + 1, 1) : 1;
	window->fHeight = frame.IsValid() ? std::max<int>(frame.IntegerHeight() + 1, 1) : 1;

	XSetWindowAttributes attributes = {};
	// No background: the server leaves exposed areas alone until the window presents.
	attributes.background_pixmap = None;
	attributes.border_pixel = 0;
	attributes.colormap = fColormap;
	attributes.bit_gravity = NorthWestGravity;
	// The keymap comes right after each focus change, in order with the keys.
	attributes.event_mask = KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask
		| FocusChangeMask | KeymapStateMask;
	window->fWindow = XCreateWindow(fConnection, fRoot, window->fLeft, window->fTop,
		(unsigned)window->fWidth, (unsigned)window->fHeight, 0, fDepth, InputOutput, fVisual,
		CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWEventMask, &attributes);
	if (window->fWindow == 0)
		return false;
	XGCValues values = {};
	values.graphics_exposures = False;
	window->fGC = XCreateGC(fConnection, window->fWindow, GCGraphicsExposures, &values);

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
	FreeImage(window);
	if (Usable()) {
		XFreeGC(fConnection, window->fGC);
		XDestroyWindow(fConnection, window->fWindow);
		// Gone from the screen before the BWindow is.
		XSync(fConnection, False);
	}
	window->fWindow = 0;
}

void X11Display::Map(X11Window* window, bool shown)
{
	Locker locker(this);
	if (!Usable() || window->fWindow == 0)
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
	if (!Usable() || window->fWindow == 0)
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
	XChangeProperty(fConnection, window->fWindow, XA_WM_NAME, isLatin1 ? XA_STRING : fUtf8String,
		8, PropModeReplace, (const unsigned char*)name.data(), (int)name.size());
}

void X11Display::SetFrame(X11Window* window, BRect frame)
{
	Locker locker(this);
	if (!Usable() || window->fWindow == 0)
		return;
	window->fLeft = (int)floorf(frame.left);
	window->fTop = (int)floorf(frame.top);
	window->fWidth = frame.IsValid() ? std::max<int>(frame.IntegerWidth() + 1, 1) : 1;
	window->fHeight = frame.IsValid() ? std::max<int>(frame.IntegerHeight() + 1, 1) : 1;
	// New limits first, or a window manager would keep a fixed window at its old size.
	SetSizeHints(window);
	XMoveResizeWindow(fConnection, window->fWindow, window->fLeft, window->fTop,
		(unsigned)window->fWidth, (unsigned)window->fHeight);
	XFlush(fConnection);
}

bool X11Display::MakeImage(X11Window* window, int32 width, int32 height)
{
	if (window->fImage != nullptr && window->fImage->width == width
		&& window->fImage->height == height) {
		return true;
	}
	FreeImage(window);
	if (fUseShm) {
		XImage* image = XShmCreateImage(fConnection, fVisual, (unsigned)fDepth, ZPixmap, NULL,
			&window->fSegment, (unsigned)width, (unsigned)height);
		if (image != nullptr && UsablePixels(image->bits_per_pixel)) {
			size_t size = (size_t)image->bytes_per_line * height;
			window->fSegment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
			void* address = window->fSegment.shmid >= 0
				? shmat(window->fSegment.shmid, NULL, 0) : (void*)-1;
			if (address != (void*)-1) {
				window->fSegment.shmaddr = image->data = (char*)address;
				window->fSegment.readOnly = False;
				uint64 errors = sErrorCount;
				XShmAttach(fConnection, &window->fSegment);
				XSync(fConnection, False);
				// Gone once both sides detach, even if the process dies.
				shmctl(window->fSegment.shmid, IPC_RMID, NULL);
				if (sErrorCount == errors && !fLost) {
					window->fImage = image;
					window->fShared = true;
					return true;
				}
				shmdt(address);
			} else if (window->fSegment.shmid >= 0) {
				shmctl(window->fSegment.shmid, IPC_RMID, NULL);
			}
			// The server cannot reach this process's memory: plain requests from now on.
			fUseShm = false;
		}
		if (image != nullptr) {
			image->data = nullptr;
			XDestroyImage(image);
		}
	}
	XImage* image = XCreateImage(fConnection, fVisual, (unsigned)fDepth, ZPixmap, 0, NULL,
		(unsigned)width, (unsigned)height, 32, 0);
	if (image == nullptr)
		return false;
	if (!UsablePixels(image->bits_per_pixel)) {
		XDestroyImage(image);
		return false;
	}
	window->fPixels.assign((size_t)image->bytes_per_line * height, 0);
	image->data = window->fPixels.data();
	window->fImage = image;
	window->fShared = false;
	return true;
}

void X11Display::FreeImage(X11Window* window)
{
	XImage* image = window->fImage;
	if (image == nullptr)
		return;
	if (window->fShared) {
		if (Usable()) {
			XShmDetach(fConnection, &window->fSegment);
			// The server lets go of the memory before it is unmapped.
			XSync(fConnection, False);
		}
		shmdt(window->fSegment.shmaddr);
		window->fSegment = {};
	}
	// The pixels are not Xlib's to free.
	image->data = nullptr;
	XDestroyImage(image);
	window->fImage = nullptr;
	window->fShared = false;
	window->fPixels.clear();
}

void X11Display::Present(X11Window* window, const uint8* bits, int32 bytesPerRow, int32 width,
	int32 height)
{
	if (bits == NULL || width <= 0 || height <= 0)
		return;
	Locker locker(this);
	if (!Usable() || window->fWindow == 0 || !MakeImage(window, width, height))
		return;
	PackRows(bits, bytesPerRow, width, height, window->fImage);
	if (window->fShared) {
		XShmPutImage(fConnection, window->fWindow, window->fGC, window->fImage, 0, 0, 0, 0,
			(unsigned)width, (unsigned)height, False);
		// The shared pixels may be written again only once the server has read them.
		XSync(fConnection, False);
	} else {
		XPutImage(fConnection, window->fWindow, window->fGC, window->fImage, 0, 0, 0, 0,
			(unsigned)width, (unsigned)height);
		XFlush(fConnection);
	}
}

void X11Display::Sync()
{
	Locker locker(this);
	if (Usable())
		XSync(fConnection, False);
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
		image = XGetImage(fConnection, fRoot, left, top, (unsigned)width, (unsigned)height,
			AllPlanes, ZPixmap);
	}
	if (image == nullptr)
		return B_ERROR;
	status_t status = B_ERROR;
	if (UsablePixels(image->bits_per_pixel)) {
		UnpackRows(image, width, height, out, bytesPerRow);
		status = B_OK;
	}
	XDestroyImage(image);
	return status;
}

}

Display* CreateX11Display()
{
	return X11Display::Open();
}

}
