#ifndef ZEDIZAZI_LZW_ENCODER_H
#define ZEDIZAZI_LZW_ENCODER_H

#include <SupportDefs.h>

#include <vector>

// Compresses palette indices with the variable-length LZW of GIF pictures:
// codes start one bit wider than the minimum code size, grow to at most 12
// bits, and a clear code restarts the table when it is full. Codes are packed
// least significant bit first. The caller splits the result into sub-blocks.
class LzwEncoder {
public:
	LzwEncoder();

	// Every index must be below 1 << minCodeSize; minCodeSize is 2 to 8.
	void Encode(const uint8* indices, size_t count, int32 minCodeSize, std::vector<uint8>* out);

private:
	void ResetTable();
	void PutCode(uint32 code, std::vector<uint8>* out);

	// Open addressing: key (prefix << 8 | index) + 1, zero for a free slot.
	std::vector<uint32> fKeys;
	std::vector<uint16> fCodes;
	uint32 fBits = 0;
	int32 fBitCount = 0;
	int32 fCodeSize = 0;
};

#endif
