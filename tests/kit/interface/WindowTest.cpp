/*
 * Takes BWindow through its life and checks what its views, its thread and the screen get: first
 * drawing, invalidation, keys, close requests, stacking and frames made of extreme floats. Where a
 * test uses a Probe, the window and its views record into it on the window's thread while the test
 * polls it with WaitFor, so the Probe has to outlive the window. Show gives the window its thread;
 * from then on a test locks the window to change it. Tests end with QuitWindow, except where a
 * granted close request destroys the window.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <KitHost.h>
#include <KitTesting.h>
#include <Message.h>
#include <Messenger.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include "WaitFor.h"

namespace {

/* What the probe window and its views saw, written on the window's thread. */
struct Probe {
	// Raised as the last step of ProbeView::Draw, so a test that has seen it rise can read the two
	// fields below.
	std::atomic<int> draws{0};
	std::atomic<thread_id> drawThread{-1};
	std::atomic<bool> lockedInDraw{false};
	std::atomic<int> quitRequests{0};
	// Set by the test and returned by QuitRequested: false keeps the window open.
	std::atomic<bool> allowQuit{true};
	std::atomic<bool> windowDestroyed{false};
	std::atomic<int> viewsDestroyed{0};
	std::atomic<thread_id> destroyedOn{-1};

	// Guards keys, which the window's thread appends to while the test reads; the counters above
	// are atomic and do without it.
	std::mutex mutex;
	struct Key {
		std::string view;
		uint32 what;
		std::string bytes;
		int32 numBytes;
		thread_id thread;
		// Whether the window's current message, at the time of the hook, was of the kind the hook
		// stands for.
		bool currentIsKeyMessage;
		// A copy, so the test can read it after the window has gone on to other messages.
		BMessage message;
	};
	std::vector<Key> keys;

	// Takes the mutex itself, so it must not be called with the mutex held: std::mutex does not
	// nest.
	size_t KeyCount()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return keys.size();
	}
};

class ProbeView : public BView {
public:
	// Both pointers are borrowed and have to outlive the view. With a bitmap the view draws it at
	// every update; without one it only records.
	ProbeView(BRect frame, const char* name, Probe* probe, const BBitmap* bitmap = NULL)
		: BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW), fProbe(probe), fBitmap(bitmap)
	{
	}
	~ProbeView() override { fProbe->viewsDestroyed++; }

	void Draw(BRect) override
	{
		fProbe->drawThread = find_thread(NULL);
		fProbe->lockedInDraw = Window()->IsLocked();
		if (fBitmap != NULL)
			DrawBitmap(fBitmap);
		// Last, so that a test woken by the count finds the thread, the lock state and the drawing
		// done.
		fProbe->draws++;
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		Record(B_KEY_DOWN, bytes, numBytes);
	}
	void KeyUp(const char* bytes, int32 numBytes) override { Record(B_KEY_UP, bytes, numBytes); }

private:
	// Runs inside the key hooks, while CurrentMessage still gives the message that caused them.
	// The bytes are copied by length, not up to a terminating zero.
	void Record(uint32 what, const char* bytes, int32 numBytes)
	{
		BMessage* current = Window()->CurrentMessage();
		std::lock_guard<std::mutex> guard(fProbe->mutex);
		fProbe->keys.push_back(
			Probe::Key{Name(), what, std::string(bytes, numBytes), numBytes, find_thread(NULL),
				current != NULL && current->what == what, current != NULL ? *current : BMessage()});
	}

	Probe* fProbe;
	const BBitmap* fBitmap;
};

class ProbeWindow : public BWindow {
public:
	ProbeWindow(Probe* probe, BRect frame = BRect(100, 100, 349, 199))
		: BWindow(frame, "Probe", B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE), fProbe(probe)
	{
	}
	~ProbeWindow() override
	{
		// Set before windowDestroyed, so the thread is known once that flag is seen.
		fProbe->destroyedOn = find_thread(NULL);
		fProbe->windowDestroyed = true;
	}

	bool QuitRequested() override
	{
		fProbe->quitRequests++;
		return fProbe->allowQuit;
	}

private:
	Probe* fProbe;
};

// Quit needs the window locked and destroys it, so there is no Unlock after it and the pointer
// must not be used again.
void QuitWindow(BWindow* window)
{
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

}

TEST(WindowTest, NewWindowIsHiddenLockedAndSizedByItsContent)
{
	Probe probe;
	ProbeWindow* window = new ProbeWindow(&probe);
	EXPECT_EQ(window->Frame(), BRect(100, 100, 349, 199));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 249, 99));
	EXPECT_STREQ(window->Title(), "Probe");
	EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
	EXPECT_EQ(window->Look(), B_TITLED_WINDOW_LOOK);
	EXPECT_EQ(window->Feel(), B_NORMAL_WINDOW_FEEL);
	// The two flags ProbeWindow passes, written as a number, so a change in either constant's
	// value fails here.
	EXPECT_EQ(window->Flags(), (uint32)0x42);
	EXPECT_EQ(window->Workspaces(), (uint32)B_CURRENT_WORKSPACE);
	EXPECT_TRUE(window->IsHidden());
	// The creating thread holds the lock from the constructor on, which is why AddChild below
	// needs no Lock.
	EXPECT_TRUE(window->IsLocked());
	// Negative until Show starts the window's thread.
	EXPECT_LT(window->Thread(), 0);

	ProbeView* view = new ProbeView(window->Bounds(), "probe", &probe);
	window->AddChild(view);
	EXPECT_EQ(view->Window(), window);
	// A view added straight to the window has no parent view.
	EXPECT_EQ(view->Parent(), nullptr);
	EXPECT_EQ(window->CountChildren(), 1);
	EXPECT_EQ(window->FindView("probe"), view);

	window->Show();
	EXPECT_FALSE(window->IsHidden());
	// Show also gives up the lock the constructor took.
	EXPECT_FALSE(window->IsLocked());
	EXPECT_GT(window->Thread(), 0);
	ASSERT_TRUE(WaitFor([&] { return probe.draws > 0; }));

	QuitWindow(window);
	// Read with no wait: Quit has to return after the window and its views are gone.
	EXPECT_TRUE(probe.windowDestroyed);
	EXPECT_EQ(probe.viewsDestroyed.load(), 1);
}

TEST(WindowTest, InvalidateDrawsOnTheWindowsThreadWithTheWindowLocked)
{
	Probe probe;
	ProbeWindow* window = new ProbeWindow(&probe);
	ProbeView* view = new ProbeView(window->Bounds(), "probe", &probe);
	window->AddChild(view);
	window->Show();
	// Waits for exactly one draw, so that the second one below is the answer to Invalidate.
	ASSERT_TRUE(WaitFor([&] { return probe.draws == 1; }));

	ASSERT_TRUE(window->Lock());
	view->Invalidate();
	// The window draws with its lock held, so the redraw cannot start before this.
	window->Unlock();
	ASSERT_TRUE(WaitFor([&] { return probe.draws == 2; }));
	EXPECT_EQ(probe.drawThread.load(), window->Thread());
	EXPECT_TRUE(probe.lockedInDraw);
	QuitWindow(window);
}

TEST(WindowTest, KeysReachTheFocusViewWithTheirMessage)
{
	Probe probe;
	ProbeWindow* window = new ProbeWindow(&probe);
	ProbeView* first = new ProbeView(BRect(0, 0, 99, 99), "first", &probe);
	ProbeView* second = new ProbeView(BRect(100, 0, 249, 99), "second", &probe);
	window->AddChild(first);
	window->AddChild(second);
	first->MakeFocus(true);
	// The last call wins and takes the focus from the first view.
	second->MakeFocus(true);
	EXPECT_FALSE(first->IsFocus());
	EXPECT_TRUE(second->IsFocus());
	EXPECT_EQ(window->CurrentFocus(), second);
	window->Show();

	EXPECT_EQ(kit::DeliverKey(window, B_KEY_DOWN, "A", 0x3c, B_SHIFT_KEY, 'a'), B_OK);
	// One key that gives two UTF-8 bytes, with the character's code, 0xe9, as its raw character.
	EXPECT_EQ(kit::DeliverKey(window, B_KEY_DOWN, "\xc3\xa9", 0x3d, 0, 0xe9), B_OK);
	EXPECT_EQ(kit::DeliverKey(window, B_KEY_UP, "A", 0x3c, B_SHIFT_KEY, 'a'), B_OK);
	// The keys are handled on the window's thread, in the order they were delivered, so the
	// entries can be checked by index.
	ASSERT_TRUE(WaitFor([&] { return probe.KeyCount() == 3; }));

	std::lock_guard<std::mutex> guard(probe.mutex);
	const Probe::Key& down = probe.keys[0];
	// Only the focused view hears of the key, though both views record into the same list.
	EXPECT_EQ(down.view, "second");
	EXPECT_EQ(down.what, (uint32)B_KEY_DOWN);
	EXPECT_EQ(down.bytes, "A");
	EXPECT_EQ(down.numBytes, 1);
	EXPECT_EQ(down.thread, window->Thread());
	EXPECT_TRUE(down.currentIsKeyMessage);

	const BMessage& message = down.message;
	int64 when = 0;
	int32 key = 0, modifiers = 0, rawChar = 0;
	int8 byte = 0;
	const char* bytes = NULL;
	const void* states = NULL;
	ssize_t statesSize = 0;
	EXPECT_EQ(message.FindInt64("when", &when), B_OK);
	EXPECT_GT(when, 0);
	EXPECT_EQ(message.FindInt32("key", &key), B_OK);
	EXPECT_EQ(key, 0x3c);
	EXPECT_EQ(message.FindInt32("modifiers", &modifiers), B_OK);
	EXPECT_EQ(modifiers, B_SHIFT_KEY);
	EXPECT_EQ(message.FindInt32("raw_char", &rawChar), B_OK);
	// The character without modifiers: 'a', while the bytes hold the shifted 'A'.
	EXPECT_EQ(rawChar, 'a');
	EXPECT_EQ(message.FindInt8("byte", &byte), B_OK);
	EXPECT_EQ(byte, 'A');
	EXPECT_EQ(message.FindString("bytes", &bytes), B_OK);
	EXPECT_STREQ(bytes, "A");
	ASSERT_EQ(message.FindData("states", B_UINT8_TYPE, &states, &statesSize), B_OK);
	ASSERT_EQ(statesSize, 16);
	// One bit per key, highest bit first: key 0x3c is 60, so it is in byte 60 / 8 = 7 with mask
	// 0x80 >> 4 = 0x08. The 16 bytes cover 128 keys.
	EXPECT_EQ(static_cast<const uint8*>(states)[0x3c / 8], 0x80 >> (0x3c % 8));

	const Probe::Key& accented = probe.keys[1];
	EXPECT_EQ(accented.numBytes, 2);
	EXPECT_EQ(accented.bytes, "\xc3\xa9");
	int32 byteCount = 0;
	type_code type;
	EXPECT_EQ(accented.message.GetInfo("byte", &type, &byteCount), B_OK);
	// "byte" has one entry for each UTF-8 byte of the character.
	EXPECT_EQ(byteCount, 2);

	EXPECT_EQ(probe.keys[2].what, (uint32)B_KEY_UP);
	EXPECT_EQ(probe.keys[2].view, "second");
	QuitWindow(window);
}

TEST(WindowTest, CloseRequestAsksQuitRequestedAndDestroysWindowAndViews)
{
	// Taken before the window exists, so threads already running do not upset the comparison at
	// the end.
	int32 threadsBefore = kit::CountKitThreads();
	Probe probe;
	probe.allowQuit = false;
	ProbeWindow* window = new ProbeWindow(&probe);
	window->AddChild(new ProbeView(BRect(0, 0, 9, 9), "a", &probe));
	window->AddChild(new ProbeView(BRect(10, 0, 19, 9), "b", &probe));
	window->Show();
	// Kept now, because the window cannot be asked once it is destroyed.
	thread_id thread = window->Thread();

	EXPECT_EQ(kit::DeliverCloseRequest(window), B_OK);
	ASSERT_TRUE(WaitFor([&] { return probe.quitRequests == 1; }));
	// A refused request leaves the window alive and lockable.
	ASSERT_TRUE(window->Lock());
	EXPECT_FALSE(probe.windowDestroyed);
	probe.allowQuit = true;
	window->Unlock();

	EXPECT_EQ(kit::DeliverCloseRequest(window), B_OK);
	// The window's own destructor runs first, then the views go.
	ASSERT_TRUE(WaitFor([&] { return probe.windowDestroyed && probe.viewsDestroyed == 2; }));
	// One refused and one granted request, each asked once.
	EXPECT_EQ(probe.quitRequests.load(), 2);
	EXPECT_EQ(probe.destroyedOn.load(), thread);
	// The window is gone: a late close request is refused, not delivered.
	EXPECT_EQ(kit::DeliverCloseRequest(window), B_BAD_VALUE);
	// The destructor ran on the window's own thread, which still has to end after it, so the count
	// is waited for.
	ASSERT_EQ(kit::WaitForKitThreads(threadsBefore, 30000000), B_OK);
	EXPECT_EQ(kit::CountKitThreads(), threadsBefore);
}

TEST(WindowTest, ScreenShowsWhatTheViewsDrew)
{
	// A bitmap of stripes of every palette index, drawn by one view; a second
	// view with a solid view colour that draws nothing itself.
	BBitmap bitmap(BRect(0, 0, 249, 99), B_CMAP8);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	// The values run on across rows of 250, so row 1 starts at 250 and row 2 at 500 % 256 = 244; a
	// row shifted or repeated by mistake would not match. Rows start BytesPerRow apart, which
	// includes padding, not 250.
	for (int32 y = 0; y < 100; y++) {
		for (int32 x = 0; x < 250; x++)
			bits[y * bitmap.BytesPerRow() + x] = (uint8)((x + y * 250) % 256);
	}

	Probe probe;
	// 290 pixels wide: 250 for the bitmap view and 40 for the plain one beside it.
	ProbeWindow* window = new ProbeWindow(&probe, BRect(40, 30, 329, 129));
	window->AddChild(new ProbeView(BRect(0, 0, 249, 99), "bitmap", &probe, &bitmap));
	BView* plain = new BView(BRect(250, 0, 289, 99), "plain", B_FOLLOW_NONE, B_WILL_DRAW);
	plain->SetViewColor(rgb_color{10, 200, 30, 255});
	window->AddChild(plain);
	window->Show();
	ASSERT_TRUE(WaitFor([&] { return probe.draws > 0; }));
	// The update that drew has presented too once the lock is free again.
	ASSERT_TRUE(window->Lock());
	window->Unlock();

	BScreen screen;
	// Starts 10 pixels left of the window, so columns 0 to 9 of the shot show the desktop, 10 to
	// 259 the bitmap and 260 to 299 the plain view.
	BRect area(30, 30, 329, 129);
	BBitmap* shot = NULL;
	ASSERT_EQ(screen.GetBitmap(&shot, false, &area), B_OK);
	ASSERT_NE(shot, nullptr);
	EXPECT_EQ(shot->ColorSpace(), B_RGB32);
	EXPECT_EQ(shot->Bounds(), BRect(0, 0, 299, 99));

	const color_map* map = system_colors();
	const uint8* pixels = static_cast<const uint8*>(shot->Bits());
	int mismatches = 0;
	for (int32 y = 0; y < 100; y++) {
		const uint8* row = pixels + y * shot->BytesPerRow();
		for (int32 x = 0; x < 300; x++) {
			rgb_color expected = {0, 0, 0, 255};
			if (x >= 10 && x < 260)
				expected = map->color_list[bits[y * bitmap.BytesPerRow() + x - 10]];
			else if (x >= 260)
				expected = rgb_color{10, 200, 30, 255};
			const uint8* p = row + x * 4;
			// Bytes are in the order blue, green, red; the fourth is not compared.
			if (p[0] != expected.blue || p[1] != expected.green || p[2] != expected.red)
				mismatches++;
		}
	}
	EXPECT_EQ(mismatches, 0);
	// GetBitmap hands the bitmap over to the caller.
	delete shot;
	QuitWindow(window);
}

TEST(WindowTest, ScreenShowsTheWindowShownLastOnTop)
{
	// Two solid windows, the second shown over a corner of the first.
	const BRect lowerFrame(100, 100, 149, 149);
	const BRect upperFrame(120, 120, 169, 169);
	const rgb_color lowerColor = {200, 20, 20, 255};
	const rgb_color upperColor = {20, 20, 200, 255};
	BWindow* windows[2] = {};
	for (int32 i = 0; i < 2; i++) {
		BRect frame = i == 0 ? lowerFrame : upperFrame;
		windows[i] = new BWindow(frame, i == 0 ? "lower" : "upper", B_TITLED_WINDOW, 0);
		BView* view = new BView(windows[i]->Bounds(), "solid", B_FOLLOW_NONE, B_WILL_DRAW);
		view->SetViewColor(i == 0 ? lowerColor : upperColor);
		windows[i]->AddChild(view);
		windows[i]->Show();
		ASSERT_TRUE(windows[i]->Lock());
		// Draws the window now, so no polling is needed before the capture and the lower window is
		// done before the upper one is shown.
		windows[i]->UpdateIfNeeded();
		windows[i]->Unlock();
	}

	// Asks the upper window first, as it hides the lower where they overlap: (130, 130) lies in
	// both and must have the upper colour. Outside both the desktop is black.
	auto expected = [&](int32 x, int32 y) {
		if (upperFrame.Contains(BPoint(x, y)))
			return upperColor;
		if (lowerFrame.Contains(BPoint(x, y)))
			return lowerColor;
		return rgb_color{0, 0, 0, 255};
	};
	// Exactly the upper window, exactly the lower one (partly hidden), and
	// both with the desktop around them.
	for (BRect area : {upperFrame, lowerFrame, BRect(90, 90, 179, 179)}) {
		SCOPED_TRACE(testing::Message()
			<< area.left << ", " << area.top << " - " << area.right << ", " << area.bottom);
		BBitmap* shot = NULL;
		ASSERT_EQ(BScreen().GetBitmap(&shot, false, &area), B_OK);
		ASSERT_NE(shot, nullptr);
		const uint8* pixels = static_cast<const uint8*>(shot->Bits());
		int mismatches = 0;
		// IntegerHeight is one less than the rows, hence <=: 49 stands for 50 rows.
		for (int32 y = 0; y <= area.IntegerHeight(); y++) {
			for (int32 x = 0; x <= area.IntegerWidth(); x++) {
				const uint8* p = pixels + y * shot->BytesPerRow() + x * 4;
				// The shot starts at the area's corner: in the area from (90, 90), pixel (30, 30)
				// is screen point (120, 120), the first of the upper window.
				rgb_color want = expected((int32)area.left + x, (int32)area.top + y);
				if (p[0] != want.blue || p[1] != want.green || p[2] != want.red)
					mismatches++;
			}
		}
		EXPECT_EQ(mismatches, 0);
		delete shot;
	}
	for (BWindow* window : windows)
		QuitWindow(window);
}

namespace {

/* Fills all it is given with one colour. */
class SolidView : public BView {
public:
	// Follows the window's size, so the last pixel stays covered after a resize.
	explicit SolidView(BRect frame) : BView(frame, "solid", B_FOLLOW_ALL, B_WILL_DRAW) {}

	void Draw(BRect) override
	{
		SetHighColor(rgb_color{30, 160, 90, 255});
		FillRect(Bounds());
	}
};

/* A window's content as a capture saw it: its size and the colour of its
   first and last pixels. */
struct Seen {
	// -1 tells a capture that did not report from one that reported empty content, which gives 0.
	int32 width = -1;
	int32 height = -1;
	uint32 first = 0;
	uint32 last = 0;
};

// Copies what it needs out of the content during the call and keeps no pointer to the pixels.
void TakeSeen(const kit::WindowContent& content, void* cookie)
{
	Seen* seen = static_cast<Seen*>(cookie);
	seen->width = content.width;
	seen->height = content.height;
	// Content without pixels has nothing to read; first and last then stay 0.
	if (content.width > 0 && content.height > 0) {
		memcpy(&seen->first, content.bits, 4);
		// Start of the last row plus the last column at 4 bytes a pixel: for 100 by 50 that is row
		// 49, byte 396.
		memcpy(&seen->last,
			content.bits + (size_t)(content.height - 1) * content.bytesPerRow
				+ (size_t)(content.width - 1) * 4,
			4);
	}
}

// TakeSeen writes into a local, so CaptureWindow has to have called it before it returns.
Seen Capture(BWindow* window)
{
	Seen seen;
	EXPECT_EQ(kit::CaptureWindow(BMessenger(window), TakeSeen, &seen), B_OK);
	return seen;
}

}

TEST(WindowTest, AFrameOfAnyFloatsGivesPixelsWithinTheWindowSystemsLimit)
{
	// Too wide for an int32, infinite, NaN, inverted or far off: the content
	// is limited to the window system's 16384 pixels a side, and has no
	// pixels at all when a side holds nothing.
	const float kHuge = 1e30f;
	const float kInf = INFINITY;
	const float kNaN = NAN;
	// A side has right - left + 1 pixels, cut to 16384. Infinity minus itself is NaN and gives no
	// pixels. At 1e30 adding 5 is lost to rounding, so both edges are equal and one pixel is left.
	// Near 3e9 floats lie 256 apart, so adding 1024 and 512 stays exact and gives 1025 and 513.
	const struct {
		BRect frame;
		int32 width;
		int32 height;
	} kCases[] = {
		{BRect(0, 0, 99, 49), 100, 50},
		{BRect(0, 0, kHuge, 10), 16384, 11},
		{BRect(0, 0, 3e9f, 10), 16384, 11},
		{BRect(0, 0, 10, 3e9f), 11, 16384},
		{BRect(-kHuge, 0, kHuge, 10), 16384, 11},
		{BRect(0, 0, kInf, 10), 16384, 11},
		{BRect(-kInf, 0, kInf, 9), 16384, 10},
		{BRect(kInf, 0, kInf, 9), 0, 0},
		{BRect(0, 0, kNaN, 10), 0, 0},
		{BRect(kNaN, kNaN, kNaN, kNaN), 0, 0},
		{BRect(10, 10, 0, 0), 0, 0},
		{BRect(0, 0, -3e9f, 10), 0, 0},
		{BRect(-kHuge, -kHuge, -kHuge, -kHuge), 1, 1},
		{BRect(kHuge, kHuge, kHuge + 5, kHuge + 5), 1, 1},
		{BRect(-3e9f, -3e9f, -3e9f + 1024, -3e9f + 512), 1025, 513},
	};
	// SolidView's colour as a little-endian uint32: alpha 0xff, red 30 = 0x1e, green 160 = 0xa0,
	// blue 90 = 0x5a.
	const uint32 kSolid = 0xff1ea05a;
	for (const auto& c : kCases) {
		SCOPED_TRACE(testing::Message() << c.frame.left << ", " << c.frame.top << " - "
										<< c.frame.right << ", " << c.frame.bottom);
		BWindow* window = new BWindow(c.frame, "hostile", B_TITLED_WINDOW, 0);
		window->AddChild(new SolidView(window->Bounds()));
		window->Show();
		// Taken with no wait for a draw, so the capture itself must deliver content that has been
		// drawn.
		Seen seen = Capture(window);
		EXPECT_EQ(seen.width, c.width);
		EXPECT_EQ(seen.height, c.height);
		if (c.width > 0 && c.height > 0) {
			EXPECT_EQ(seen.first, kSolid);
			EXPECT_EQ(seen.last, kSolid);
		}

		// Moved and resized by the same hostile numbers, then back to a
		// sane size, with a new view (the old one followed the window's
		// size through the NaNs and the rounding of huge numbers).
		ASSERT_TRUE(window->Lock());
		window->MoveTo(c.frame.left, c.frame.top);
		// The right and bottom edges serve as sizes and distances here, which brings NaN and
		// infinity into these calls too.
		window->ResizeTo(c.frame.right, c.frame.bottom);
		window->ResizeBy(c.frame.right, c.frame.bottom);
		window->MoveBy(c.frame.right, c.frame.bottom);
		window->MoveTo(0, 0);
		// 19 and 9 are right minus left and bottom minus top, so the capture below must be 20 by
		// 10.
		window->ResizeTo(19, 9);
		BView* old = window->ChildAt(0);
		window->RemoveChild(old);
		// RemoveChild gives the view back to the caller, and the window will no longer delete it.
		delete old;
		window->AddChild(new SolidView(window->Bounds()));
		window->Unlock();
		seen = Capture(window);
		EXPECT_EQ(seen.width, 20);
		EXPECT_EQ(seen.height, 10);
		EXPECT_EQ(seen.first, kSolid);
		EXPECT_EQ(seen.last, kSolid);
		QuitWindow(window);
	}
}
