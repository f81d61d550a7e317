#include "ColorMap.h"

#include <InterfaceDefs.h>

#include <limits.h>
#include <string.h>

#include "Cpu.h"

namespace kit {

namespace {

/* The analyzer's colours, which the map holds exactly after quantization. */
const rgb_color kBarColor = {96, 128, 255, 255};
const rgb_color kPeakColor = {255, 64, 64, 255};
const rgb_color kGridColor = {96, 96, 96, 255};

/* The six levels per component of the colour cube. */
const uint8 kCubeLevels[6] = {0, 51, 102, 153, 204, 255};

/* Steps of the ramps toward black that fill the last slots: entry k of a
   ramp is the colour scaled by k / kRampSteps, for k from kRampSteps - 1
   down to 1. Eight steps give more candidates than the slots left over. */
const int32 kRampSteps = 8;

/* Truncates to the 15-bit key and widens back, which is what drawing a colour
   into a B_CMAP8 target does: every component moves by at most 7. */
rgb_color Quantize(rgb_color color)
{
	return rgb_color{Expand5(color.red >> 3), Expand5(color.green >> 3),
		Expand5(color.blue >> 3), 255};
}

class Builder {
public:
	explicit Builder(color_map* map) : fMap(map) { memset(fUsed, 0, sizeof(fUsed)); }

	bool IsFull() const { return fCount == 256; }

	/* Adds the quantized colour unless the map is full or already holds it. */
	void Add(rgb_color color)
	{
		rgb_color q = Quantize(color);
		uint32 key = Rgb15(q.red, q.green, q.blue);
		if (IsFull() || fUsed[key])
			return;
		fUsed[key] = true;
		fMap->color_list[fCount++] = q;
	}

	void AddRampToBlack(rgb_color color)
	{
		for (int32 k = kRampSteps - 1; k >= 1; k--) {
			Add(rgb_color{(uint8)((color.red * k + kRampSteps / 2) / kRampSteps),
				(uint8)((color.green * k + kRampSteps / 2) / kRampSteps),
				(uint8)((color.blue * k + kRampSteps / 2) / kRampSteps), 255});
		}
	}

private:
	color_map* fMap;
	int32 fCount = 0;
	bool fUsed[32768];
};

#ifdef KIT_RENDER_X86

/* The same exhaustive search as NearestColorIndex, eight entries at a time:
   32768 keys against 256 entries is the bulk of starting up otherwise. Each
   lane keeps the first entry at its least distance, and the lanes' winners
   are compared by distance and then index, so ties still go to the lowest
   index. */
__attribute__((target("avx2"))) void BuildIndexMapAvx2(color_map* map)
{
	alignas(32) int32 reds[256], greens[256], blues[256];
	for (int32 i = 0; i < 256; i++) {
		reds[i] = map->color_list[i].red;
		greens[i] = map->color_list[i].green;
		blues[i] = map->color_list[i].blue;
	}
	const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
	const __m256i eight = _mm256_set1_epi32(8);
	for (uint32 key = 0; key < 32768; key++) {
		const __m256i red = _mm256_set1_epi32(Expand5(key >> 10));
		const __m256i green = _mm256_set1_epi32(Expand5((key >> 5) & 31));
		const __m256i blue = _mm256_set1_epi32(Expand5(key & 31));
		__m256i best = _mm256_set1_epi32(INT_MAX);
		__m256i bestIndex = _mm256_setzero_si256();
		__m256i index = laneIndex;
		for (int32 i = 0; i < 256; i += 8) {
			__m256i dr = _mm256_sub_epi32(_mm256_load_si256((const __m256i*)(reds + i)), red);
			__m256i dg = _mm256_sub_epi32(_mm256_load_si256((const __m256i*)(greens + i)), green);
			__m256i db = _mm256_sub_epi32(_mm256_load_si256((const __m256i*)(blues + i)), blue);
			__m256i distance = _mm256_add_epi32(
				_mm256_add_epi32(_mm256_mullo_epi32(dr, dr), _mm256_mullo_epi32(dg, dg)),
				_mm256_mullo_epi32(db, db));
			__m256i closer = _mm256_cmpgt_epi32(best, distance);
			best = _mm256_min_epi32(best, distance);
			bestIndex = _mm256_blendv_epi8(bestIndex, index, closer);
			index = _mm256_add_epi32(index, eight);
		}
		alignas(32) int32 distances[8], indices[8];
		_mm256_store_si256((__m256i*)distances, best);
		_mm256_store_si256((__m256i*)indices, bestIndex);
		int32 winner = 0;
		for (int32 lane = 1; lane < 8; lane++) {
			if (distances[lane] < distances[winner]
				|| (distances[lane] == distances[winner] && indices[lane] < indices[winner])) {
				winner = lane;
			}
		}
		map->index_map[key] = (uint8)indices[winner];
	}
}

#endif

/* index_map: the nearest entry for every 15-bit key. */
void BuildIndexMap(color_map* map)
{
#ifdef KIT_RENDER_X86
	if (HasAvx2()) {
		BuildIndexMapAvx2(map);
		return;
	}
#endif
	for (uint32 key = 0; key < 32768; key++) {
		map->index_map[key] = NearestColorIndex(*map, Expand5(key >> 10),
			Expand5((key >> 5) & 31), Expand5(key & 31));
	}
}

/* Layout of color_list, every entry an exact 5-bit expansion per component,
   all distinct, alpha 255:
     0 .. 31    the 32 greys, black at 0 and white at 31;
     32 .. 35   the bar colour, its lighter and darker tints, the peak colour
                (the grid colour is grey 12 and already present);
     36 .. 245  the 6 x 6 x 6 cube, red slowest, blue fastest, without its six
                greys;
     246 .. 252 the bar colour toward black, 7/8 down to 1/8;
     253 .. 255 the peak colour toward black, 7/8 down to 5/8, where the map
                is full.
   Because the entries are exact expansions, index_map of an entry's own key
   is that entry. */
void BuildColorMap(color_map* map)
{
	memset(map, 0, sizeof(*map));
	map->id = 0;

	Builder builder(map);
	for (uint32 v = 0; v < 32; v++)
		builder.Add(rgb_color{Expand5(v), Expand5(v), Expand5(v), 255});

	builder.Add(kBarColor);
	builder.Add(tint_color(kBarColor, B_LIGHTEN_1_TINT));
	builder.Add(tint_color(kBarColor, B_DARKEN_1_TINT));
	builder.Add(kPeakColor);
	builder.Add(kGridColor);

	for (uint8 r : kCubeLevels) {
		for (uint8 g : kCubeLevels) {
			for (uint8 b : kCubeLevels)
				builder.Add(rgb_color{r, g, b, 255});
		}
	}

	builder.AddRampToBlack(kBarColor);
	builder.AddRampToBlack(kPeakColor);

	BuildIndexMap(map);
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map->color_list[i];
		map->inversion_map[i] = NearestColorIndex(*map, 255 - c.red, 255 - c.green,
			255 - c.blue);
	}
}

struct Tables {
	color_map map;
	uint32 pixels[256];

	Tables()
	{
		BuildColorMap(&map);
		for (int32 i = 0; i < 256; i++) {
			const rgb_color& c = map.color_list[i];
			const uint8 bytes[4] = {c.blue, c.green, c.red, 255};
			memcpy(&pixels[i], bytes, sizeof(bytes));
		}
	}
};

const Tables& SystemTables()
{
	// Built on first use; C++ makes the initialization thread-safe. Never
	// freed, so that drawing from static destructors stays valid.
	static const Tables* tables = new Tables;
	return *tables;
}

}

uint8 NearestColorIndex(const color_map& map, uint8 red, uint8 green, uint8 blue)
{
	int32 best = 0;
	int32 bestDistance = 0x7fffffff;
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map.color_list[i];
		int32 dr = (int32)c.red - red;
		int32 dg = (int32)c.green - green;
		int32 db = (int32)c.blue - blue;
		int32 distance = dr * dr + dg * dg + db * db;
		if (distance < bestDistance) {
			bestDistance = distance;
			best = i;
		}
	}
	return (uint8)best;
}

const color_map& SystemColorMap()
{
	return SystemTables().map;
}

const uint32* SystemColorPixels()
{
	return SystemTables().pixels;
}

}
