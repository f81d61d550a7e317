/*
 * Tests the falling peak marks by calling UpdatePeak with made-up clock readings in microseconds,
 * so no test has to wait. A value is written straight into the view's data, a frame is run at a
 * chosen time, and the peak, its hold and its time stamp are read back. The view is never attached
 * to a window and nothing is drawn.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AnalyzerView.h"

namespace {

class PeakHoldTest : public testing::Test {
protected:
	PeakHoldTest() : fView(BRect(0, 0, 249, 99), "view", B_FOLLOW_NONE, B_WILL_DRAW) {}

	void SetValue(uint32 value) { fView.DataPointer()[0] = value; }
	void Frame(bigtime_t now) { fView.UpdatePeak(0, now); }
	uint32 Peak() const { return fView.PeakAt(0); }
	bigtime_t Hold() const { return fView.PeakHoldAt(0); }

	AnalyzerView fView;
};

const bigtime_t kStart = 5000000;

}

TEST_F(PeakHoldTest, HoldsThenFallsOneUnitAtATimeEachWaitHalvingAndStrictly)
{
	SetValue(100);
	Frame(kStart);
	EXPECT_EQ(Peak(), 100u);
	EXPECT_EQ(Hold(), 300000);
	SetValue(40);

	// Integer halving drops the remainder, so 9375 gives 4687 and the last 1 gives 0. The 19 falls
	// take the peak from 100 to 81, well above the value of 40, which therefore never renews the
	// hold.
	const std::vector<bigtime_t> holds = {300000, 150000, 75000, 37500, 18750, 9375, 4687, 2343,
		1171, 585, 292, 146, 73, 36, 18, 9, 4, 2, 1, 0};
	bigtime_t last = kStart;
	uint32 peak = 100;
	for (size_t i = 0; i + 1 < holds.size(); i++) {
		ASSERT_EQ(Hold(), holds[i]) << i;
		// Exactly the hold after the last change is not enough.
		Frame(last + holds[i]);
		ASSERT_EQ(Peak(), peak) << i;
		last += holds[i] + 1;
		Frame(last);
		ASSERT_EQ(Peak(), --peak) << i;
		ASSERT_EQ(fView.PeakTimeAt(0), last);
	}
	EXPECT_EQ(Hold(), 0);
	// With no hold left, a frame with the same clock reading does not fall,
	// any later one does, and the hold stays 0.
	Frame(last);
	EXPECT_EQ(Peak(), peak);
	Frame(last + 1);
	EXPECT_EQ(Peak(), peak - 1);
	EXPECT_EQ(Hold(), 0);
}

// Each case starts from a peak of 99 with a hold of 150000, then runs a frame 150001 later, when a
// fall is due. With value 50 the peak drops to 98 and the hold halves to 75000; with value 98 the
// same fall meets the value, and the hold is back at 300000.
TEST_F(PeakHoldTest, AFallingPeakIsTakenOverByAValueAtOrAboveIt)
{
	struct Case {
		const char* what;
		uint32 value;
		uint32 peak;
		bigtime_t hold;
	} cases[] = {
		{"value equal to the falling peak renews it", 99, 99, 300000},
		{"value above takes over", 120, 120, 300000},
		{"one below falls onto the value and is renewed", 98, 98, 300000},
		{"further below only falls", 50, 98, 75000},
	};
	for (const Case& c : cases) {
		AnalyzerView view(BRect(0, 0, 249, 99), "view", B_FOLLOW_NONE, B_WILL_DRAW);
		view.DataPointer()[0] = 100;
		view.UpdatePeak(0, kStart);
		view.DataPointer()[0] = 0;
		view.UpdatePeak(0, kStart + 300001);
		ASSERT_EQ(view.PeakAt(0), 99u);
		view.DataPointer()[0] = c.value;
		view.UpdatePeak(0, kStart + 300001 + 150001);
		EXPECT_EQ(view.PeakAt(0), c.peak) << c.what;
		EXPECT_EQ(view.PeakHoldAt(0), c.hold) << c.what;
	}
}

// A value equal to the peak starts a full hold, even at 0, but that hold must not delay a higher
// value arriving one microsecond later.
TEST_F(PeakHoldTest, AZeroPeakTakesTheValueAtOnce)
{
	EXPECT_EQ(Peak(), 0u);
	EXPECT_EQ(Hold(), 0);
	SetValue(0);
	Frame(kStart);
	EXPECT_EQ(Peak(), 0u);
	EXPECT_EQ(Hold(), 300000);
	SetValue(7);
	Frame(kStart + 1);
	EXPECT_EQ(Peak(), 7u);
	EXPECT_EQ(Hold(), 300000);
}

TEST_F(PeakHoldTest, FallsAtMostOneUnitPerFrameWhateverTheGap)
{
	SetValue(255);
	Frame(kStart);
	SetValue(0);
	bigtime_t now = kStart;
	for (int frame = 1; frame <= 255; frame++) {
		// An hour passes between frames, far beyond the longest hold, yet the marker must glide
		// down and not jump; 255 frames bring it to 0.
		now += 3600LL * 1000000;
		Frame(now);
		ASSERT_EQ(Peak(), (uint32)(255 - frame));
	}
	// From 0 the peak follows the value again.
	Frame(now + 1);
	EXPECT_EQ(Peak(), 0u);
}

TEST_F(PeakHoldTest, AClockSetBackHoldsThePeakUntilItPassesTheHoldAgain)
{
	SetValue(100);
	Frame(kStart);
	SetValue(0);
	// The reading before the peak's time stamp must leave that stamp alone: the fall still comes
	// at kStart + 300001, counted from the original frame.
	Frame(kStart - 1000000);
	EXPECT_EQ(Peak(), 100u);
	Frame(kStart + 300000);
	EXPECT_EQ(Peak(), 100u);
	Frame(kStart + 300001);
	EXPECT_EQ(Peak(), 99u);
}

TEST_F(PeakHoldTest, NoPeakEndsAFrameBelowItsValue)
{
	std::vector<uint32> values = {0, 10, 200, 150, 150, 255, 3, 0, 90};
	bigtime_t now = kStart;
	for (uint32 value : values) {
		for (int32 i = 0; i < fView.BarCount(); i++) {
			fView.DataPointer()[i] = (value + i * 11) % 256;
			fView.UpdatePeak(i, now);
			EXPECT_GE(fView.PeakAt(i), fView.DataPointer()[i]);
		}
		// Longer than the full hold of 300000, so peaks above their values also fall during the
		// run and the check covers falling as well as rising.
		now += 400000;
	}
	EXPECT_EQ(fView.BarCount(), 20);
}
