/*
 * Counts unequal pixels in one pass that also builds the marked copy, saved only when the count is
 * not zero.
 */
#include "GoldenPicture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

void ExpectGoldenPicture(const Picture& actual, const std::string& name)
{
	const std::string golden = std::string(GOLDEN_DIR) + "/" + name;
	if (getenv("ZEDIZAZI_UPDATE_GOLDEN") != NULL) {
		EXPECT_TRUE(WritePng(golden, actual)) << golden;
		return;
	}
	Picture expected;
	ASSERT_TRUE(ReadPng(golden, &expected))
		<< golden << " is missing; tools/regenerate-golden writes it";
	// Unequal sizes return here, before the loop indexes both pictures with one `p`.
	ASSERT_EQ(actual.width, expected.width) << name;
	ASSERT_EQ(actual.height, expected.height) << name;
	int64 differing = 0;
	Picture diff = actual;
	for (size_t p = 0; p < actual.pixels.size(); p++) {
		bool same = actual.pixels[p] == expected.pixels[p];
		differing += !same;
		// Matching pixels dim to a quarter; the mask drops bits shifted in from the neighbouring
		// channel, so 0xffffff gives 0x3f3f3f.
		diff.pixels[p] = same ? (actual.pixels[p] >> 2) & 0x3f3f3f : 0xff00ff;
	}
	const std::string marked = std::string(DIFF_DIR) + "/diff-" + name;
	if (differing != 0)
		WritePng(marked, diff);
	EXPECT_EQ(differing, 0) << name << " differs from " << golden
							<< "; the differences are marked in " << marked;
}
