/*
 * Checks the window scale derived from X resource text, from missing or malformed entries to the
 * density at which the scale becomes 2.
 */
#include <gtest/gtest.h>

#include "display/X11Resources.h"

namespace {

struct DpiCase {
	const char* name;
	const char* resources;
	int32 scale;
};

// The step lies at 144, one and a half times the usual 96: 143.9 still gives 1. Entries that
// cannot be used also give 1.
const DpiCase kCases[] = {
	{"none", NULL, 1},
	{"empty", "", 1},
	{"no_dpi", "Xft.antialias:\t1\nXcursor.size:\t48\n", 1},
	{"usual", "Xft.dpi:\t96\n", 1},
	{"just_below", "Xft.dpi:\t143.9\n", 1},
	{"dense", "Xft.dpi:\t144\n", 2},
	{"denser", "Xft.dpi:\t192\n", 2},
	{"fraction", "Xft.dpi: 144.0", 2},
	{"among_others", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
	{"blanks_around", "  Xft.dpi  :  192  \n", 2},
	{"last_wins", "Xft.dpi:\t192\nXft.dpi:\t96\n", 1},
	{"not_a_number", "Xft.dpi:\tlarge\n", 1},
	{"number_and_more", "Xft.dpi:\t192x\n", 1},
	{"other_name_ending_alike", "MyXft.dpi:\t192\n", 1},
	{"longer_name", "Xft.dpiScale:\t192\n", 1},
	{"carriage_return", "Xft.dpi:\t192\r\n", 2},
};

TEST(X11ResourcesTest, DenseScreensShowWindowsTwiceAsLarge)
{
	for (const DpiCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(kit::ScaleForResources(c.resources), c.scale);
	}
}

}
