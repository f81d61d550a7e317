#include <gtest/gtest.h>

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

#include <stdlib.h>

#include <algorithm>

#include "AnalyzerView.h"

namespace {

uint32 Key(rgb_color c)
{
	return ((uint32)(c.red >> 3) << 10) | ((uint32)(c.green >> 3) << 5) | (uint32)(c.blue >> 3);
}

int32 Distance(rgb_color a, rgb_color b)
{
	return std::max({abs(a.red - b.red), abs(a.green - b.green), abs(a.blue - b.blue)});
}

} // namespace

TEST(ColorsTest, TheMetersColoursDrawAsThemselvesInEightBits)
{
	// The meter draws into an 8-bit bitmap: each of its colours must pick a
	// system colour map entry within one quantization step of itself, or
	// the bars, their outlines, the text and the grid would change shade.
	const struct {
		const char* what;
		rgb_color color;
	} colors[] = {
		{"bar", AnalyzerView::kBarColor},
		{"text", tint_color(AnalyzerView::kBarColor, AnalyzerView::kTextTint)},
		{"outline", tint_color(AnalyzerView::kBarColor, AnalyzerView::kOutlineTint)},
		{"peak", AnalyzerView::kPeakColor},
		{"grid", AnalyzerView::kGridColor},
	};
	const color_map* map = system_colors();
	for (const auto& c : colors) {
		SCOPED_TRACE(c.what);
		const rgb_color& drawn = map->color_list[map->index_map[Key(c.color)]];
		EXPECT_LE(Distance(drawn, c.color), 7);
		// And the entry is the colour itself as a 15-bit key keeps it.
		EXPECT_EQ(Key(drawn), Key(c.color));
	}
}
