#ifndef ZEDIZAZI_TEST_ADDON_H
#define ZEDIZAZI_TEST_ADDON_H

#include <GraphicsDefs.h>
#include <SupportDefs.h>

// The test add-on's window, when its script opens one: its title, its
// content size, and the colour its view shows after the n-th Render (0
// before any), different from one Render to the next.
#define TEST_ADDON_WINDOW_TITLE "Test add-on window"
const int32 kTestAddonWindowWidth = 60;
const int32 kTestAddonWindowHeight = 40;

inline rgb_color TestAddonColor(int32 n)
{
	return rgb_color{(uint8)(n * 37), (uint8)(255 - n * 11), (uint8)(n * 5 + 40), 255};
}

#endif
