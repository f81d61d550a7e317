#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioFrameBuilder.h"
#include "DemoTune.h"
#include "FrameInput.h"
#include "FrameReadAhead.h"
#include "FrameTimeline.h"

/* Frames made ahead on a thread of their own are the other input's frames,
   the same bytes in the same order, with its end and its errors where they
   came, and no more than the ring's depth ahead. */

namespace {

// Frames whose rows are made from the frame's number, up to `frames`, then
// an error when `failAt` is given, or the end. Records the times it was asked
// for and how far it was read.
class NumberedInput : public FrameInput {
public:
	NumberedInput(int64 frames, int64 failAt, const FrameTimeline& timeline)
		: fFrames(frames), fFailAt(failAt), fTimeline(timeline)
	{
	}

	int64 FrameCount() const override { return fFrames; }

	status_t Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info) override
	{
		*info = NULL;
		fCalls++;
		if (frame != fNext || time != fTimeline.TimeOfFrame(frame))
			fWrongAsks++;
		fNext = frame + 1;
		if (frame == fFailAt) {
			fError = "frame " + std::to_string(frame) + " cannot be read";
			return B_IO_ERROR;
		}
		if (frame >= fFrames)
			return B_OK;
		for (int32 i = 0; i < 2 * VIS_SPECTRUM_BINS; i++)
			fRows[i] = uint8(frame * 7 + i);
		fInfo = AudioFrameBuilder::FromRows(time, 44100, 2, fRows);
		*info = &fInfo;
		return B_OK;
	}

	std::atomic<int64> fCalls{0};
	std::atomic<int32> fWrongAsks{0};

private:
	int64 fFrames;
	int64 fFailAt;
	FrameTimeline fTimeline;
	int64 fNext = 0;
	uint8 fRows[2 * VIS_SPECTRUM_BINS];
	VisAudioInfoStruct fInfo;
};

// NumberedInput whose frame `throwAt` throws what `thrower` throws instead.
class ThrowingInput : public NumberedInput {
public:
	ThrowingInput(int64 frames, int64 throwAt, void (*thrower)(), const FrameTimeline& timeline)
		: NumberedInput(frames, -1, timeline), fThrowAt(throwAt), fThrower(thrower)
	{
	}

	status_t Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info) override
	{
		if (frame == fThrowAt)
			fThrower();
		return NumberedInput::Next(frame, time, info);
	}

private:
	int64 fThrowAt;
	void (*fThrower)();
};

// A record's fields and rows, to compare.
std::string Describe(const VisAudioInfoStruct& info)
{
	std::string text = std::to_string(info.timestamp) + " " + std::to_string(info.sampleRate) + " "
		+ std::to_string(info.channelCount) + " " + std::to_string(info.rowCount) + " "
		+ std::to_string(info.binCount) + " ";
	text.append(reinterpret_cast<const char*>(info.spectrumRows),
		(size_t)info.rowCount * (size_t)info.binCount);
	return text;
}

// Every frame of `input`, asked for as a render asks, until its end or an
// error; the last status and message after them.
std::vector<std::string> ReadAll(FrameInput* input, const FrameTimeline& timeline)
{
	std::vector<std::string> frames;
	for (int64 frame = 0;; frame++) {
		const VisAudioInfoStruct* info = NULL;
		status_t status = input->Next(frame, timeline.TimeOfFrame(frame), &info);
		if (status != B_OK) {
			frames.push_back("error " + std::to_string(status) + ": " + input->ErrorMessage());
			break;
		}
		if (info == NULL) {
			frames.push_back("end");
			break;
		}
		frames.push_back(Describe(*info));
	}
	return frames;
}

}

TEST(FrameReadAheadTest, GivesTheOtherInputsFramesEndAndErrorsInOrder)
{
	const FrameTimeline timeline(60);
	const struct {
		const char* name;
		int64 frames;
		int64 failAt;
		int32 depth;
	} kCases[] = {
		{"a ring of two", 300, -1, 2},
		{"a ring of three", 300, -1, 3},
		{"the default ring", 1000, -1, FrameReadAhead::kDefaultDepth},
		{"no frames at all", 0, -1, 8},
		{"an error in the middle", 500, 137, 16},
		{"an error at the first frame", 500, 0, 16},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		NumberedInput direct(c.frames, c.failAt, timeline);
		NumberedInput inner(c.frames, c.failAt, timeline);
		FrameReadAhead ahead(&inner, timeline, c.depth);
		EXPECT_EQ(ahead.FrameCount(), c.frames);
		const std::vector<std::string> want = ReadAll(&direct, timeline);
		const std::vector<std::string> got = ReadAll(&ahead, timeline);
		ASSERT_EQ(got.size(), want.size());
		for (size_t i = 0; i < want.size(); i++)
			ASSERT_EQ(got[i], want[i]) << "frame " << i;
		EXPECT_EQ(inner.fWrongAsks.load(), 0);

		// After the end or the error, it answers the same again.
		const VisAudioInfoStruct* info = NULL;
		const status_t again = ahead.Next((int64)got.size(), 0, &info);
		EXPECT_EQ(info, nullptr);
		EXPECT_EQ(again == B_OK ? std::string("end")
								: "error " + std::to_string(again) + ": " + ahead.ErrorMessage(),
			got.back());
	}
}

TEST(FrameReadAheadTest, AnExceptionFromTheOtherInputIsTheErrorAtItsFrame)
{
	// On the read-ahead's thread an exception would end the process; it is
	// the frame's error instead, as the render says it, and the frames
	// before it are all given.
	const FrameTimeline timeline(60);
	const struct {
		const char* name;
		int64 throwAt;
		void (*thrower)();
		std::string error;
	} kCases[] = {
		{"out of memory in the middle", 137, [] { throw std::bad_alloc(); },
			"error " + std::to_string(B_NO_MEMORY) + ": out of memory"},
		{"out of memory at the first frame", 0, [] { throw std::bad_alloc(); },
			"error " + std::to_string(B_NO_MEMORY) + ": out of memory"},
		{"another exception", 40, [] { throw std::length_error("rows too long"); },
			"error " + std::to_string(B_ERROR) + ": unexpected failure: rows too long"},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		NumberedInput direct(c.throwAt, -1, timeline);
		ThrowingInput inner(500, c.throwAt, c.thrower, timeline);
		std::vector<std::string> want = ReadAll(&direct, timeline);
		want.back() = c.error;
		{
			FrameReadAhead ahead(&inner, timeline, 16);
			const std::vector<std::string> got = ReadAll(&ahead, timeline);
			ASSERT_EQ(got.size(), want.size());
			for (size_t i = 0; i < want.size(); i++)
				ASSERT_EQ(got[i], want[i]) << "frame " << i;

			const VisAudioInfoStruct* info = NULL;
			const status_t again = ahead.Next((int64)got.size(), 0, &info);
			EXPECT_EQ(info, nullptr);
			EXPECT_EQ("error " + std::to_string(again) + ": " + ahead.ErrorMessage(), c.error);
		}
		// Its thread ended at the exception: nothing was asked past it.
		EXPECT_EQ(inner.fCalls.load(), c.throwAt);
		EXPECT_EQ(inner.fWrongAsks.load(), 0);
	}
}

TEST(FrameReadAheadTest, TheDemoTunesAnalysisIsTheSameBytesMadeAhead)
{
	const FrameTimeline timeline(60);
	DemoTune tuneA;
	DemoTune tuneB;
	AudioFrameBuilder builderA(tuneA.SampleRate(), tuneA.ChannelCount());
	AudioFrameBuilder builderB(tuneB.SampleRate(), tuneB.ChannelCount());
	ASSERT_EQ(builderA.InitCheck(), B_OK);
	AudioFrameInput direct(&tuneA, &builderA, timeline);
	// The analysis on a pool of two as well, behind the read-ahead's thread.
	AudioFrameInput inner(&tuneB, &builderB, timeline, 2);
	FrameReadAhead ahead(&inner, timeline, 5);
	const std::vector<std::string> want = ReadAll(&direct, timeline);
	const std::vector<std::string> got = ReadAll(&ahead, timeline);
	ASSERT_GT(want.size(), 1000u);
	ASSERT_EQ(got.size(), want.size());
	int64 differing = 0;
	for (size_t i = 0; i < want.size(); i++)
		differing += got[i] != want[i];
	EXPECT_EQ(differing, 0);
	EXPECT_EQ(got.back(), "end");
}

TEST(FrameReadAheadTest, ReadsNoFurtherThanItsRingAndStopsWhenDropped)
{
	const FrameTimeline timeline(60);
	const int32 kDepth = 8;
	NumberedInput inner(100000, -1, timeline);
	{
		FrameReadAhead ahead(&inner, timeline, kDepth);
		for (int64 frame = 0; frame < 5; frame++) {
			const VisAudioInfoStruct* info = NULL;
			ASSERT_EQ(ahead.Next(frame, timeline.TimeOfFrame(frame), &info), B_OK);
			ASSERT_NE(info, nullptr);
		}
		// Asked out of order: an error, and nothing given.
		const VisAudioInfoStruct* info = NULL;
		EXPECT_EQ(ahead.Next(7, timeline.TimeOfFrame(7), &info), B_BAD_VALUE);
		EXPECT_EQ(info, nullptr);
		EXPECT_EQ(ahead.Next(5, timeline.TimeOfFrame(5) + 1, &info), B_BAD_VALUE);
		EXPECT_FALSE(ahead.ErrorMessage().empty());
	}
	// Dropped while its thread may be filling the ring: it has stopped, and
	// never held more than the ring beside the frame in use.
	EXPECT_LE(inner.fCalls.load(), 5 + kDepth);
	EXPECT_EQ(inner.fWrongAsks.load(), 0);
}
