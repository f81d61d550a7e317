#ifndef TESTS_KIT_DISPLAY_X11_FIXTURE_H
#define TESTS_KIT_DISPLAY_X11_FIXTURE_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include <InterfaceDefs.h>
#include <KitTesting.h>
#include <Screen.h>

#include "ProbeWindow.h"
#include "WaitFor.h"
#include "XProbe.h"

/* Every test quits the windows it made; their X windows must be gone with them. */
class X11Test : public testing::Test {
protected:
	void TearDown() override
	{
		EXPECT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
		EXPECT_TRUE(XProbe::KitWindows().empty());
	}

	/* Shows the window, then waits until the server shows it and its view has drawn; its X
	   window, or 0. */
	static Window ShowAndFind(BWindow* window, const std::string& title, Probe& probe)
	{
		window->Show();
		Window found = XProbe::WaitForWindow(title);
		if (found == 0)
			return 0;
		bool shown = WaitFor([&] { return XProbe::IsShown(found) && probe.draws > 0; });
		return shown ? found : 0;
	}

	/* Quits from the test's thread: returns once the window is destroyed. */
	static void Quit(BWindow* window)
	{
		ASSERT_TRUE(window->Lock());
		window->Quit();
	}
};

/* The pixels of the screen inside frame that differ from the pattern seen through the
   system colours by more than the tolerance in any component, and where the first one is. */
inline int32 ScreenMismatches(
	BRect frame, const BBitmap* pattern, std::string* first, int tolerance = 0)
{
	BScreen screen;
	BBitmap* shot = NULL;
	if (screen.GetBitmap(&shot, false, &frame) != B_OK || shot == NULL) {
		*first = "no screenshot";
		return -1;
	}
	const rgb_color* colors = system_colors()->color_list;
	const uint8* indices = static_cast<const uint8*>(pattern->Bits());
	const uint8* pixels = static_cast<const uint8*>(shot->Bits());
	int32 width = frame.IntegerWidth() + 1;
	int32 height = frame.IntegerHeight() + 1;
	int32 mismatches = 0;
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			rgb_color want = colors[indices[y * pattern->BytesPerRow() + x]];
			const uint8* got = pixels + y * shot->BytesPerRow() + x * 4;
			if (abs(got[0] - want.blue) <= tolerance && abs(got[1] - want.green) <= tolerance
				&& abs(got[2] - want.red) <= tolerance) {
				continue;
			}
			if (mismatches++ == 0) {
				char text[128];
				snprintf(text, sizeof(text), "(%d, %d) is %d,%d,%d, not %d,%d,%d", (int)x, (int)y,
					got[2], got[1], got[0], want.red, want.green, want.blue);
				*first = text;
			}
		}
	}
	delete shot;
	return mismatches;
}

#endif
