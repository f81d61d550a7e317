/* Windows at the display's scale, whatever this process's server made it: the screen shows
   each of a window's pixels as a block, and the window sees its own size, frame and clicks.
   Built into executables whose displays have scale 1, 2 (asked for) and 2 (from the
   server's Xft.dpi): ZEDIZAZI_TEST_SCALE is the one expected. */
#include "X11Fixture.h"

#include <KitHost.h>

#ifndef ZEDIZAZI_TEST_SCALE
#define ZEDIZAZI_TEST_SCALE 1
#endif

namespace {

const BRect kFrame(100, 100, 349, 199);

/* The probe window, drawing a pattern of every colour, and a second view on top of a part
   of it, to tell where a click lands. */
struct PatternWindow {
	std::shared_ptr<Probe> probe = std::make_shared<Probe>();
	std::unique_ptr<BBitmap> pattern{MakePattern(250, 100, 3)};
	ProbeWindow* window = nullptr;
	Window found = 0;

	explicit PatternWindow(const char* title)
	{
		window = new ProbeWindow(kFrame, title, 0, probe);
		window->View()->SetBitmap(pattern.get());
		window->AddChild(new ProbeView(BRect(100, 40, 149, 69), probe, "inner"));
	}
};

class X11ScaleTest : public X11Test {};

TEST_F(X11ScaleTest, TheScreenShowsEachPixelAsABlockAndTheWindowKeepsItsSize)
{
	const int scale = kit::DisplayScale();
	ASSERT_EQ(scale, ZEDIZAZI_TEST_SCALE);
	PatternWindow shown("Scaled");
	shown.found = ShowAndFind(shown.window, "Scaled", *shown.probe);
	ASSERT_NE(shown.found, 0u);

	const BRect area = XProbe::ContentArea(shown.found);
	EXPECT_EQ(area, BRect(100 * scale, 100 * scale, 350 * scale - 1, 200 * scale - 1));
	ASSERT_TRUE(shown.window->Lock());
	EXPECT_EQ(shown.window->Bounds(), BRect(0, 0, 249, 99));
	EXPECT_EQ(shown.window->Frame(), kFrame);
	shown.window->Unlock();

	// Each screen pixel is its window pixel's colour: the pattern where the probe view
	// shows it, white (the inner view's colour) where the inner view covers it.
	const rgb_color* colors = system_colors()->color_list;
	auto want = [&](int x, int y) {
		if (x >= 100 && x <= 149 && y >= 40 && y <= 69)
			return rgb_color{255, 255, 255, 255};
		return colors[static_cast<const uint8*>(
			shown.pattern->Bits())[y * shown.pattern->BytesPerRow() + x]];
	};
	std::string first;
	auto mismatches = [&] {
		int width = 0;
		int height = 0;
		std::vector<uint8> pixels = XProbe::Pixels(shown.found, &width, &height);
		if (width != 250 * scale || height != 100 * scale) {
			first = "the window is " + std::to_string(width) + " x " + std::to_string(height);
			return -1;
		}
		int count = 0;
		for (int y = 0; y < height; y++) {
			for (int x = 0; x < width; x++) {
				rgb_color color = want(x / scale, y / scale);
				const uint8* got = &pixels[((size_t)y * width + x) * 4];
				if (got[0] == color.blue && got[1] == color.green && got[2] == color.red)
					continue;
				if (count++ == 0) {
					first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is "
						+ std::to_string(got[2]) + "," + std::to_string(got[1]) + ","
						+ std::to_string(got[0]);
				}
			}
		}
		return count;
	};
	EXPECT_TRUE(WaitFor([&] { return mismatches() == 0; })) << first;

	// A move made on the screen reaches the window in its own pixels.
	XProbe::Move(shown.found, 300 * scale, 200 * scale);
	EXPECT_TRUE(WaitFor([&] {
		std::lock_guard<std::mutex> guard(shown.probe->mutex);
		return shown.probe->movedTo == BPoint(300, 200);
	}));
	Quit(shown.window);
}

TEST_F(X11ScaleTest, AClickOnTheScreenReachesTheViewUnderItAtTheViewsOwnCoordinates)
{
	const int scale = kit::DisplayScale();
	PatternWindow shown("Clicked");
	shown.found = ShowAndFind(shown.window, "Clicked", *shown.probe);
	ASSERT_NE(shown.found, 0u);
	const BRect area = XProbe::ContentArea(shown.found);

	struct ClickCase {
		// The window pixel, and where in its block of screen pixels the click is.
		int x;
		int y;
		bool blockEnd;
		unsigned button;
		const char* view;
		BPoint where;
		int32 buttons;
	};
	const ClickCase cases[] = {
		{0, 0, false, 1, "probe", BPoint(0, 0), 1},
		{249, 99, true, 1, "probe", BPoint(249, 99), 1},
		{17, 42, true, 3, "probe", BPoint(17, 42), 2},
		{99, 40, true, 1, "probe", BPoint(99, 40), 1},
		{100, 40, false, 2, "inner", BPoint(0, 0), 4},
		{149, 69, true, 1, "inner", BPoint(49, 29), 1},
	};
	size_t seen = 0;
	for (const ClickCase& c : cases) {
		SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
		int offset = c.blockEnd ? scale - 1 : 0;
		XProbe::Click(
			(int)area.left + c.x * scale + offset, (int)area.top + c.y * scale + offset, c.button);
		std::vector<Probe::Click> clicks;
		ASSERT_TRUE(WaitFor([&] {
			clicks = shown.probe->Clicks();
			return clicks.size() >= seen + 2;
		}));
		ASSERT_EQ(clicks.size(), seen + 2);
		const Probe::Click& down = clicks[seen];
		const Probe::Click& up = clicks[seen + 1];
		seen += 2;
		EXPECT_EQ(down.what, (uint32)B_MOUSE_DOWN);
		EXPECT_EQ(up.what, (uint32)B_MOUSE_UP);
		EXPECT_EQ(down.view, c.view);
		EXPECT_EQ(down.where, c.where);
		EXPECT_EQ(up.where, c.where);
		// The message has it in the window's coordinates.
		BPoint inWindow;
		ASSERT_EQ(down.message.FindPoint("where", &inWindow), B_OK);
		EXPECT_EQ(inWindow, BPoint(c.x, c.y));
		int32 buttons = 0;
		EXPECT_EQ(down.message.FindInt32("buttons", &buttons), B_OK);
		EXPECT_EQ(buttons, c.buttons);
		EXPECT_EQ(up.message.FindInt32("buttons", &buttons), B_OK);
		EXPECT_EQ(buttons, 0);
	}
	Quit(shown.window);
}

}
