#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "render/RowFill.h"

namespace kit {
namespace {

/* Rows of every length up to a few wide stores, starting at every phase of
   a 32-byte boundary, must hold the repeated value and nothing else may
   change: both the plain and the wide path are covered. */
TEST(RowFillTest, FillsExactlyTheRowsBytes)
{
	const uint8 kUntouched = 0x5a;
	const int32 kRows = 3;
	const int32 kBytesPerRow = 160;
	const uint8 pixel[4] = {0x11, 0x22, 0x33, 0xff};
	uint32 value;
	memcpy(&value, pixel, sizeof(value));

	alignas(32) static uint8 memory[kRows * kBytesPerRow + 64];
	for (int32 phase = 0; phase < 32; phase++) {
		for (int32 count = 0; count <= 136; count += 4) {
			SCOPED_TRACE(testing::Message() << "phase " << phase << ", " << count << " bytes");
			memset(memory, kUntouched, sizeof(memory));
			uint8* first = memory + phase;
			FillRows(first, kBytesPerRow, kRows, count, value);
			for (int32 i = 0; i < (int32)sizeof(memory); i++) {
				int32 offset = i - phase;
				int32 inRow = offset % kBytesPerRow;
				bool filled = offset >= 0 && offset < kRows * kBytesPerRow && inRow < count;
				uint8 expected = filled ? pixel[inRow % 4] : kUntouched;
				ASSERT_EQ(memory[i], expected) << "byte " << i;
			}
		}
	}
}

TEST(RowFillTest, FillsOddLengthsWithOneByte)
{
	const uint8 kUntouched = 0x5a;
	std::vector<uint8> memory(200, kUntouched);
	for (int32 count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 31, 33, 63, 65, 99}) {
		SCOPED_TRACE(testing::Message() << count << " bytes");
		std::fill(memory.begin(), memory.end(), kUntouched);
		FillRows(memory.data() + 3, 100, 1, count, 0x07070707u);
		for (int32 i = 0; i < (int32)memory.size(); i++)
			ASSERT_EQ(memory[i], i >= 3 && i < 3 + count ? 0x07 : kUntouched) << "byte " << i;
	}
}

}
}
