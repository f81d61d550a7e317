#include "LzwEncoder.h"

#include <algorithm>

// GIF codes are at most 12 bits wide, so the table holds 4096 codes.
static const uint32 kMaxCodes = 4096;

// Hash slots, a power of two: twice the codes keeps probe chains short.
static const uint32 kTableSlots = 8192;

LzwEncoder::LzwEncoder() : fKeys(kTableSlots, 0), fCodes(kTableSlots, 0)
{
}

void LzwEncoder::Encode(
	const uint8* indices, size_t count, int32 minCodeSize, std::vector<uint8>* out)
{
	const uint32 clearCode = 1u << minCodeSize;
	const uint32 endCode = clearCode + 1;
	fBits = 0;
	fBitCount = 0;
	fCodeSize = minCodeSize + 1;
	ResetTable();
	uint32 nextCode = endCode + 1;
	PutCode(clearCode, out);

	if (count > 0) {
		uint32 prefix = indices[0];
		for (size_t i = 1; i < count; i++) {
			const uint32 key = ((prefix << 8) | indices[i]) + 1;
			uint32 slot = (key * 2654435761u) & (kTableSlots - 1);
			while (fKeys[slot] != 0 && fKeys[slot] != key)
				slot = (slot + 1) & (kTableSlots - 1);
			if (fKeys[slot] == key) {
				prefix = fCodes[slot];
				continue;
			}

			PutCode(prefix, out);
			// A decoder learns each code one step later than the encoder
			// makes it, so the width grows after the code 1 << width is made.
			fKeys[slot] = key;
			fCodes[slot] = uint16(nextCode);
			if (nextCode == (1u << fCodeSize) && fCodeSize < 12)
				fCodeSize++;
			nextCode++;
			if (nextCode == kMaxCodes) {
				PutCode(clearCode, out);
				ResetTable();
				fCodeSize = minCodeSize + 1;
				nextCode = endCode + 1;
			}
			prefix = indices[i];
		}
		PutCode(prefix, out);
		// Reading that last code, a decoder makes the code this encoder
		// made before it, and widens its codes when that fills the width.
		if (nextCode == (1u << fCodeSize) && fCodeSize < 12)
			fCodeSize++;
	}
	PutCode(endCode, out);
	if (fBitCount > 0)
		out->push_back(uint8(fBits));
}

void LzwEncoder::ResetTable()
{
	std::fill(fKeys.begin(), fKeys.end(), 0);
}

void LzwEncoder::PutCode(uint32 code, std::vector<uint8>* out)
{
	fBits |= code << fBitCount;
	fBitCount += fCodeSize;
	while (fBitCount >= 8) {
		out->push_back(uint8(fBits));
		fBits >>= 8;
		fBitCount -= 8;
	}
}
