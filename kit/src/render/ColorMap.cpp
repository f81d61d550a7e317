#include "ColorMap.h"

#include <InterfaceDefs.h>

#include <limits.h>
#include <string.h>

#include <algorithm>

#include "Cpu.h"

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
	return rgb_color{
		Expand5(color.red >> 3), Expand5(color.green >> 3), Expand5(color.blue >> 3), 255};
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

/* The component ranges of the cell of `side` keys a component whose first
   key has the 5-bit components `first`. */
struct Cell {
	int32 low[3];
	int32 high[3];

	explicit Cell(const uint32 first[3], uint32 side = kCellSide)
	{
		for (int32 c = 0; c < 3; c++) {
			low[c] = Expand5(first[c]);
			high[c] = Expand5(first[c] + side - 1);
		}
	}

	int32 Near(const rgb_color& color) const
	{
		return NearSquare(color.red, low[0], high[0]) + NearSquare(color.green, low[1], high[1])
			+ NearSquare(color.blue, low[2], high[2]);
	}

	int32 Far(const rgb_color& color) const
	{
		return FarSquare(color.red, low[0], high[0]) + FarSquare(color.green, low[1], high[1])
			+ FarSquare(color.blue, low[2], high[2]);
	}
};

/* The entries that can be the nearest for some key of the cell, in index
   order; returns their count. The entry nearest to the cell's farthest
   corner bounds the distance from any key in the cell to its nearest entry,
   so only the entries that come that close to the cell at all can be any
   key's nearest, ties included. */
int32 CellCandidates(const color_map& map, const Cell& cell, int32 candidates[256])
{
	int32 bound = INT_MAX;
	for (int32 i = 0; i < 256; i++)
		bound = std::min(bound, cell.Far(map.color_list[i]));
	int32 count = 0;
	for (int32 i = 0; i < 256; i++) {
		if (cell.Near(map.color_list[i]) <= bound)
			candidates[count++] = i;
	}
	return count;
}

/* Calls visit(cell, candidates, count) for every cell of keys. */
template <typename Visit>
void ForEachCell(const color_map& map, Visit visit)
{
	int32 candidates[256];
	for (uint32 red = 0; red < 32; red += kCellSide) {
		for (uint32 green = 0; green < 32; green += kCellSide) {
			for (uint32 blue = 0; blue < 32; blue += kCellSide) {
				const uint32 first[3] = {red, green, blue};
				Cell cell(first);
				int32 count = CellCandidates(map, cell, candidates);
				visit(first, candidates, count);
			}
		}
	}
}

void BuildIndexMapPortable(color_map* map)
{
	ForEachCell(*map, [map](const uint32 first[3], const int32* candidates, int32 count) {
		for (uint32 red = first[0]; red < first[0] + kCellSide; red++) {
			for (uint32 green = first[1]; green < first[1] + kCellSide; green++) {
				for (uint32 blue = first[2]; blue < first[2] + kCellSide; blue++) {
					int32 r = Expand5(red), g = Expand5(green), b = Expand5(blue);
					int32 best = 0;
					int32 bestDistance = INT_MAX;
					for (int32 k = 0; k < count; k++) {
						const rgb_color& c = map->color_list[candidates[k]];
						int32 distance = (c.red - r) * (c.red - r) + (c.green - g) * (c.green - g)
							+ (c.blue - b) * (c.blue - b);
						if (distance < bestDistance) {
							bestDistance = distance;
							best = candidates[k];
						}
					}
					map->index_map[(red << 10) | (green << 5) | blue] = (uint8)best;
				}
			}
		}
	});
}

#ifdef KIT_RENDER_X86

/* Candidates of a cell among `count` entries whose components are given
   apart (components[c][k]) with their indices, padded to a multiple of 8
   with entries farther than any colour: those whose least distance to the
   cell is at most the least of all the entries' greatest distances to it.
   Writes the candidates' components and indices the same way, padded, and
   returns their count. */
struct Entries {
	alignas(32) int32 components[3][256];
	alignas(32) int32 indices[256];
	int32 count = 0;

	// Beyond any component, by so little that 3 * (kFar - 0)^2 * 256 stays
	// within 31 bits.
	static constexpr int32 kFar = 1000;

	void Pad()
	{
		for (int32 k = count; k < ((count + 7) & ~7); k++) {
			for (int32 c = 0; c < 3; c++)
				components[c][k] = kFar;
			indices[k] = 255;
		}
	}
};

__attribute__((target("avx2"))) void CellCandidatesAvx2(
	const Entries& from, const Cell& cell, Entries* to)
{
	__m256i low[3], high[3];
	for (int32 c = 0; c < 3; c++) {
		low[c] = _mm256_set1_epi32(cell.low[c]);
		high[c] = _mm256_set1_epi32(cell.high[c]);
	}
	const __m256i zero = _mm256_setzero_si256();
	alignas(32) int32 nears[256];
	__m256i bound = _mm256_set1_epi32(INT_MAX);
	for (int32 k = 0; k < from.count; k += 8) {
		__m256i near = zero;
		__m256i far = zero;
		for (int32 c = 0; c < 3; c++) {
			__m256i v = _mm256_load_si256((const __m256i*)(from.components[c] + k));
			__m256i n = _mm256_max_epi32(
				_mm256_max_epi32(_mm256_sub_epi32(low[c], v), _mm256_sub_epi32(v, high[c])), zero);
			__m256i f = _mm256_max_epi32(_mm256_sub_epi32(v, low[c]), _mm256_sub_epi32(high[c], v));
			near = _mm256_add_epi32(near, _mm256_mullo_epi32(n, n));
			far = _mm256_add_epi32(far, _mm256_mullo_epi32(f, f));
		}
		_mm256_store_si256((__m256i*)(nears + k), near);
		bound = _mm256_min_epi32(bound, far);
	}
	__m128i half = _mm_min_epi32(_mm256_castsi256_si128(bound), _mm256_extracti128_si256(bound, 1));
	half = _mm_min_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
	half = _mm_min_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
	const int32 least = _mm_cvtsi128_si32(half);

	int32 count = 0;
	for (int32 k = 0; k < from.count; k++) {
		for (int32 c = 0; c < 3; c++)
			to->components[c][count] = from.components[c][k];
		to->indices[count] = from.indices[k];
		count += nears[k] <= least;
	}
	to->count = count;
	to->Pad();
}

/* The nearest candidate for each key of the cell, eight keys at a time (two
   greens of four blues): each candidate's distance and index make one
   number, distance * 256 + index, whose least is the nearest candidate with
   ties to the lowest index. */
__attribute__((target("avx2"))) void SearchCellAvx2(
	color_map* map, const uint32 first[3], const Entries& candidates)
{
	alignas(32) int32 greens[8], blues[8];
	for (int32 lane = 0; lane < 8; lane++) {
		greens[lane] = lane >> 2;
		blues[lane] = Expand5(first[2] + (lane & 3));
	}
	const __m256i b = _mm256_load_si256((const __m256i*)blues);
	for (uint32 red = first[0]; red < first[0] + kCellSide; red++) {
		const __m256i r = _mm256_set1_epi32(Expand5(red));
		for (uint32 green = first[1]; green < first[1] + kCellSide; green += 2) {
			alignas(32) int32 laneGreens[8];
			for (int32 lane = 0; lane < 8; lane++)
				laneGreens[lane] = Expand5(green + greens[lane]);
			const __m256i g = _mm256_load_si256((const __m256i*)laneGreens);
			__m256i best = _mm256_set1_epi32(INT_MAX);
			for (int32 k = 0; k < candidates.count; k++) {
				__m256i dr = _mm256_sub_epi32(r, _mm256_set1_epi32(candidates.components[0][k]));
				__m256i dg = _mm256_sub_epi32(g, _mm256_set1_epi32(candidates.components[1][k]));
				__m256i db = _mm256_sub_epi32(b, _mm256_set1_epi32(candidates.components[2][k]));
				__m256i distance = _mm256_add_epi32(
					_mm256_add_epi32(_mm256_mullo_epi32(dr, dr), _mm256_mullo_epi32(dg, dg)),
					_mm256_mullo_epi32(db, db));
				best = _mm256_min_epi32(best,
					_mm256_or_si256(
						_mm256_slli_epi32(distance, 8), _mm256_set1_epi32(candidates.indices[k])));
			}
			alignas(32) int32 nearest[8];
			_mm256_store_si256((__m256i*)nearest, best);
			for (int32 lane = 0; lane < 8; lane++) {
				uint32 key = (red << 10) | ((green + greens[lane]) << 5) | (first[2] + (lane & 3));
				map->index_map[key] = (uint8)(nearest[lane] & 255);
			}
		}
	}
}

/* Candidates in two steps: those of cells twice as wide from all entries,
   then those of each cell from its wide cell's. An entry that cannot be
   nearest anywhere in the wide cell cannot be in the cell either, and the
   cell's bound from fewer entries is only looser. */
void BuildIndexMapAvx2(color_map* map)
{
	Entries all;
	for (int32 i = 0; i < 256; i++) {
		all.components[0][i] = map->color_list[i].red;
		all.components[1][i] = map->color_list[i].green;
		all.components[2][i] = map->color_list[i].blue;
		all.indices[i] = i;
	}
	all.count = 256;
	const uint32 wide = 2 * kCellSide;
	Entries wideCandidates, candidates;
	for (uint32 red = 0; red < 32; red += wide) {
		for (uint32 green = 0; green < 32; green += wide) {
			for (uint32 blue = 0; blue < 32; blue += wide) {
				const uint32 wideFirst[3] = {red, green, blue};
				CellCandidatesAvx2(all, Cell(wideFirst, wide), &wideCandidates);
				for (uint32 sub = 0; sub < 8; sub++) {
					const uint32 first[3] = {red + (sub >> 2) * kCellSide,
						green + ((sub >> 1) & 1) * kCellSide, blue + (sub & 1) * kCellSide};
					CellCandidatesAvx2(wideCandidates, Cell(first), &candidates);
					SearchCellAvx2(map, first, candidates);
				}
			}
		}
	}
}

#endif

} // namespace

void BuildIndexMap(color_map* map, IndexSearch search)
{
#ifdef KIT_RENDER_X86
	if (search == IndexSearch::kFastest && HasAvx2()) {
		BuildIndexMapAvx2(map);
		return;
	}
#endif
	(void)search;
	BuildIndexMapPortable(map);
}

namespace {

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

	BuildIndexMap(map, IndexSearch::kFastest);
	// An entry's inverse is an exact expansion too (255 - Expand5(v) is
	// Expand5(31 - v)), so index_map holds its nearest entry.
	for (int32 i = 0; i < 256; i++) {
		const rgb_color& c = map->color_list[i];
		map->inversion_map[i] = map->index_map[Rgb15(255 - c.red, 255 - c.green, 255 - c.blue)];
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

} // namespace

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

} // namespace kit
