/*
 * Shows kit windows and compares what the X server holds for them (titles, geometry, size hints,
 * map state) with what the program asked for, then sends moves and close requests the other way.
 * The tests create a ProbeWindow, let ShowAndFind turn it into an X window id, and go on only when
 * that id is not 0. From there they act through the kit with the window locked, or through XProbe
 * as an outside client. The two sides run apart from each other, so most effects are polled with
 * WaitFor rather than read at once.
 */
#include "X11Fixture.h"

namespace {

// Edges are inclusive, so the content is 250 by 100 pixels: 349 - 100 + 1 and 199 - 100 + 1.
const BRect kFrame(100, 100, 349, 199);

struct TitleCase {
	const char* name;
	const char* title;
	// Set while the window is up. The type below is compared for the first title alone; the new
	// one is read through WmName, which takes either encoding.
	const char* renamed;
	// WM_NAME is Latin-1 (STRING) where the title allows, UTF8_STRING beyond.
	const char* wmNameType;
};

// The latin1 title is split into two literals because a hex escape swallows the hex digits after
// it: "\x9fe" would be read as one escape, not as a byte and an "e".
const TitleCase kTitles[] = {
	{"ascii", "Probe", "Probe renamed", "STRING"},
	{"latin1",
		"Gr\xc3\xbc\xc3\x9f"
		"e",
		"\xc3\x89t\xc3\xa9", "STRING"},
	{"beyond_latin1", "Spektrum \xe2\x80\x94 \xd0\xb0\xd0\xbd\xd0\xb0\xd0\xbb\xd0\xb8\xd0\xb7",
		"\xe2\x99\xab", "UTF8_STRING"},
};

/* Cases print as their names in test listings. */
void PrintTo(const TitleCase& c, std::ostream* os)
{
	*os << c.name;
}

class X11TitleTest : public X11Test, public testing::WithParamInterface<TitleCase> {};

TEST_P(X11TitleTest, TitleIsBothNamesOfTheWindowAndFollowsSetTitle)
{
	const TitleCase& c = GetParam();
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(kFrame, c.title, 0, probe);
	Window found = ShowAndFind(window, c.title, *probe);
	ASSERT_NE(found, 0u);
	std::string type;
	EXPECT_EQ(XProbe::Property(found, "_NET_WM_NAME", &type), c.title);
	EXPECT_EQ(type, "UTF8_STRING");
	EXPECT_EQ(XProbe::WmName(found), c.title);
	// Called for the type alone; the raw bytes may be Latin-1 and would not compare equal to the
	// UTF-8 title.
	XProbe::Property(found, "WM_NAME", &type);
	EXPECT_EQ(type, c.wmNameType);

	ASSERT_TRUE(window->Lock());
	window->SetTitle(c.renamed);
	window->Unlock();
	EXPECT_TRUE(WaitFor([&] { return XProbe::Property(found, "_NET_WM_NAME") == c.renamed; }));
	// Read without a wait of its own, so the kit has to change WM_NAME no later than _NET_WM_NAME.
	EXPECT_EQ(XProbe::WmName(found), c.renamed);
	Quit(window);
}

// The names end up in gtest's test names, which take letters, digits and underscores and must
// differ from one another.
INSTANTIATE_TEST_SUITE_P(Titles, X11TitleTest, testing::ValuesIn(kTitles),
	[](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

TEST_F(X11Test, ContentAreaIsTheFrameAndFollowsMovesAndResizes)
{
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(kFrame, "Geometry", 0, probe);
	Window found = ShowAndFind(window, "Geometry", *probe);
	ASSERT_NE(found, 0u);
	EXPECT_EQ(XProbe::ContentArea(found), kFrame);

	ASSERT_TRUE(window->Lock());
	window->MoveTo(40, 60);
	window->ResizeTo(199, 299);
	window->Sync();
	window->Unlock();
	// ResizeTo takes right minus left, not a pixel count: 40 + 199 = 239 and 60 + 299 = 359.
	const BRect moved(40, 60, 239, 359);
	EXPECT_TRUE(WaitFor([&] { return XProbe::ContentArea(found) == moved; }))
		<< "the server has the window at " << XProbe::ContentArea(found).left << ", "
		<< XProbe::ContentArea(found).top;
	Quit(window);
}

struct HintsCase {
	const char* name;
	uint32 flags;
	bool fixedWidth;
	bool fixedHeight;
};

// Not zoomable is expected to fix both sides, the same as not resizable; the two one-sided flags
// leave the other side free.
const HintsCase kHints[] = {
	{"resizable", 0, false, false},
	{"not_resizable", B_NOT_RESIZABLE, true, true},
	{"not_zoomable", B_NOT_ZOOMABLE, true, true},
	{"not_h_resizable", B_NOT_H_RESIZABLE, true, false},
	{"not_v_resizable", B_NOT_V_RESIZABLE, false, true},
};

/* Cases print as their names in test listings. */
void PrintTo(const HintsCase& c, std::ostream* os)
{
	*os << c.name;
}

class X11HintsTest : public X11Test, public testing::WithParamInterface<HintsCase> {
protected:
	// Checks both directions: a fixed side must have minimum and maximum equal to the given size,
	// and a free side must not. With B_NOT_H_RESIZABLE at 250 by 100, width must be 250..250 while
	// height must be anything but 100..100.
	static void ExpectFixed(Window window, int width, int height)
	{
		const HintsCase& c = GetParam();
		XSizeHints hints = XProbe::NormalHints(window);
		// The fields mean something only when their flag is set. One flag covers width and height
		// together, so a window with one free side still has both flags and needs a wider range on
		// that side.
		bool limited = (hints.flags & PMinSize) != 0 && (hints.flags & PMaxSize) != 0;
		EXPECT_EQ(limited && hints.min_width == width && hints.max_width == width, c.fixedWidth)
			<< "width " << hints.min_width << ".." << hints.max_width;
		EXPECT_EQ(
			limited && hints.min_height == height && hints.max_height == height, c.fixedHeight)
			<< "height " << hints.min_height << ".." << hints.max_height;
		// The content's own position, not a frame's: a window manager keeps it where it is.
		EXPECT_NE(hints.flags & PWinGravity, 0);
		EXPECT_EQ(hints.win_gravity, StaticGravity);
	}
};

TEST_P(X11HintsTest, OnlyWindowsThatMayNotResizeHaveAFixedSize)
{
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(kFrame, "Hints", GetParam().flags, probe);
	Window found = ShowAndFind(window, "Hints", *probe);
	ASSERT_NE(found, 0u);
	ExpectFixed(found, 250, 100);

	// A program may still resize its fixed window; the limits go with the size.
	ASSERT_TRUE(window->Lock());
	window->ResizeTo(149, 49);
	// The hints are read next with no wait, so they must have reached the server when Sync
	// returns.
	window->Sync();
	window->Unlock();
	ExpectFixed(found, 150, 50);
	Quit(window);
}

INSTANTIATE_TEST_SUITE_P(Flags, X11HintsTest, testing::ValuesIn(kHints),
	[](const testing::TestParamInfo<HintsCase>& info) { return std::string(info.param.name); });

TEST_F(X11Test, WindowIsMappedOnlyWhileShown)
{
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(kFrame, "Mapping", 0, probe);
	Window found = ShowAndFind(window, "Mapping", *probe);
	ASSERT_NE(found, 0u);

	ASSERT_TRUE(window->Lock());
	window->Hide();
	window->Unlock();
	EXPECT_TRUE(WaitFor([&] { return !XProbe::IsShown(found); }));

	ASSERT_TRUE(window->Lock());
	window->Show();
	window->Unlock();
	EXPECT_TRUE(WaitFor([&] { return XProbe::IsShown(found); }));
	Quit(window);
}

TEST_F(X11Test, MoveByTheWindowSystemReachesTheWindow)
{
	auto probe = std::make_shared<Probe>();
	ProbeWindow* window = new ProbeWindow(kFrame, "Moved", 0, probe);
	Window found = ShowAndFind(window, "Moved", *probe);
	ASSERT_NE(found, 0u);

	// Moved by another client, so the kit learns of it from the server's event alone.
	XProbe::Move(found, 321, 234);
	EXPECT_TRUE(WaitFor([&] { return probe->moves > 0; }));
	{
		std::lock_guard<std::mutex> guard(probe->mutex);
		EXPECT_EQ(probe->movedTo, BPoint(321, 234));
	}
	ASSERT_TRUE(window->Lock());
	// The size stays as it was: 321 + 249 = 570 and 234 + 99 = 333.
	EXPECT_EQ(window->Frame(), BRect(321, 234, 570, 333));
	window->Unlock();
	Quit(window);
}

TEST_F(X11Test, CloseBoxAsksOnceEachTimeAndTheWindowGoes)
{
	auto probe = std::make_shared<Probe>();
	probe->allowQuit = false;
	ProbeWindow* window = new ProbeWindow(kFrame, "Closing", 0, probe);
	Window found = ShowAndFind(window, "Closing", *probe);
	ASSERT_NE(found, 0u);

	// A key pressed after the request comes after it: once the key is in, every message the
	// request gave has been handled.
	XProbe::SendDeleteWindow(found);
	// XTest keys go to the focused window, so without this the key that marks the end of the
	// request would not arrive.
	XProbe::Focus(found);
	KeyCode key = XProbe::CodeOf(XK_z);
	XProbe::Press(key, true);
	XProbe::Press(key, false);
	// Two entries: the press and the release.
	ASSERT_TRUE(WaitFor([&] { return probe->Keys().size() == 2; }));
	EXPECT_EQ(probe->quitRequests, 1);
	EXPECT_FALSE(probe->destroyed);
	EXPECT_TRUE(XProbe::IsShown(found));

	probe->allowQuit = true;
	XProbe::SendDeleteWindow(found);
	ASSERT_TRUE(WaitFor([&] { return probe->destroyed.load(); }));
	// The X window may outlast the C++ object for a moment, hence a second wait. The list covers
	// the whole kit, so windows of earlier tests must be gone too.
	EXPECT_TRUE(WaitFor([] { return XProbe::KitWindows().empty(); }));
	// One request refused and one granted; the window destroyed itself, so there is no Quit here.
	EXPECT_EQ(probe->quitRequests, 2);
}

}
