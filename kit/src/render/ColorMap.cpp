#include "ColorMap.h"

#include <InterfaceDefs.h>

#include <limits.h>
#include <string.h>

#include <algorithm>

namespace kit {

namespace {

/* Colours that the map holds beyond its greys and its colour cube, each
   exactly after quantization: a light blue (with its lighter and darker
   tints and a ramp toward black), a light red (with a ramp toward black)
   and a mid grey, all common in interface drawing, where the cube's steps
   of 51 would be too coarse. */
const rgb_color kBlue = {96, 128, 255, 255};
const rgb_color kRed = {255, 64, 64, 255};
const rgb_color kMidGrey = {96, 96, 96, 255};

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

/* The index map's keys in cells of kCellSide values per component: 8 x 8 x 8
   cells of 64 keys. */
const uint32 kCellSide = 4;

/* The squared distance from the component value to the range [low, high],
   and to the range's far end. */
inline int32 NearSquare(int32 value, int32 low, int32 high)
{
	int32 d = value < low ? low - value : value > high ? value - high : 0;
	return d * d;
}

inline int32 FarSquare(int32 value, int32 low, int32 high)
{
	int32 d = value - low > high - value ? value - low : high - value;
	return d * d;
}

/* index_map: the nearest entry for every 15-bit key, the same as
   NearestColorIndex gives, at a tenth of the cost of asking it for every
   key. For each cell of keys, the entry nearest to the cell's farthest
   corner bounds the distance from any key in the cell to its nearest
   entry, so only the entries that come that close to the cell at all can
   be any key's nearest; those are searched for each key, in index order,
   so that ties still go to the lowest index. */
void BuildIndexMap(color_map* map)
{
	int32 candidates[256];
	for (uint32 cellRed = 0; cellRed < 32; cellRed += kCellSide) {
		for (uint32 cellGreen = 0; cellGreen < 32; cellGreen += kCellSide) {
			for (uint32 cellBlue = 0; cellBlue < 32; cellBlue += kCellSide) {
				const int32 low[3] = {Expand5(cellRed), Expand5(cellGreen), Expand5(cellBlue)};
				const int32 high[3] = {Expand5(cellRed + kCellSide - 1),
					Expand5(cellGreen + kCellSide - 1), Expand5(cellBlue + kCellSide - 1)};
				int32 bound = INT_MAX;
				for (int32 i = 0; i < 256; i++) {
					const rgb_color& c = map->color_list[i];
					bound = std::min(bound, FarSquare(c.red, low[0], high[0])
						+ FarSquare(c.green, low[1], high[1]) + FarSquare(c.blue, low[2], high[2]));
				}
				int32 count = 0;
				for (int32 i = 0; i < 256; i++) {
					const rgb_color& c = map->color_list[i];
					if (NearSquare(c.red, low[0], high[0]) + NearSquare(c.green, low[1], high[1])
							+ NearSquare(c.blue, low[2], high[2])
						<= bound) {
						candidates[count++] = i;
					}
				}

				for (uint32 red = cellRed; red < cellRed + kCellSide; red++) {
					for (uint32 green = cellGreen; green < cellGreen + kCellSide; green++) {
						for (uint32 blue = cellBlue; blue < cellBlue + kCellSide; blue++) {
							int32 r = Expand5(red), g = Expand5(green), b = Expand5(blue);
							int32 best = 0;
							int32 bestDistance = INT_MAX;
							for (int32 k = 0; k < count; k++) {
								const rgb_color& c = map->color_list[candidates[k]];
								int32 distance = (c.red - r) * (c.red - r)
									+ (c.green - g) * (c.green - g) + (c.blue - b) * (c.blue - b);
								if (distance < bestDistance) {
									bestDistance = distance;
									best = candidates[k];
								}
							}
							map->index_map[(red << 10) | (green << 5) | blue] = (uint8)best;
						}
					}
				}
			}
		}
	}
}

/* Layout of color_list, every entry an exact 5-bit expansion per component,
   all distinct, alpha 255:
     0 .. 31    the 32 greys, black at 0 and white at 31;
     32 .. 35   the light blue, its lighter and darker tints, the light red
                (the mid grey is grey 12 and already present);
     36 .. 245  the 6 x 6 x 6 cube, red slowest, blue fastest, without its six
                greys;
     246 .. 252 the light blue toward black, 7/8 down to 1/8;
     253 .. 255 the light red toward black, 7/8 down to 5/8, where the map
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

	builder.Add(kBlue);
	builder.Add(tint_color(kBlue, B_LIGHTEN_1_TINT));
	builder.Add(tint_color(kBlue, B_DARKEN_1_TINT));
	builder.Add(kRed);
	builder.Add(kMidGrey);

	for (uint8 r : kCubeLevels) {
		for (uint8 g : kCubeLevels) {
			for (uint8 b : kCubeLevels)
				builder.Add(rgb_color{r, g, b, 255});
		}
	}

	builder.AddRampToBlack(kBlue);
	builder.AddRampToBlack(kRed);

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
