#include "GifPalette.h"

#include <string.h>

#include <algorithm>

void GifPalette::Build(const uint32* colors, size_t count)
{
	fColors.clear();
	fIndex.clear();
	fNearest.clear();

	// Counted run by run: frames of a window are mostly long runs of one
	// colour, so the map is touched far less often than once per pixel.
	std::unordered_map<uint32, uint64> counts;
	std::vector<uint32> order;
	size_t i = 0;
	while (i < count) {
		const uint32 color = colors[i];
		size_t end = i + 1;
		while (end < count && colors[end] == color)
			end++;
		// An existing count is left as it is, so a colour joins the order only at its first run. A
		// table that needs no cut keeps this order of first appearance.
		auto inserted = counts.emplace(color, 0);
		if (inserted.second)
			order.push_back(color);
		inserted.first->second += end - i;
		i = end;
	}

	if (order.size() > size_t(kMaxColors)) {
		// Most frequent first; equal counts by colour, so that the result
		// does not depend on the hash map.
		std::sort(order.begin(), order.end(), [&counts](uint32 a, uint32 b) {
			uint64 countA = counts[a];
			uint64 countB = counts[b];
			return countA != countB ? countA > countB : a < b;
		});
		order.resize(kMaxColors);
	}
	fColors = order;
	for (size_t index = 0; index < fColors.size(); index++)
		fIndex.emplace(fColors[index], uint8(index));
}

// 0xRRGGBB of a B_RGB32 pixel as it lies in memory.
static uint32 ColorOfPixel(uint32 pixel)
{
	uint8 bytes[4];
	memcpy(bytes, &pixel, 4);
	return uint32(bytes[2]) << 16 | uint32(bytes[1]) << 8 | bytes[0];
}

void GifPalette::BuildIndexed(const uint8* indices, size_t count, const uint32* colors)
{
	fColors.clear();
	fIndex.clear();
	fNearest.clear();
	// Colours in the order they first appear, as Build takes them; at most
	// 256 indices name at most 256 colours, so none is dropped. Two indices
	// of one colour make one entry.
	bool seen[256] = {};
	for (size_t i = 0; i < count; i++) {
		const uint8 index = indices[i];
		if (seen[index])
			continue;
		seen[index] = true;
		const uint32 color = ColorOfPixel(colors[index]);
		if (fIndex.emplace(color, uint8(fColors.size())).second)
			fColors.push_back(color);
	}
}

int32 GifPalette::SizeBits() const
{
	// Starting at 1 gives one or two colours 1 bit; 3 colours take 2 bits and 256 take 8.
	int32 bits = 1;
	while ((1 << bits) < Size())
		bits++;
	return bits;
}

bool GifPalette::Covers(const GifPalette& other) const
{
	for (uint32 color : other.fColors) {
		if (fIndex.find(color) == fIndex.end())
			return false;
	}
	return true;
}

void GifPalette::MapIndexed(const uint8* source, size_t count, const uint32* colors, uint8* indices)
{
	// Each source index's entry, looked up once.
	uint8 entry[256];
	bool known[256] = {};
	for (size_t i = 0; i < count; i++) {
		const uint8 index = source[i];
		if (!known[index]) {
			entry[index] = EntryFor(ColorOfPixel(colors[index]));
			known[index] = true;
		}
		indices[i] = entry[index];
	}
}

uint8 GifPalette::EntryFor(uint32 color)
{
	auto found = fIndex.find(color);
	if (found != fIndex.end())
		return found->second;
	auto near = fNearest.find(color);
	if (near == fNearest.end())
		near = fNearest.emplace(color, Nearest(color)).first;
	return near->second;
}

void GifPalette::Map(const uint32* colors, size_t count, uint8* indices)
{
	uint32 lastColor = 0;
	uint8 lastIndex = 0;
	bool haveLast = false;
	for (size_t i = 0; i < count; i++) {
		const uint32 color = colors[i];
		// A run of one colour costs one lookup. The flag is needed because black is 0, the same as
		// the initial lastColor.
		if (!haveLast || color != lastColor) {
			auto found = fIndex.find(color);
			if (found != fIndex.end())
				lastIndex = found->second;
			else {
				auto near = fNearest.find(color);
				if (near == fNearest.end())
					near = fNearest.emplace(color, Nearest(color)).first;
				lastIndex = near->second;
			}
			lastColor = color;
			haveLast = true;
		}
		indices[i] = lastIndex;
	}
}

uint8 GifPalette::Nearest(uint32 color) const
{
	uint8 best = 0;
	// The largest possible distance is 3 * 255 * 255 = 195075, so any entry beats this start
	// value.
	int32 bestDistance = INT32_MAX;
	for (size_t index = 0; index < fColors.size(); index++) {
		const int32 dr = int32((color >> 16) & 0xff) - int32((fColors[index] >> 16) & 0xff);
		const int32 dg = int32((color >> 8) & 0xff) - int32((fColors[index] >> 8) & 0xff);
		const int32 db = int32(color & 0xff) - int32(fColors[index] & 0xff);
		const int32 distance = dr * dr + dg * dg + db * db;
		// The strict comparison lets the lowest index win a tie.
		if (distance < bestDistance) {
			bestDistance = distance;
			best = uint8(index);
		}
	}
	return best;
}
