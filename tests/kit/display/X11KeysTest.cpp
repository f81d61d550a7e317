// The X11 display's key tables, without a server: X key codes, keysyms and modifier states
// in, what the platform's key messages hold out.
#include <gtest/gtest.h>

#include <vector>

#include <InterfaceDefs.h>

#include "display/X11Keys.h"

// Only the keysym constants and the state masks.
#include <X11/X.h>
#include <X11/keysym.h>

namespace kit {
namespace {

// PhysicalKey turns an X key code into the platform's key number, and gives 0 where there is none.
// Escape is input code 1, so its X key code is 9. F10 and F11 are input codes 68 and 87, which is
// why their rows jump from 76 to 95.
TEST(X11KeysTest, PhysicalKeysOfEvdevKeyCodes)
{
	struct Case {
		const char* name;
		// Unsigned, so taking the offset of 8 from 7 or 0 would wrap to a huge number; the rows
		// below the offset cover that.
		uint32 xKeyCode;
		int32 key;
	};
	// An evdev server's key code is the Linux input code plus 8.
	const Case cases[] = {
		{"Escape", 9, 0x01},
		{"F1", 67, 0x02},
		{"F10", 76, 0x0b},
		{"F11 (not after F10)", 95, 0x0c},
		{"F12", 96, 0x0d},
		{"grave", 49, 0x11},
		{"1", 10, 0x12},
		{"0", 19, 0x1b},
		{"Backspace", 22, 0x1e},
		{"Tab", 23, 0x26},
		{"Q", 24, 0x27},
		{"backslash", 51, 0x33},
		{"Delete", 119, 0x34},
		{"A", 38, 0x3c},
		{"Enter", 36, 0x47},
		{"left Shift", 50, kLeftShiftKey},
		{"right Shift", 62, kRightShiftKey},
		{"left Control", 37, kLeftControlKey},
		{"right Control", 105, kRightControlKey},
		{"left Alt", 64, kLeftAltKey},
		{"right Alt", 108, kRightAltKey},
		{"Space", 65, 0x5e},
		{"Up", 111, 0x57},
		{"Left", 113, 0x61},
		{"Down", 116, 0x62},
		{"Right", 114, 0x63},
		{"below the evdev offset", 7, 0},
		{"zero", 0, 0},
		{"a key the main keyboard lacks (Mute)", 121, 0},
		{"beyond every key", 255, 0},
	};
	for (const Case& c : cases) {
		// All rows fail at the same line, so the trace tells which one it was.
		SCOPED_TRACE(c.name);
		EXPECT_EQ(PhysicalKey(c.xKeyCode), c.key);
	}
}

// KeysymCharacter gives a Unicode code point, or the platform's own code for keys such as the
// arrows. The rows pick the edges of the runs in which old keysyms map to consecutive characters:
// Thai starts at 0x0da1 for 0x0e01, so 57 further is 0x0e3a, and 58 further has no character.
TEST(X11KeysTest, CharactersOfKeysyms)
{
	struct Case {
		const char* name;
		// A keysym from 0x01000000 up carries its code point in the lower bits: 0x0101f3b5 is
		// 0x1f3b5. Greek skips a character, as U+03A2 is unassigned: 0x07d1 is 0x03a1 but 0x07d2
		// is 0x03a3.
		uint32 keysym;
		// 0 when the keysym stands for no character.
		uint32 character;
	};
	const Case cases[] = {
		{"ASCII letter", XK_a, 'a'},
		{"ASCII symbol", XK_asciitilde, '~'},
		{"space", XK_space, ' '},
		{"Latin-1", XK_eacute, 0xe9},
		{"last of Latin-1", XK_ydiaeresis, 0xff},
		{"Unicode keysym", 0x0100263a, 0x263a},
		{"Unicode keysym beyond the BMP", 0x0101f3b5, 0x1f3b5},
		{"Unicode control character", 0x01000010, 0},
		{"Latin-2, first of the table", XK_Aogonek, 0x0104},
		{"Cyrillic, inside a run", XK_Cyrillic_i, 0x0438},
		{"Cyrillic, end of a run", XK_Cyrillic_SHCHA, 0x0429},
		{"Greek, start of a run", XK_Greek_ALPHA, 0x0391},
		{"Greek, end of the run", XK_Greek_RHO, 0x03a1},
		{"Greek, gap in the alphabet", 0x07d1 + 1, 0x03a3},
		{"Hebrew", XK_hebrew_aleph, 0x05d0},
		{"Thai, end of a run", 0x0da1 + 57, 0x0e3a},
		{"just after a run", 0x0da1 + 58, 0},
		{"euro", XK_EuroSign, 0x20ac},
		{"Backspace", XK_BackSpace, B_BACKSPACE},
		{"Tab", XK_Tab, B_TAB},
		{"Shift-Tab", XK_ISO_Left_Tab, B_TAB},
		{"Return", XK_Return, B_RETURN},
		{"keypad Enter", XK_KP_Enter, B_RETURN},
		{"Escape", XK_Escape, B_ESCAPE},
		{"Delete", XK_Delete, B_DELETE},
		{"Home", XK_Home, B_HOME},
		{"keypad End", XK_KP_End, B_END},
		{"Page Up", XK_Page_Up, B_PAGE_UP},
		{"Page Down", XK_Page_Down, B_PAGE_DOWN},
		{"Insert", XK_Insert, B_INSERT},
		{"Left", XK_Left, B_LEFT_ARROW},
		{"Right", XK_Right, B_RIGHT_ARROW},
		{"keypad Up", XK_KP_Up, B_UP_ARROW},
		{"Down", XK_Down, B_DOWN_ARROW},
		{"F1", XK_F1, B_FUNCTION_KEY},
		{"F35", XK_F35, B_FUNCTION_KEY},
		{"Print", XK_Print, B_FUNCTION_KEY},
		{"keypad 0", XK_KP_0, '0'},
		{"keypad 9", XK_KP_9, '9'},
		{"keypad plus", XK_KP_Add, '+'},
		{"keypad decimal", XK_KP_Decimal, '.'},
		{"Shift: no character", XK_Shift_L, 0},
		{"dead key: no character", XK_dead_acute, 0},
		{"no symbol", 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(KeysymCharacter(c.keysym), c.character);
	}
	// Only the keys that stand for an action are special.
	EXPECT_EQ(SpecialCharacter(XK_Left), (uint32)B_LEFT_ARROW);
	// Both have a character in KeysymCharacter, yet must give 0 here, so that a caller can tell
	// them from action keys.
	EXPECT_EQ(SpecialCharacter(XK_a), 0u);
	EXPECT_EQ(SpecialCharacter(XK_eacute), 0u);
}

// Bits count from the top of each byte: key k is bit 0x80 >> (k % 8) of byte k / 8. That is the
// layout of the states field in key messages.
TEST(X11KeysTest, KeyStatesHoldOneBitPerKey)
{
	KeyStates states;
	states.Set(0x01, true);
	states.Set(kRightShiftKey, true);
	// The last valid key, 127: byte 15, lowest bit.
	states.Set(0x7f, true);
	EXPECT_EQ(states.bits[0], 0x40); // key 1: the second bit from the top of byte 0
	EXPECT_EQ(states.bits[kRightShiftKey / 8], 0x80 >> (kRightShiftKey % 8));
	EXPECT_EQ(states.bits[15], 0x01);
	EXPECT_TRUE(states.IsDown(kRightShiftKey));
	EXPECT_FALSE(states.IsDown(kLeftShiftKey));
	states.Set(kRightShiftKey, false);
	EXPECT_FALSE(states.IsDown(kRightShiftKey));
	// Outside the 128 keys: ignored, and never down.
	states.Set(0, true);
	// 128 would fall in byte 16, one past the end, and -1 would shift by a negative count, so both
	// must be turned away before the bits are touched.
	states.Set(128, true);
	states.Set(-1, true);
	EXPECT_FALSE(states.IsDown(0));
	EXPECT_FALSE(states.IsDown(128));
	// Key 0 would have set the top bit and made this 0xc0.
	EXPECT_EQ(states.bits[0], 0x40);
}

// KeyModifiers takes two inputs: the X state mask decides whether a modifier is on, and the keys
// held decide only its side. With no side known, or with both sides down, it reports the left one.
TEST(X11KeysTest, ModifiersOfStateMasksAndSides)
{
	struct Case {
		const char* name;
		uint32 state;
		// Physical keys held, which may disagree with the mask: a side key without its mask gives
		// no modifier.
		std::vector<int32> down;
		int32 modifiers;
	};
	const Case cases[] = {
		{"none", 0, {}, 0},
		{"Shift, no side known", ShiftMask, {}, B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
		{"left Shift", ShiftMask, {kLeftShiftKey}, B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
		{"right Shift", ShiftMask, {kRightShiftKey}, B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
		{"both Shifts", ShiftMask, {kLeftShiftKey, kRightShiftKey}, B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
		{"right Control", ControlMask, {kRightControlKey}, B_CONTROL_KEY | B_RIGHT_CONTROL_KEY},
		{"left Alt is the command key", Mod1Mask, {kLeftAltKey},
			B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
		{"right Alt", Mod1Mask, {kRightAltKey}, B_COMMAND_KEY | B_RIGHT_COMMAND_KEY},
		{"Super is the option key", Mod4Mask, {}, B_OPTION_KEY | B_LEFT_OPTION_KEY},
		{"Caps Lock", LockMask, {}, B_CAPS_LOCK},
		{"Num Lock", Mod2Mask, {}, B_NUM_LOCK},
		{"a side key down without its mask", 0, {kRightShiftKey}, 0},
		{"all at once", ShiftMask | ControlMask | Mod1Mask | LockMask | Mod2Mask,
			{kRightShiftKey, kLeftControlKey, kRightAltKey},
			B_SHIFT_KEY | B_RIGHT_SHIFT_KEY | B_CONTROL_KEY | B_LEFT_CONTROL_KEY | B_COMMAND_KEY
				| B_RIGHT_COMMAND_KEY | B_CAPS_LOCK | B_NUM_LOCK},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// New for each row, so that no key stays down from the row before.
		KeyStates states;
		for (int32 key : c.down)
			states.Set(key, true);
		EXPECT_EQ(KeyModifiers(c.state, states), c.modifiers);
	}
}

} // namespace
} // namespace kit
