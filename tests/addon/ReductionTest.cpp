#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "AnalyzerPlugin.h"

namespace {

std::vector<uint8> Rows(int32 count)
{
	return std::vector<uint8>((size_t)count * VIS_SPECTRUM_BINS, 0);
}

std::vector<uint32> Reduce(const std::vector<uint8>& rows, int32 rowCount)
{
	std::vector<uint32> values(20, 0xdeadbeef);
	AnalyzerPlugin::Reduce(rows.empty() ? NULL : rows.data(), rowCount, 20, values.data());
	return values;
}

} // namespace

TEST(ReductionTest, EachBarIsTheMeanOfThreeBinsOverAllRows)
{
	struct Case {
		const char* what;
		std::vector<uint8> rows;
		int32 rowCount;
		std::vector<uint32> expected;
	};
	std::vector<Case> cases;

	auto all255 = Rows(1);
	memset(all255.data(), 255, all255.size());
	cases.push_back({"one row of 255", all255, 1, std::vector<uint32>(20, 255)});

	auto ramp = Rows(1);
	for (int b = 0; b < VIS_SPECTRUM_BINS; b++)
		ramp[b] = (uint8)b;
	std::vector<uint32> rampBars;
	for (int i = 0; i < 20; i++)
		rampBars.push_back(3 * i + 1);
	cases.push_back({"bin b holds b", ramp, 1, rampBars});

	auto twoLevels = Rows(2);
	memset(twoLevels.data(), 200, VIS_SPECTRUM_BINS);
	memset(twoLevels.data() + VIS_SPECTRUM_BINS, 100, VIS_SPECTRUM_BINS);
	cases.push_back({"rows of 200 and 100", twoLevels, 2, std::vector<uint32>(20, 150)});

	auto rampAndZero = Rows(2);
	for (int b = 0; b < VIS_SPECTRUM_BINS; b++)
		rampAndZero[b] = (uint8)b;
	std::vector<uint32> halfBars;
	for (int i = 0; i < 20; i++)
		halfBars.push_back((9 * i + 3) / 6);
	cases.push_back({"ramp over zeros", rampAndZero, 2, halfBars});

	auto firstBin = Rows(2);
	firstBin[0] = 255;
	std::vector<uint32> bar0Is42(20, 0);
	bar0Is42[0] = 42;
	cases.push_back({"255 in bin 0 over two rows", firstBin, 2, bar0Is42});

	auto thirdBin = Rows(1);
	thirdBin[2] = 255;
	std::vector<uint32> bar0Is85(20, 0);
	bar0Is85[0] = 85;
	cases.push_back({"255 in bin 2", thirdBin, 1, bar0Is85});

	auto roundsDown = Rows(1);
	roundsDown[0] = 1;
	roundsDown[1] = 1;
	cases.push_back({"2 / 3 rounds down", roundsDown, 1, std::vector<uint32>(20, 0)});

	auto topBins = Rows(1);
	memset(topBins.data() + 60, 255, 16);
	cases.push_back({"bins 60 to 75 are not shown", topBins, 1, std::vector<uint32>(20, 0)});

	for (int32 count : {0, -1, -1000})
		cases.push_back({"no rows: nothing is read", {}, count, std::vector<uint32>(20, 0)});

	for (const Case& c : cases)
		EXPECT_EQ(Reduce(c.rows, c.rowCount), c.expected) << c.what;
}

// `rowCount` rows back to back, as Reduce reads them, that take a few
// hundred kilobytes of memory whatever their count: one block of rows mapped
// again and again over a range of address space. A block is a whole number
// of pages and of rows, so every row lies the same way in it.
class RepeatedRows {
public:
	// Rows in a block: 76 rows of 4096 bytes are 4096 rows of 76.
	static constexpr size_t kBlockRows = 4096;
	static constexpr size_t kBlockBytes = kBlockRows * VIS_SPECTRUM_BINS;

	RepeatedRows(size_t rowCount, const std::function<uint8(size_t row, int32 bin)>& byteAt)
	{
		size_t blocks = (rowCount + kBlockRows - 1) / kBlockRows;
		fSize = blocks * kBlockBytes;
		int file = memfd_create("rows", 0);
		if (file < 0 || ftruncate(file, kBlockBytes) != 0)
			return;
		void* block = mmap(NULL, kBlockBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
		if (block != MAP_FAILED) {
			for (size_t row = 0; row < kBlockRows; row++) {
				for (int32 bin = 0; bin < VIS_SPECTRUM_BINS; bin++)
					((uint8*)block)[row * VIS_SPECTRUM_BINS + bin] = byteAt(row, bin);
			}
			munmap(block, kBlockBytes);
		}
		void* range = mmap(NULL, fSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (range != MAP_FAILED) {
			fRows = (uint8*)range;
			for (size_t i = 0; i < blocks && fRows != NULL; i++) {
				if (mmap(fRows + i * kBlockBytes, kBlockBytes, PROT_READ, MAP_SHARED | MAP_FIXED,
						file, 0)
					== MAP_FAILED) {
					munmap(fRows, fSize);
					fRows = NULL;
				}
			}
		}
		close(file);
	}

	~RepeatedRows()
	{
		if (fRows != NULL)
			munmap(fRows, fSize);
	}

	const uint8* Rows() const { return fRows; }

private:
	uint8* fRows = NULL;
	size_t fSize = 0;
};

TEST(ReductionTest, ManyRowsNeitherOverflowNorLoseTheMean)
{
	// Enough rows that a bar's sum passes 2^32 (three bins of 255 in 6
	// million rows make 4.6e9), so that a sum of 32 bits, signed or not,
	// would wrap. The rows differ by bar and by row, so that each bar's
	// mean is its own.
	const int32 rowCount = 6000000;
	auto byteAt = [](size_t row, int32 bin) -> uint8 {
		int32 bar = bin / 3;
		// Bar i alternates between 255 and 255 - 2 * i row by row, for a
		// mean of 255 - i; bins 60 to 75 are not shown and stay 0.
		if (bar >= 20)
			return 0;
		return (uint8)(row % 2 == 0 ? 255 : 255 - 2 * bar);
	};
	RepeatedRows rows(rowCount, byteAt);
	ASSERT_NE(rows.Rows(), nullptr) << strerror(errno);

	std::vector<uint32> expected;
	for (uint32 bar = 0; bar < 20; bar++)
		expected.push_back(255 - bar);
	std::vector<uint32> values(20, 0xdeadbeef);
	AnalyzerPlugin::Reduce(rows.Rows(), rowCount, 20, values.data());
	EXPECT_EQ(values, expected);
}

TEST(ReductionTest, OtherBarCountsUseTheIntegerBinWidth)
{
	std::vector<uint8> rows(VIS_SPECTRUM_BINS);
	for (int b = 0; b < VIS_SPECTRUM_BINS; b++)
		rows[b] = (uint8)b;
	uint32 one = 0;
	AnalyzerPlugin::Reduce(rows.data(), 1, 1, &one);
	EXPECT_EQ(one, (uint32)(75 * 76 / 2 / 76));
	std::vector<uint32> all(76);
	AnalyzerPlugin::Reduce(rows.data(), 1, 76, all.data());
	for (int b = 0; b < 76; b++)
		EXPECT_EQ(all[b], (uint32)b);
}
