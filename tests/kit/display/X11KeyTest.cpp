/*
 * Presses keys on a shown probe window and checks the messages that its focus view records in the
 * shared Probe. A table of cases drives one parameterised test, which holds the key's down and up
 * against the same row; a second test holds a key until it repeats. In both the order is show,
 * focus, press, then wait for the recorded list to fill, since the view records on the window's
 * thread and not the test's.
 */
#include "X11Fixture.h"

#include <string.h>

#include <OS.h>

namespace {

const BRect kFrame(100, 100, 349, 199);

/* How a case's key is pressed: as it is on the keyboard, on a key code of no real key (which
   has no physical key code) given the keysym, or with the modifier down before the window
   has the focus. */
enum Pressed { kOnKeyboard, kOnSpareKey, kModifierFirst };

struct KeyCase {
	const char* name;
	KeySym keysym;
	KeySym modifier; // held around the key; NoSymbol for none
	Pressed pressed;
	// Compared as a C string and measured with strlen, so a key whose bytes include a zero cannot
	// be a row.
	const char* bytes;
	// The character without its modifiers: shift_a has bytes "A" but 'a' here, and control_c has
	// "\x03" but 'c'.
	int32 rawChar;
	int32 modifiers;
	int32 key;
	// Also 0 in super_s, though Super is held there: the states must then show no bit for it.
	int32 modifierKey; // the modifier's physical key code; 0 for none
};

// The modifiers field is compared whole, so each constant joins the bit of the modifier with the
// bit of its side.
const int32 kLeftShift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
const int32 kRightShift = B_SHIFT_KEY | B_RIGHT_SHIFT_KEY;
const int32 kLeftControl = B_CONTROL_KEY | B_LEFT_CONTROL_KEY;
const int32 kLeftCommand = B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
const int32 kLeftOption = B_OPTION_KEY | B_LEFT_OPTION_KEY;

// The modifiers of a row are expected in the down and in the up alike, which works because the
// test lets go of the modifier after the key.
const KeyCase kKeys[] = {
	{"a", XK_a, NoSymbol, kOnKeyboard, "a", 'a', 0, 0x3c, 0},
	{"shift_a", XK_a, XK_Shift_L, kOnKeyboard, "A", 'a', kLeftShift, 0x3c, 0x4b},
	{"shift_down_before_focus", XK_a, XK_Shift_L, kModifierFirst, "A", 'a', kLeftShift, 0x3c, 0x4b},
	{"right_shift_1", XK_1, XK_Shift_R, kOnKeyboard, "!", '1', kRightShift, 0x12, 0x56},
	{"control_c", XK_c, XK_Control_L, kOnKeyboard, "\x03", 'c', kLeftControl, 0x4e, 0x5c},
	{"alt_x", XK_x, XK_Alt_L, kOnKeyboard, "x", 'x', kLeftCommand, 0x4d, 0x5d},
	{"super_s", XK_s, XK_Super_L, kOnKeyboard, "s", 's', kLeftOption, 0x3d, 0},
	{"slash", XK_slash, NoSymbol, kOnKeyboard, "/", '/', 0, 0x55, 0},
	{"space", XK_space, NoSymbol, kOnKeyboard, " ", ' ', 0, 0x5e, 0},
	{"left", XK_Left, NoSymbol, kOnKeyboard, "\x1c", B_LEFT_ARROW, 0, 0x61, 0},
	{"right", XK_Right, NoSymbol, kOnKeyboard, "\x1d", B_RIGHT_ARROW, 0, 0x63, 0},
	{"up", XK_Up, NoSymbol, kOnKeyboard, "\x1e", B_UP_ARROW, 0, 0x57, 0},
	{"down", XK_Down, NoSymbol, kOnKeyboard, "\x1f", B_DOWN_ARROW, 0, 0x62, 0},
	{"escape", XK_Escape, NoSymbol, kOnKeyboard, "\x1b", B_ESCAPE, 0, 0x01, 0},
	{"return", XK_Return, NoSymbol, kOnKeyboard, "\n", B_RETURN, 0, 0x47, 0},
	{"backspace", XK_BackSpace, NoSymbol, kOnKeyboard, "\x08", B_BACKSPACE, 0, 0x1e, 0},
	{"tab", XK_Tab, NoSymbol, kOnKeyboard, "\t", B_TAB, 0, 0x26, 0},
	{"delete", XK_Delete, NoSymbol, kOnKeyboard, "\x7f", B_DELETE, 0, 0x34, 0},
	{"home", XK_Home, NoSymbol, kOnKeyboard, "\x01", B_HOME, 0, 0x20, 0},
	{"end", XK_End, NoSymbol, kOnKeyboard, "\x04", B_END, 0, 0x35, 0},
	{"page_up", XK_Page_Up, NoSymbol, kOnKeyboard, "\x0b", B_PAGE_UP, 0, 0x21, 0},
	{"page_down", XK_Page_Down, NoSymbol, kOnKeyboard, "\x0c", B_PAGE_DOWN, 0, 0x36, 0},
	{"insert", XK_Insert, NoSymbol, kOnKeyboard, "\x05", B_INSERT, 0, 0x1f, 0},
	{"f1", XK_F1, NoSymbol, kOnKeyboard, "\x10", B_FUNCTION_KEY, 0, 0x02, 0},
	{"f12", XK_F12, NoSymbol, kOnKeyboard, "\x10", B_FUNCTION_KEY, 0, 0x0d, 0},
	{"latin1_e_acute", XK_eacute, NoSymbol, kOnSpareKey, "\xc3\xa9", 0xe9, 0, 0, 0},
	{"cyrillic_ya", XK_Cyrillic_ya, NoSymbol, kOnSpareKey, "\xd1\x8f", 0x44f, 0, 0, 0},
	{"euro", XK_EuroSign, NoSymbol, kOnSpareKey, "\xe2\x82\xac", 0x20ac, 0, 0, 0},
	{"unicode_keysym", 0x100266b, NoSymbol, kOnSpareKey, "\xe2\x99\xab", 0x266b, 0, 0, 0},
};

/* Cases print as their names in test listings. */
void PrintTo(const KeyCase& c, std::ostream* os)
{
	*os << c.name;
}

// Builds the whole 16-byte bitmap from the keys given, so a bit set for any other key fails too.
// Key 0x3c is 60: byte 7, bit 4 from the top, thus 0x08. A 0 in the list is skipped, as it means
// no physical key.
void ExpectStates(const BMessage& message, std::initializer_list<int32> down)
{
	const void* data = NULL;
	ssize_t size = 0;
	ASSERT_EQ(message.FindData("states", B_UINT8_TYPE, &data, &size), B_OK);
	// Must stop here on another size, because the loop below reads 16 bytes from data.
	ASSERT_EQ(size, 16);
	uint8 expected[16] = {};
	for (int32 key : down) {
		if (key != 0)
			expected[key / 8] |= (uint8)(0x80 >> (key % 8));
	}
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(static_cast<const uint8*>(data)[i], expected[i]) << "states byte " << i;
}

// Checks everything but the states of a single press. The times from and to must enclose the
// press, on the clock of real_time_clock_usecs. A failed ASSERT leaves only this helper; the test
// goes on.
void ExpectFields(
	const Probe::Key& got, uint32 what, const KeyCase& c, bigtime_t from, bigtime_t to)
{
	const BMessage& message = got.message;
	EXPECT_EQ(got.what, what);
	EXPECT_EQ(message.what, what);
	EXPECT_EQ(got.bytes, c.bytes);
	const char* bytes = NULL;
	ASSERT_EQ(message.FindString("bytes", &bytes), B_OK);
	EXPECT_STREQ(bytes, c.bytes);
	size_t length = strlen(c.bytes);
	// The bytes are also there one by one: the euro has three, at indices 0 to 2, and index 3 must
	// find nothing.
	for (size_t i = 0; i < length; i++) {
		int8 byte = 0;
		EXPECT_EQ(message.FindInt8("byte", (int32)i, &byte), B_OK);
		// An int8 holds 0xe2 as -30, so both sides are made unsigned before they are compared.
		EXPECT_EQ((uint8)byte, (uint8)c.bytes[i]) << "byte " << i;
	}
	int8 extra = 0;
	EXPECT_NE(message.FindInt8("byte", (int32)length, &extra), B_OK);
	int32 value = 0;
	EXPECT_EQ(message.FindInt32("raw_char", &value), B_OK);
	EXPECT_EQ(value, c.rawChar);
	EXPECT_EQ(message.FindInt32("modifiers", &value), B_OK);
	EXPECT_EQ(value, c.modifiers);
	EXPECT_EQ(message.FindInt32("key", &value), B_OK);
	EXPECT_EQ(value, c.key);
	// A key pressed once is no repeat, so the field must be missing, not 0.
	EXPECT_NE(message.FindInt32("be:key_repeat", &value), B_OK);
	int64 when = 0;
	EXPECT_EQ(message.FindInt64("when", &when), B_OK);
	EXPECT_GE(when, from);
	EXPECT_LE(when, to);
}

class X11KeyTest : public X11Test, public testing::WithParamInterface<KeyCase> {};

TEST_P(X11KeyTest, KeyReachesTheFocusViewWithEveryField)
{
	const KeyCase& c = GetParam();
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(kFrame, "Keys", 0, probe);
	Window found = ShowAndFind(window, "Keys", *probe);
	ASSERT_NE(found, 0u);
	// X key codes start at 8, so 0 can stand for no modifier.
	KeyCode modifier = c.modifier != NoSymbol ? XProbe::CodeOf(c.modifier) : 0;
	// Pressed while the window has not yet been given the focus; the key's messages must show the
	// modifier as held all the same.
	if (c.pressed == kModifierFirst)
		XProbe::Press(modifier, true);
	XProbe::Focus(found);

	KeyCode code = c.pressed == kOnSpareKey ? XProbe::SpareKey(c.keysym) : XProbe::CodeOf(c.keysym);
	ASSERT_NE(code, 0);
	// Taken before the key goes down, and end after both messages are in, so each message's time
	// must lie between them.
	bigtime_t start = real_time_clock_usecs();
	if (modifier != 0 && c.pressed != kModifierFirst)
		XProbe::Press(modifier, true);
	XProbe::Press(code, true);
	XProbe::Press(code, false);
	// Last, so that the key's up still carries the modifier in its modifiers and states.
	if (modifier != 0)
		XProbe::Press(modifier, false);
	// Modifier keys alone are no keys to a view: the key's down and up are all it gets.
	ASSERT_TRUE(WaitFor([&] { return probe->Keys().size() >= 2; }));
	bigtime_t end = real_time_clock_usecs();
	std::vector<Probe::Key> keys = probe->Keys();
	// The wait ends at two or more; this catches a third message that has come by now, such as one
	// for the modifier.
	ASSERT_EQ(keys.size(), 2u);
	{
		SCOPED_TRACE("key down");
		ExpectFields(keys[0], B_KEY_DOWN, c, start, end);
		ExpectStates(keys[0].message, {c.key, c.modifierKey});
	}
	{
		SCOPED_TRACE("key up");
		ExpectFields(keys[1], B_KEY_UP, c, start, end);
		// The key's own bit is already cleared in its up; only the modifier's is left.
		ExpectStates(keys[1].message, {c.modifierKey});
	}
	Quit(window);
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, X11KeyTest, testing::ValuesIn(kKeys),
	[](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(X11Test, HeldKeyRepeatsWithItsCountAndGoesUpOnce)
{
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(kFrame, "Repeat", 0, probe);
	Window found = ShowAndFind(window, "Repeat", *probe);
	ASSERT_NE(found, 0u);
	XProbe::Focus(found);

	// The server repeats a held key by itself after its delay.
	const size_t kDowns = 4;
	KeyCode held = XProbe::CodeOf(XK_r);
	XProbe::Press(held, true);
	bool repeated = WaitFor([&] { return probe->Keys().size() >= kDowns; });
	// Released before the result is checked, so that a failed wait does not leave the key held
	// down on the server.
	XProbe::Press(held, false);
	ASSERT_TRUE(repeated);
	// Keys come in order: once the next key's up is in, the held key's events all are.
	KeyCode next = XProbe::CodeOf(XK_b);
	XProbe::Press(next, true);
	XProbe::Press(next, false);
	ASSERT_TRUE(WaitFor([&] {
		std::vector<Probe::Key> keys = probe->Keys();
		return !keys.empty() && keys.back().what == B_KEY_UP && keys.back().bytes == "b";
	}));

	std::vector<Probe::Key> keys = probe->Keys();
	size_t downs = 0;
	size_t ups = 0;
	for (const Probe::Key& key : keys) {
		if (key.bytes != "r")
			continue;
		int32 repeat = 0;
		bool isRepeat = key.message.FindInt32("be:key_repeat", &repeat) == B_OK;
		if (key.what == B_KEY_DOWN) {
			EXPECT_EQ(ups, 0u) << "a down after the up";
			// The first down has no count, the second has 1, the third 2: the count equals the
			// downs seen before it.
			EXPECT_EQ(isRepeat, downs > 0) << "down " << downs;
			if (isRepeat) {
				EXPECT_EQ(repeat, (int32)downs);
			}
			downs++;
		} else {
			EXPECT_FALSE(isRepeat);
			ups++;
		}
	}
	// More than kDowns may come, as the key goes on repeating between the end of the wait and its
	// release.
	EXPECT_GE(downs, kDowns);
	EXPECT_EQ(ups, 1u);
	Quit(window);
}

}
