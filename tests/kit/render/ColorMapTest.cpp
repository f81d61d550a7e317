/*
 * Tests the 256-colour system palette, its lookup tables and tint_color. Key packs a colour into
 * the 15-bit index of index_map, Widen turns a 5-bit channel back into 8 bits, and Nearest
 * searches the whole palette, which gives an independent answer for each table slot. Tests that
 * need another palette alter a copy, since system_colors hands every caller the same map.
 */
#include <gtest/gtest.h>

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "render/ColorMap.h"

namespace {

// Keeps the top five bits of each channel, red highest: {255, 66, 66} gives 31, 8 and 8, so 31 *
// 1024 + 8 * 32 + 8 = 32008. Alpha plays no part.
uint32 Key(rgb_color c)
{
	return ((uint32)(c.red >> 3) << 10) | ((uint32)(c.green >> 3) << 5) | (uint32)(c.blue >> 3);
}

// Expects v from 0 to 31. Repeating its top three bits at the bottom reaches both ends of the
// range: 0 stays 0, 12 becomes 96 + 3 = 99 and 31 becomes 248 + 7 = 255.
uint8 Widen(uint32 v)
{
	return (uint8)((v << 3) | (v >> 2));
}

/* The nearest entry by exhaustive search, ties to the lowest index. */
int32 Nearest(const color_map& map, int32 r, int32 g, int32 b)
{
	int32 best = -1;
	int32 bestDistance = 0;
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map.color_list[i];
		int32 distance =
			(c.red - r) * (c.red - r) + (c.green - g) * (c.green - g) + (c.blue - b) * (c.blue - b);
		if (best < 0 || distance < bestDistance) {
			best = i;
			bestDistance = distance;
		}
	}
	return best;
}

int32 Distance(rgb_color a, rgb_color b)
{
	return std::max({abs(a.red - b.red), abs(a.green - b.green), abs(a.blue - b.blue)});
}

TEST(ColorMapTest, EntriesAreDistinctOpaqueAndRoundTrip)
{
	const color_map* map = system_colors();
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(map->id, 0);
	std::set<uint32> keys;
	for (int32 i = 0; i < 256; i++) {
		SCOPED_TRACE(testing::Message() << "entry " << i);
		const rgb_color& c = map->color_list[i];
		EXPECT_EQ(c.alpha, 255);
		EXPECT_EQ(c.red, Widen(c.red >> 3));
		EXPECT_EQ(c.green, Widen(c.green >> 3));
		EXPECT_EQ(c.blue, Widen(c.blue >> 3));
		EXPECT_EQ(map->index_map[Key(c)], i);
		keys.insert(Key(c));
	}
	EXPECT_EQ(keys.size(), 256u);
	EXPECT_EQ(map->color_list[0], (rgb_color{0, 0, 0, 255}));
	EXPECT_EQ(map->color_list[31], (rgb_color{255, 255, 255, 255}));
}

TEST(ColorMapTest, IndexMapHoldsTheNearestEntryForEveryKey)
{
	const color_map* map = system_colors();
	for (uint32 key = 0; key < 32768; key++) {
		int32 expected = Nearest(*map, Widen(key >> 10), Widen((key >> 5) & 31), Widen(key & 31));
		ASSERT_EQ(map->index_map[key], expected) << "key " << key;
	}
}

TEST(ColorMapTest, IndexSearchesMatchTheExhaustiveOneOnAnyPalette)
{
	// Both searches, on palettes that stress their pruning: the system map,
	// random colours, repeated colours (ties go to the lowest index), one
	// colour everywhere, and greys only.
	std::vector<std::pair<const char*, color_map>> palettes;
	color_map palette = *system_colors();
	palettes.push_back({"system", palette});
	// The fixed seed gives the same palette on every run. The top byte is taken because the low
	// bits of such a generator repeat after short cycles.
	uint32 state = 7;
	auto next = [&state] {
		state = state * 1664525u + 1013904223u;
		return (uint8)(state >> 24);
	};
	for (int32 i = 0; i < 256; i++)
		palette.color_list[i] = rgb_color{next(), next(), next(), 255};
	palettes.push_back({"random", palette});
	// Each block of five takes its first entry's colour: 5 to 9 share that of entry 5, so a search
	// must never answer 7.
	for (int32 i = 0; i < 256; i++)
		palette.color_list[i] = palette.color_list[i % 5 == 0 ? i : i / 5 * 5];
	palettes.push_back({"repeated", palette});
	for (int32 i = 0; i < 256; i++)
		palette.color_list[i] = rgb_color{200, 10, 90, 255};
	palettes.push_back({"one colour", palette});
	for (int32 i = 0; i < 256; i++)
		palette.color_list[i] =
			rgb_color{(uint8)(255 - i), (uint8)(255 - i), (uint8)(255 - i), 255};
	palettes.push_back({"greys", palette});

	for (auto& [name, map] : palettes) {
		std::vector<uint8> expected(32768);
		for (uint32 key = 0; key < 32768; key++) {
			expected[key] =
				(uint8)Nearest(map, Widen(key >> 10), Widen((key >> 5) & 31), Widen(key & 31));
		}
		for (kit::IndexSearch search : {kit::IndexSearch::kFastest, kit::IndexSearch::kPortable}) {
			SCOPED_TRACE(testing::Message() << name << ", search " << (int)search);
			// The map already holds answers, copied or from the previous search; overwriting them
			// exposes slots that a search leaves unwritten.
			memset(map.index_map, 0xcc, sizeof(map.index_map));
			kit::BuildIndexMap(&map, search);
			for (uint32 key = 0; key < 32768; key++)
				ASSERT_EQ(map.index_map[key], expected[key]) << "key " << key;
		}
	}
}

TEST(ColorMapTest, InversionMapHoldsTheInvertedColoursNearest)
{
	const color_map* map = system_colors();
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map->color_list[i];
		// Inverted entries stay on the 5-bit grid: 12 widens to 99, and 255 - 99 = 156 is 19
		// widened.
		EXPECT_EQ(map->inversion_map[i], Nearest(*map, 255 - c.red, 255 - c.green, 255 - c.blue))
			<< "entry " << i;
	}
	EXPECT_EQ(map->inversion_map[0], 31);
	EXPECT_EQ(map->inversion_map[31], 0);
}

TEST(ColorMapTest, HoldsTheGreysAndTheColourCube)
{
	// Entries 0 to 31 are the 32 greys, darkest first; every colour of the
	// 6 x 6 x 6 cube is drawn as an entry within one quantization step.
	const color_map* map = system_colors();
	for (uint32 v = 0; v < 32; v++)
		EXPECT_EQ(map->color_list[v], (rgb_color{Widen(v), Widen(v), Widen(v), 255})) << v;
	const uint8 levels[] = {0, 51, 102, 153, 204, 255};
	for (uint8 r : levels) {
		for (uint8 g : levels) {
			for (uint8 b : levels) {
				const rgb_color color = {r, g, b, 255};
				const rgb_color& drawn = map->color_list[map->index_map[Key(color)]];
				// Cutting a channel to five bits drops at most 7. Level 102 has key part 12, which
				// widens to 99, so an entry of exactly that value is off by 3.
				EXPECT_LE(Distance(drawn, color), 7) << (int)r << ", " << (int)g << ", " << (int)b;
			}
		}
	}
}

TEST(ColorMapTest, IsBuiltOnceForAllThreads)
{
	std::vector<const color_map*> seen(8, nullptr);
	std::vector<std::thread> threads;
	for (size_t i = 0; i < seen.size(); i++)
		threads.emplace_back([&seen, i] { seen[i] = system_colors(); });
	for (std::thread& thread : threads)
		thread.join();
	for (const color_map* map : seen)
		EXPECT_EQ(map, system_colors());
}

TEST(TintColorTest, MatchesTheNamedTints)
{
	struct Case {
		rgb_color color;
		float tint;
		rgb_color expected;
	};
	const rgb_color blue = {96, 128, 255, 255};
	// Lightening shrinks each channel's gap to 255 by one factor: in the first case 159 and 127
	// become 94 and 75, both about 0.59. Darkening scales the channels themselves. Alpha is kept,
	// tints past either end saturate at white or black, and NaN changes nothing.
	const Case cases[] = {
		{blue, B_LIGHTEN_1_TINT, {161, 180, 255, 255}},
		{blue, B_DARKEN_1_TINT, {82, 109, 218, 255}},
		{blue, B_NO_TINT, blue},
		{blue, B_LIGHTEN_MAX_TINT, {255, 255, 255, 255}},
		{blue, B_DARKEN_MAX_TINT, {0, 0, 0, 255}},
		{{0, 101, 200, 40}, B_LIGHTEN_2_TINT, {157, 196, 234, 40}},
		{{0, 101, 200, 40}, B_DARKEN_4_TINT, {0, 45, 89, 40}},
		{blue, -1.0f, {255, 255, 255, 255}},
		{blue, 3.0f, {0, 0, 0, 255}},
		{blue, NAN, blue},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "tint " << c.tint);
		EXPECT_EQ(tint_color(c.color, c.tint), c.expected);
	}
}

} // namespace
