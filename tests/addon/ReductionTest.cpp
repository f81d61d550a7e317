#include <gtest/gtest.h>

#include <string.h>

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

}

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

TEST(ReductionTest, ManyRowsNeitherOverflowNorLoseTheMean)
{
	// Enough full rows that a 32-bit sum of one bar would overflow.
	const int32 rowCount = 3000000;
	std::vector<uint8> rows((size_t)rowCount * VIS_SPECTRUM_BINS, 255);
	EXPECT_EQ(Reduce(rows, rowCount), std::vector<uint32>(20, 255));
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
