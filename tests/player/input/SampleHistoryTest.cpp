#include <gtest/gtest.h>

#include <vector>

#include "SampleHistory.h"

namespace {

// Frames whose value is their place in the song, in both channels (the
// second negated), so that any misplaced frame shows.
std::vector<float> Ramp(int64 start, int64 count)
{
	std::vector<float> frames;
	for (int64 i = 0; i < count; i++) {
		frames.push_back((float)(start + i));
		frames.push_back(-(float)(start + i));
	}
	return frames;
}

// The first channel of the `count` frames before `end`.
std::vector<float> Window(SampleHistory& history, int64 end, int64 count)
{
	std::vector<float> out((size_t)count * 2, 99.0f);
	history.Copy(end, count, out.data());
	std::vector<float> left;
	for (int64 i = 0; i < count; i++) {
		EXPECT_EQ(out[(size_t)i * 2 + 1], -out[(size_t)i * 2]);
		left.push_back(out[(size_t)i * 2]);
	}
	return left;
}

}

TEST(SampleHistoryTest, KeepsTheLatestFramesAcrossTheRingsEnd)
{
	SampleHistory history(2, 10);
	history.Reset(100);
	for (int64 start = 100; start < 125; start += 3)
		history.Write(start, Ramp(start, 3).data(), 3);
	EXPECT_EQ(history.End(), 127);
	EXPECT_EQ(history.Begin(), 117);
	EXPECT_EQ(Window(history, 127, 10),
		(std::vector<float>{117, 118, 119, 120, 121, 122, 123, 124, 125, 126}));
	EXPECT_EQ(Window(history, 122, 3), (std::vector<float>{119, 120, 121}));
}

TEST(SampleHistoryTest, FramesOutsideReadAsSilence)
{
	SampleHistory history(2, 8);
	history.Reset(0);
	history.Write(0, Ramp(0, 4).data(), 4);
	// Before the start of the song, and past what was written.
	EXPECT_EQ(Window(history, 2, 4), (std::vector<float>{0, 0, 0, 1}));
	EXPECT_EQ(Window(history, 6, 4), (std::vector<float>{2, 3, 0, 0}));
	history.Write(4, Ramp(4, 8).data(), 8);
	// Frames that fell out of the ring.
	EXPECT_EQ(Window(history, 6, 4), (std::vector<float>{0, 0, 4, 5}));
}

TEST(SampleHistoryTest, WritingTheTailAgainKeepsWhatIsBefore)
{
	SampleHistory history(2, 16);
	history.Reset(0);
	history.Write(0, Ramp(0, 10).data(), 10);
	// Back to frame 6 with other music: frames from 6 on are the new ones.
	std::vector<float> other = Ramp(50, 2);
	history.Write(6, other.data(), 2);
	EXPECT_EQ(history.End(), 8);
	EXPECT_EQ(Window(history, 10, 6), (std::vector<float>{4, 5, 50, 51, 0, 0}));
	// Far off, it starts anew.
	history.Write(40, Ramp(40, 2).data(), 2);
	EXPECT_EQ(history.Begin(), 40);
	EXPECT_EQ(Window(history, 42, 4), (std::vector<float>{0, 0, 40, 41}));
}

TEST(SampleHistoryTest, AWriteLongerThanTheRingKeepsItsEnd)
{
	SampleHistory history(2, 4);
	history.Reset(0);
	history.Write(0, Ramp(0, 11).data(), 11);
	EXPECT_EQ(history.Begin(), 7);
	EXPECT_EQ(history.End(), 11);
	EXPECT_EQ(Window(history, 11, 4), (std::vector<float>{7, 8, 9, 10}));
}
