#include "RowFill.h"

#include <string.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KIT_ROW_FILL_AVX2 1
#endif

namespace kit {

namespace {

/* Rows shorter than this many bytes are filled plainly: the wide path needs
   at least one whole 32-byte store. */
const int32 kWideFillMinimum = 32;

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

#ifdef KIT_ROW_FILL_AVX2

/* One unaligned store at each end of a row and aligned stores between them:
   rows of a bitmap rarely start on a 32-byte boundary, and stores that cross
   cache lines cost twice as much. */
__attribute__((target("avx2"))) void FillRowsAvx2(uint8* first, int32 bytesPerRow, int32 rows,
	int32 count, uint32 value)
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

bool HasAvx2()
{
	static const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
	return hasAvx2;
}

#endif

}

void FillRows(uint8* first, int32 bytesPerRow, int32 rows, int32 count, uint32 value)
{
	if (rows <= 0 || count <= 0)
		return;
#ifdef KIT_ROW_FILL_AVX2
	if (count >= kWideFillMinimum && HasAvx2()) {
		FillRowsAvx2(first, bytesPerRow, rows, count, value);
		return;
	}
#endif
	FillRowsPlain(first, bytesPerRow, rows, count, value);
}

}
