/*
 * Decodes a GIF held in memory into pixels of 0xRRGGBB, one vector per frame. A cursor hands out
 * the header, tables and blocks in file order; a read past the end yields zero and sets a flag
 * that stays set, so a truncated file ends in an error without a check after every read. An
 * image's sub-blocks are joined first, LZW then turns them into colour indices, and the frame's
 * table turns those into colours. The first error stops the decoding, and what was already stored
 * in the result stays there.
 */
#include "Gif.h"

#include <string.h>

#include <algorithm>

namespace {

// Keeps a reference to the bytes, so the vector must outlive the reader.
struct GifReader {
	const std::vector<uint8>& bytes;
	size_t offset = 0;
	bool failed = false;

	uint8 Byte()
	{
		if (offset >= bytes.size()) {
			failed = true;
			return 0;
		}
		return bytes[offset++];
	}

	uint16 Little16()
	{
		// The low byte is read in a statement of its own, because two Byte() calls in one
		// expression could run in either order. The bytes 0x2c 0x01 give 0x012c, which is 300.
		uint16 low = Byte();
		return uint16(low | Byte() << 8);
	}

	std::vector<uint32> Table(int32 entries)
	{
		std::vector<uint32> table;
		for (int32 i = 0; i < entries; i++) {
			uint32 r = Byte(), g = Byte(), b = Byte();
			table.push_back(r << 16 | g << 8 | b);
		}
		return table;
	}

	std::vector<uint8> SubBlocks()
	{
		std::vector<uint8> data;
		while (true) {
			uint8 length = Byte();
			// A zero length ends the chain; at the end of the input Byte() also gives zero, so the
			// loop cannot run on.
			if (failed || length == 0)
				return data;
			for (int i = 0; i < length; i++)
				data.push_back(Byte());
		}
	}
};

// Each code stands for a string stored as a chain: its last index in `suffix`, the code for the
// rest in `prefix`. With a minimum code size of 2, clear is 4, end is 5, the first new code is 6
// and reading starts with 3 bits.
bool DecodeLzw(const std::vector<uint8>& data, int32 minCodeSize, size_t pixelCount,
	std::vector<uint8>* out, std::string* error)
{
	const int32 clearCode = 1 << minCodeSize;
	const int32 endCode = clearCode + 1;
	std::vector<int32> prefix(4096, -1);
	std::vector<uint8> suffix(4096, 0);
	for (int32 i = 0; i < clearCode; i++)
		suffix[size_t(i)] = uint8(i);

	int32 codeSize = minCodeSize + 1;
	int32 next = endCode + 1;
	int32 previous = -1;
	uint32 bits = 0;
	int32 bitCount = 0;
	size_t position = 0;
	std::vector<uint8> entry;

	auto expand = [&](int32 code) {
		entry.clear();
		for (int32 c = code; c >= 0; c = prefix[size_t(c)])
			entry.push_back(suffix[size_t(c)]);
		std::reverse(entry.begin(), entry.end());
	};

	while (true) {
		while (bitCount < codeSize) {
			if (position >= data.size()) {
				*error = "LZW data ends without an end code";
				return false;
			}
			// Codes are packed from the lowest bit up. At most 11 bits are left over here, so 19
			// is the most `bits` ever holds.
			bits |= uint32(data[position++]) << bitCount;
			bitCount += 8;
		}
		const int32 code = int32(bits & ((1u << codeSize) - 1));
		bits >>= codeSize;
		bitCount -= codeSize;

		if (code == clearCode) {
			codeSize = minCodeSize + 1;
			next = endCode + 1;
			previous = -1;
			continue;
		}
		if (code == endCode)
			break;
		// The first code after a clear has no predecessor, so it is written out without defining a
		// new entry.
		if (previous < 0) {
			if (code >= clearCode) {
				*error = "first code after a clear is not a colour";
				return false;
			}
			out->push_back(uint8(code));
			previous = code;
			continue;
		}
		if (code < next) {
			expand(code);
		} else if (code == next) {
			// The code is the very one this step defines, so its string is the previous one plus
			// that string's own first index. After code 1, code 6 as the next free one gives 1, 1.
			expand(previous);
			entry.push_back(entry[0]);
		} else {
			*error = "LZW code " + std::to_string(code) + " not yet defined";
			return false;
		}
		out->insert(out->end(), entry.begin(), entry.end());
		// A full table takes no more entries, and codes stay 12 bits wide until a clear. Before
		// that the width grows as soon as the next code needs it: when `next` reaches 8, reading
		// goes from 3 to 4 bits.
		if (next < 4096) {
			prefix[size_t(next)] = previous;
			suffix[size_t(next)] = entry[0];
			next++;
			if (next == (1 << codeSize) && codeSize < 12)
				codeSize++;
		}
		previous = code;
	}
	if (out->size() != pixelCount) {
		*error = "LZW data holds " + std::to_string(out->size()) + " pixels instead of "
			+ std::to_string(pixelCount);
		return false;
	}
	return true;
}

} // namespace

bool DecodeGif(const std::vector<uint8>& bytes, GifFile* gif, std::string* error)
{
	GifReader reader{bytes};
	if (bytes.size() < 13) {
		*error = "too short";
		return false;
	}
	gif->version.assign(reinterpret_cast<const char*>(bytes.data()), 6);
	reader.offset = 6;
	gif->width = reader.Little16();
	gif->height = reader.Little16();
	const uint8 flags = reader.Byte();
	reader.Byte();
	reader.Byte();
	// The low three bits give the table's size as a power of two: 0 means 2 colours, 7 means 256.
	if (flags & 0x80)
		gif->globalTable = reader.Table(1 << ((flags & 7) + 1));

	// Carries the delay from a graphic control block to the image after it, which resets it so
	// that later frames don't inherit it.
	int32 delay = -1;
	while (!reader.failed) {
		const uint8 introducer = reader.Byte();
		if (introducer == 0x3b)
			break;
		if (introducer == 0x21) {
			const uint8 label = reader.Byte();
			std::vector<uint8> data = reader.SubBlocks();
			if (label == 0xf9 && data.size() == 4)
				delay = data[1] | data[2] << 8;
			else if (label == 0xff && data.size() == 14
				&& memcmp(data.data(), "NETSCAPE2.0", 11) == 0 && data[11] == 1) {
				// SubBlocks() drops the length bytes, so the 11-byte identifier and the 3-byte
				// block behind it arrive as 14 bytes, with the count in the last two.
				gif->loops = true;
				gif->loopCount = data[12] | data[13] << 8;
			}
			continue;
		}
		if (introducer != 0x2c) {
			*error = "unknown block " + std::to_string(introducer);
			return false;
		}
		GifFrame frame;
		frame.left = reader.Little16();
		frame.top = reader.Little16();
		frame.width = reader.Little16();
		frame.height = reader.Little16();
		frame.delay = delay;
		delay = -1;
		const uint8 imageFlags = reader.Byte();
		if (imageFlags & 0x40) {
			*error = "interlaced frame";
			return false;
		}
		std::vector<uint32> table = gif->globalTable;
		if (imageFlags & 0x80) {
			frame.localTable = true;
			table = reader.Table(1 << ((imageFlags & 7) + 1));
		}
		const int32 minCodeSize = reader.Byte();
		if (minCodeSize < 2 || minCodeSize > 8) {
			*error = "bad minimum code size";
			return false;
		}
		std::vector<uint8> data = reader.SubBlocks();
		std::vector<uint8> indices;
		if (!DecodeLzw(
				data, minCodeSize, size_t(frame.width) * size_t(frame.height), &indices, error)) {
			return false;
		}
		// With neither a global nor a local table the size is zero, and the first index already
		// fails here.
		for (uint8 index : indices) {
			if (index >= table.size()) {
				*error = "index beyond the colour table";
				return false;
			}
			frame.pixels.push_back(table[index]);
		}
		gif->frames.push_back(frame);
	}
	if (reader.failed) {
		*error = "file ends before its trailer";
		return false;
	}
	if (reader.offset != bytes.size()) {
		*error = "bytes after the trailer";
		return false;
	}
	return true;
}
