/* The X11 display's key tables: X key codes to the platform's physical key codes, keysyms to
   characters, and the modifier state to the platform's modifier bits. Pure functions, without
   a connection to a server. */

#include "display/X11Keys.h"

#include <InterfaceDefs.h>

// Only the constants: no Xlib types reach this file's interface.
#include <X11/X.h>
#include <X11/keysym.h>

namespace kit {

namespace {

/* The physical key codes of the main keyboard, by Linux input code (an X server with evdev
   key codes sends that code plus 8). Keys not listed have code 0. */
const struct {
	uint8 input;
	uint8 key;
} kKeyCodes[] = {
	{1, 0x01},                                                   // Escape
	{59, 0x02}, {60, 0x03}, {61, 0x04}, {62, 0x05}, {63, 0x06},  // F1..F5
	{64, 0x07}, {65, 0x08}, {66, 0x09}, {67, 0x0a}, {68, 0x0b},  // F6..F10
	{87, 0x0c}, {88, 0x0d},                                      // F11, F12
	{41, 0x11},                                                  // `
	{2, 0x12}, {3, 0x13}, {4, 0x14}, {5, 0x15}, {6, 0x16},       // 1..5
	{7, 0x17}, {8, 0x18}, {9, 0x19}, {10, 0x1a}, {11, 0x1b},     // 6..0
	{12, 0x1c}, {13, 0x1d}, {14, 0x1e},                          // - = Backspace
	{110, 0x1f}, {102, 0x20}, {104, 0x21},                       // Insert Home PageUp
	{15, 0x26},                                                  // Tab
	{16, 0x27}, {17, 0x28}, {18, 0x29}, {19, 0x2a}, {20, 0x2b},  // Q W E R T
	{21, 0x2c}, {22, 0x2d}, {23, 0x2e}, {24, 0x2f}, {25, 0x30},  // Y U I O P
	{26, 0x31}, {27, 0x32}, {43, 0x33},                          // [ ] backslash
	{111, 0x34}, {107, 0x35}, {109, 0x36},                       // Delete End PageDown
	{58, 0x3b},                                                  // CapsLock
	{30, 0x3c}, {31, 0x3d}, {32, 0x3e}, {33, 0x3f}, {34, 0x40},  // A S D F G
	{35, 0x41}, {36, 0x42}, {37, 0x43}, {38, 0x44},              // H J K L
	{39, 0x45}, {40, 0x46}, {28, 0x47},                          // ; ' Enter
	{42, 0x4b},                                                  // LeftShift
	{44, 0x4c}, {45, 0x4d}, {46, 0x4e}, {47, 0x4f}, {48, 0x50},  // Z X C V B
	{49, 0x51}, {50, 0x52},                                      // N M
	{51, 0x53}, {52, 0x54}, {53, 0x55},                          // , . /
	{54, 0x56}, {103, 0x57},                                     // RightShift Up
	{29, 0x5c}, {56, 0x5d}, {57, 0x5e}, {100, 0x5f}, {97, 0x60}, // Ctrl Alt Space Alt Ctrl
	{105, 0x61}, {108, 0x62}, {106, 0x63},                       // Left Down Right
};

// The offset of evdev X key codes from Linux input codes.
const uint32 kEvdevOffset = 8;

/* Keysyms older than Unicode that stand for characters beyond Latin-1 (Latin-2, -3, -4 and -9,
   Arabic, Cyrillic, Greek, Hebrew, Thai, the euro): count keysyms from keysym map to as many
   code points from unicode. Sorted by keysym. */
const struct {
	uint16 keysym;
	uint16 unicode;
	uint8 count;
} kLegacyKeysyms[] = {
	{0x01a1, 0x0104, 1},
	{0x01a2, 0x02d8, 1},
	{0x01a3, 0x0141, 1},
	{0x01a5, 0x013d, 1},
	{0x01a6, 0x015a, 1},
	{0x01a9, 0x0160, 1},
	{0x01aa, 0x015e, 1},
	{0x01ab, 0x0164, 1},
	{0x01ac, 0x0179, 1},
	{0x01ae, 0x017d, 1},
	{0x01af, 0x017b, 1},
	{0x01b1, 0x0105, 1},
	{0x01b2, 0x02db, 1},
	{0x01b3, 0x0142, 1},
	{0x01b5, 0x013e, 1},
	{0x01b6, 0x015b, 1},
	{0x01b7, 0x02c7, 1},
	{0x01b9, 0x0161, 1},
	{0x01ba, 0x015f, 1},
	{0x01bb, 0x0165, 1},
	{0x01bc, 0x017a, 1},
	{0x01bd, 0x02dd, 1},
	{0x01be, 0x017e, 1},
	{0x01bf, 0x017c, 1},
	{0x01c0, 0x0154, 1},
	{0x01c3, 0x0102, 1},
	{0x01c5, 0x0139, 1},
	{0x01c6, 0x0106, 1},
	{0x01c8, 0x010c, 1},
	{0x01ca, 0x0118, 1},
	{0x01cc, 0x011a, 1},
	{0x01cf, 0x010e, 1},
	{0x01d0, 0x0110, 1},
	{0x01d1, 0x0143, 1},
	{0x01d2, 0x0147, 1},
	{0x01d5, 0x0150, 1},
	{0x01d8, 0x0158, 1},
	{0x01d9, 0x016e, 1},
	{0x01db, 0x0170, 1},
	{0x01de, 0x0162, 1},
	{0x01e0, 0x0155, 1},
	{0x01e3, 0x0103, 1},
	{0x01e5, 0x013a, 1},
	{0x01e6, 0x0107, 1},
	{0x01e8, 0x010d, 1},
	{0x01ea, 0x0119, 1},
	{0x01ec, 0x011b, 1},
	{0x01ef, 0x010f, 1},
	{0x01f0, 0x0111, 1},
	{0x01f1, 0x0144, 1},
	{0x01f2, 0x0148, 1},
	{0x01f5, 0x0151, 1},
	{0x01f8, 0x0159, 1},
	{0x01f9, 0x016f, 1},
	{0x01fb, 0x0171, 1},
	{0x01fe, 0x0163, 1},
	{0x01ff, 0x02d9, 1},
	{0x02a1, 0x0126, 1},
	{0x02a6, 0x0124, 1},
	{0x02a9, 0x0130, 1},
	{0x02ab, 0x011e, 1},
	{0x02ac, 0x0134, 1},
	{0x02b1, 0x0127, 1},
	{0x02b6, 0x0125, 1},
	{0x02b9, 0x0131, 1},
	{0x02bb, 0x011f, 1},
	{0x02bc, 0x0135, 1},
	{0x02c5, 0x010a, 1},
	{0x02c6, 0x0108, 1},
	{0x02d5, 0x0120, 1},
	{0x02d8, 0x011c, 1},
	{0x02dd, 0x016c, 1},
	{0x02de, 0x015c, 1},
	{0x02e5, 0x010b, 1},
	{0x02e6, 0x0109, 1},
	{0x02f5, 0x0121, 1},
	{0x02f8, 0x011d, 1},
	{0x02fd, 0x016d, 1},
	{0x02fe, 0x015d, 1},
	{0x03a2, 0x0138, 1},
	{0x03a3, 0x0156, 1},
	{0x03a5, 0x0128, 1},
	{0x03a6, 0x013b, 1},
	{0x03aa, 0x0112, 1},
	{0x03ab, 0x0122, 1},
	{0x03ac, 0x0166, 1},
	{0x03b3, 0x0157, 1},
	{0x03b5, 0x0129, 1},
	{0x03b6, 0x013c, 1},
	{0x03ba, 0x0113, 1},
	{0x03bb, 0x0123, 1},
	{0x03bc, 0x0167, 1},
	{0x03bd, 0x014a, 1},
	{0x03bf, 0x014b, 1},
	{0x03c0, 0x0100, 1},
	{0x03c7, 0x012e, 1},
	{0x03cc, 0x0116, 1},
	{0x03cf, 0x012a, 1},
	{0x03d1, 0x0145, 1},
	{0x03d2, 0x014c, 1},
	{0x03d3, 0x0136, 1},
	{0x03d9, 0x0172, 1},
	{0x03dd, 0x0168, 1},
	{0x03de, 0x016a, 1},
	{0x03e0, 0x0101, 1},
	{0x03e7, 0x012f, 1},
	{0x03ec, 0x0117, 1},
	{0x03ef, 0x012b, 1},
	{0x03f1, 0x0146, 1},
	{0x03f2, 0x014d, 1},
	{0x03f3, 0x0137, 1},
	{0x03f9, 0x0173, 1},
	{0x03fd, 0x0169, 1},
	{0x03fe, 0x016b, 1},
	{0x05ac, 0x060c, 1},
	{0x05bb, 0x061b, 1},
	{0x05bf, 0x061f, 1},
	{0x05c1, 0x0621, 26},
	{0x05e0, 0x0640, 19},
	{0x06a1, 0x0452, 2},
	{0x06a3, 0x0451, 1},
	{0x06a4, 0x0454, 9},
	{0x06ad, 0x0491, 1},
	{0x06ae, 0x045e, 2},
	{0x06b0, 0x2116, 1},
	{0x06b1, 0x0402, 2},
	{0x06b3, 0x0401, 1},
	{0x06b4, 0x0404, 9},
	{0x06bd, 0x0490, 1},
	{0x06be, 0x040e, 2},
	{0x06c0, 0x044e, 1},
	{0x06c1, 0x0430, 2},
	{0x06c3, 0x0446, 1},
	{0x06c4, 0x0434, 2},
	{0x06c6, 0x0444, 1},
	{0x06c7, 0x0433, 1},
	{0x06c8, 0x0445, 1},
	{0x06c9, 0x0438, 8},
	{0x06d1, 0x044f, 1},
	{0x06d2, 0x0440, 4},
	{0x06d6, 0x0436, 1},
	{0x06d7, 0x0432, 1},
	{0x06d8, 0x044c, 1},
	{0x06d9, 0x044b, 1},
	{0x06da, 0x0437, 1},
	{0x06db, 0x0448, 1},
	{0x06dc, 0x044d, 1},
	{0x06dd, 0x0449, 1},
	{0x06de, 0x0447, 1},
	{0x06df, 0x044a, 1},
	{0x06e0, 0x042e, 1},
	{0x06e1, 0x0410, 2},
	{0x06e3, 0x0426, 1},
	{0x06e4, 0x0414, 2},
	{0x06e6, 0x0424, 1},
	{0x06e7, 0x0413, 1},
	{0x06e8, 0x0425, 1},
	{0x06e9, 0x0418, 8},
	{0x06f1, 0x042f, 1},
	{0x06f2, 0x0420, 4},
	{0x06f6, 0x0416, 1},
	{0x06f7, 0x0412, 1},
	{0x06f8, 0x042c, 1},
	{0x06f9, 0x042b, 1},
	{0x06fa, 0x0417, 1},
	{0x06fb, 0x0428, 1},
	{0x06fc, 0x042d, 1},
	{0x06fd, 0x0429, 1},
	{0x06fe, 0x0427, 1},
	{0x06ff, 0x042a, 1},
	{0x07a1, 0x0386, 1},
	{0x07a2, 0x0388, 3},
	{0x07a5, 0x03aa, 1},
	{0x07a7, 0x038c, 1},
	{0x07a8, 0x038e, 1},
	{0x07a9, 0x03ab, 1},
	{0x07ab, 0x038f, 1},
	{0x07ae, 0x0385, 1},
	{0x07af, 0x2015, 1},
	{0x07b1, 0x03ac, 4},
	{0x07b5, 0x03ca, 1},
	{0x07b6, 0x0390, 1},
	{0x07b7, 0x03cc, 2},
	{0x07b9, 0x03cb, 1},
	{0x07ba, 0x03b0, 1},
	{0x07bb, 0x03ce, 1},
	{0x07c1, 0x0391, 17},
	{0x07d2, 0x03a3, 1},
	{0x07d4, 0x03a4, 6},
	{0x07e1, 0x03b1, 17},
	{0x07f2, 0x03c3, 1},
	{0x07f3, 0x03c2, 1},
	{0x07f4, 0x03c4, 6},
	{0x0cdf, 0x2017, 1},
	{0x0ce0, 0x05d0, 27},
	{0x0da1, 0x0e01, 58},
	{0x0ddf, 0x0e3f, 15},
	{0x0df0, 0x0e50, 10},
	{0x13bc, 0x0152, 2},
	{0x13be, 0x0178, 1},
	{0x20ac, 0x20ac, 1},
};

// Keysyms from here on carry a Unicode code point in their low bits.
const uint32 kUnicodeKeysyms = 0x01000000;

}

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

/* The platform's character for keys that stand for an action rather than a letter, and for
   the keypad; 0 for other keys. */
uint32 SpecialCharacter(uint32 keysym)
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
uint32 KeysymCharacter(uint32 keysym)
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
		else if (keysym >= (uint32)entry.keysym + entry.count)
			low = middle + 1;
		else
			return entry.unicode + (uint32)(keysym - entry.keysym);
	}
	return 0;
}

bool KeyStates::IsDown(int32 key) const
{
	if (key <= 0 || key >= 128)
		return false;
	return (bits[key / 8] & (0x80 >> (key % 8))) != 0;
}

void KeyStates::Set(int32 key, bool down)
{
	if (key <= 0 || key >= 128)
		return;
	uint8 bit = (uint8)(0x80 >> (key % 8));
	if (down)
		bits[key / 8] |= bit;
	else
		bits[key / 8] &= (uint8)~bit;
}

int32 KeyModifiers(uint32 state, const KeyStates& keys)
{
	// The side comes from which key is down; the left one when neither is known.
	auto sided = [&keys](int32 any, int32 leftKey, int32 left, int32 rightKey, int32 right) {
		return any | (keys.IsDown(rightKey) && !keys.IsDown(leftKey) ? right : left);
	};
	int32 modifiers = 0;
	if ((state & ShiftMask) != 0) {
		modifiers |=
			sided(B_SHIFT_KEY, kLeftShiftKey, B_LEFT_SHIFT_KEY, kRightShiftKey, B_RIGHT_SHIFT_KEY);
	}
	if ((state & ControlMask) != 0) {
		modifiers |= sided(B_CONTROL_KEY, kLeftControlKey, B_LEFT_CONTROL_KEY, kRightControlKey,
			B_RIGHT_CONTROL_KEY);
	}
	if ((state & Mod1Mask) != 0) {
		modifiers |= sided(
			B_COMMAND_KEY, kLeftAltKey, B_LEFT_COMMAND_KEY, kRightAltKey, B_RIGHT_COMMAND_KEY);
	}
	if ((state & Mod4Mask) != 0)
		modifiers |= B_OPTION_KEY | B_LEFT_OPTION_KEY;
	if ((state & LockMask) != 0)
		modifiers |= B_CAPS_LOCK;
	if ((state & Mod2Mask) != 0)
		modifiers |= B_NUM_LOCK;
	return modifiers;
}

}
