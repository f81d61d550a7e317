#include "RowFill.h"

#include <string.h>

#include "Cpu.h"

namespace kit {

namespace {

/* Rows shorter than this many bytes are filled plainly: the wide path needs
   at least one whole 32-byte store. */
const int32 kWideFillMinimum = 32;

inline void Store64(uint8* at, uint64 value)
{
	memcpy(at, &value, sizeof(value));
}

/* Rows shorter than a wide store, such as a narrow rectangle's interior: overlapping
   eight-byte stores, whose offsets are all multiples of four when count is,
   so a four-byte pattern stays in step. */
void FillShortRows(uint8* first, int32 bytesPerRow, int32 rows, int32 count, uint32 value)
{
	uint64 wide = (uint64)value | (uint64)value << 32;
	size_t stride = (size_t)bytesPerRow;
	uint8* row = first;
	// The length decides the stores, so it is looked at once, not per row.
	if (count > 16) {
		for (; rows > 0; rows--, row += stride) {
			for (int32 i = 0; i + 8 < count; i += 8)
				Store64(row + i, wide);
			Store64(row + count - 8, wide);
		}
	} else if (count >= 8) {
		for (; rows > 0; rows--, row += stride) {
			Store64(row, wide);
			Store64(row + count - 8, wide);
		}
	} else if (count >= 4) {
		for (; rows > 0; rows--, row += stride) {
			memcpy(row, &value, 4);
			memcpy(row + count - 4, &value, 4);
		}
	} else {
		for (; rows > 0; rows--, row += stride) {
			for (int32 i = 0; i < count; i++)
				row[i] = (uint8)value;
		}
	}
}

void FillRowsPlain(uint8* first, int32 bytesPerRow, int32 rows, int32 count, uint32 value)
{
	uint8 bytes[4];
	memcpy(bytes, &value, sizeof(bytes));
	bool oneByte = bytes[0] == bytes[1] && bytes[0] == bytes[2] && bytes[0] == bytes[3];
	for (int32 r = 0; r < rows; r++) {
		uint8* row = first + (size_t)r * bytesPerRow;
		if (oneByte) {
			memset(row, bytes[0], (size_t)count);
		} else {
			for (int32 i = 0; i + 4 <= count; i += 4)
				memcpy(row + i, &value, sizeof(value));
		}
	}
}

#ifdef KIT_RENDER_X86

/* One unaligned store at each end of a row and aligned stores between them:
   rows of a bitmap rarely start on a 32-byte boundary, and stores that cross
   cache lines cost twice as much. */
__attribute__((target("avx2"))) void FillRowsAvx2(
	uint8* first, int32 bytesPerRow, int32 rows, int32 count, uint32 value)
{
	const __m256i atStart = _mm256_set1_epi32((int)value);
	for (int32 r = 0; r < rows; r++) {
		uint8* row = first + (size_t)r * bytesPerRow;
		uint8* end = row + count;
		// The pattern as seen from four-byte boundaries, which the aligned
		// stores start on.
		uint32 phase = (uint32)((uintptr_t)row & 3) * 8;
		uint32 turned = phase == 0 ? value : (value << phase) | (value >> (32 - phase));
		const __m256i aligned = _mm256_set1_epi32((int)turned);

		_mm256_storeu_si256((__m256i*)row, atStart);
		uint8* at = (uint8*)(((uintptr_t)row + 32) & ~(uintptr_t)31);
		for (; at + 32 <= end; at += 32)
			_mm256_store_si256((__m256i*)at, aligned);
		_mm256_storeu_si256((__m256i*)(end - 32), atStart);
	}
}

#endif

}

void FillRows(uint8* first, int32 bytesPerRow, int32 rows, int32 count, uint32 value)
{
	if (rows <= 0 || count <= 0)
		return;
#ifdef KIT_RENDER_X86
	if (count >= kWideFillMinimum && HasAvx2()) {
		FillRowsAvx2(first, bytesPerRow, rows, count, value);
		return;
	}
#endif
	if (count < kWideFillMinimum)
		FillShortRows(first, bytesPerRow, rows, count, value);
	else
		FillRowsPlain(first, bytesPerRow, rows, count, value);
}

}
