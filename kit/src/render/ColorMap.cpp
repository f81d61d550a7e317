#include "ColorMap.h"

#include <InterfaceDefs.h>

#include <string.h>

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

	for (uint32 key = 0; key < 32768; key++) {
		map->index_map[key] = NearestColorIndex(*map, Expand5(key >> 10),
			Expand5((key >> 5) & 31), Expand5(key & 31));
	}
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
