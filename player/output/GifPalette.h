#ifndef ZEDIZAZI_GIF_PALETTE_H
#define ZEDIZAZI_GIF_PALETTE_H

#include <SupportDefs.h>

#include <unordered_map>
#include <vector>

// The colour table of a GIF frame, built from the colours the frame holds.
// Colours are 0xRRGGBB. Frames drawn from a 256-colour map fit exactly; a
// frame with more colours keeps its 256 most frequent ones, and every other
// colour is drawn as its nearest entry (squared distance in RGB).
class GifPalette {
public:
	static const int32 kMaxColors = 256;

	void Build(const uint32* colors, size_t count);

	int32 Size() const { return int32(fColors.size()); }
	uint32 ColorAt(int32 index) const { return fColors[size_t(index)]; }
	// log2 of the table's length in the file: the size rounded up to a
	// power of two, at least 2 entries.
	int32 SizeBits() const;

	// Build for the pixels colors[indices[i]] (B_RGB32 pixels: blue, green,
	// red, unused), with the same result, from the indices alone.
	void BuildIndexed(const uint8* indices, size_t count, const uint32* colors);

	// True when every entry of other is also an entry here.
	bool Covers(const GifPalette& other) const;

	// Writes one index per colour. Colours missing from the table get their
	// nearest entry.
	void Map(const uint32* colors, size_t count, uint8* indices);
	// Map for the pixels colors[source[i]], from the indices alone.
	void MapIndexed(const uint8* source, size_t count, const uint32* colors, uint8* indices);

private:
	uint8 Nearest(uint32 color) const;
	// The entry for a colour, nearest when it is not in the table.
	uint8 EntryFor(uint32 color);

	std::vector<uint32> fColors;
	std::unordered_map<uint32, uint8> fIndex;
	// Colours not in the table, with the entry they are drawn as.
	std::unordered_map<uint32, uint8> fNearest;
};

#endif
