#include <gtest/gtest.h>

#include "FrameTimeline.h"

TEST(FrameTimelineTest, FrameCountCoversTheAudio)
{
	const struct {
		int64 samples;
		int32 rate;
		int32 fps;
		int64 frames;
	} kCases[] = {
		{72000, 48000, 24, 36}, // 1.5 s at 24 fps
		{66150, 44100, 24, 36}, // 1.5 s at 44.1 kHz
		{66151, 44100, 24, 37}, // one sample more needs one frame more
		{48000, 48000, 60, 60}, {1, 48000, 60, 1}, {0, 48000, 60, 0}, {799, 48000, 60, 1},
		{801, 48000, 60, 2}, {66150, 44100, 7, 11},             // 10.5 frames round up
		{48000LL * 3600 * 24, 48000, 1000, 1000LL * 3600 * 24}, // a day, no overflow
	};
	for (const auto& c : kCases) {
		FrameTimeline timeline(c.fps);
		EXPECT_EQ(timeline.FrameCount(c.samples, c.rate), c.frames)
			<< c.samples << " samples at " << c.rate << " Hz, " << c.fps << " fps";
		// The last frame starts inside the audio, the one after it does not.
		if (c.frames > 0) {
			EXPECT_LT(timeline.SampleOfFrame(c.frames - 1, c.rate), c.samples);
			EXPECT_GE(timeline.SampleOfFrame(c.frames, c.rate), c.samples);
		}
	}
}

TEST(FrameTimelineTest, FrameTimesAreWholeMicrosecondsRoundedDown)
{
	FrameTimeline timeline(60);
	EXPECT_EQ(timeline.TimeOfFrame(0), 0);
	EXPECT_EQ(timeline.TimeOfFrame(1), 16666);
	EXPECT_EQ(timeline.TimeOfFrame(18), 300000);
	EXPECT_EQ(timeline.TimeOfFrame(19), 316666);
	EXPECT_EQ(timeline.TimeOfFrame(60), 1000000);
	// Never drifting: frame 60 * 3600 is exactly an hour on.
	EXPECT_EQ(timeline.TimeOfFrame(60 * 3600), 3600000000LL);

	FrameTimeline slow(7);
	EXPECT_EQ(slow.TimeOfFrame(1), 142857);
	EXPECT_EQ(slow.SampleOfFrame(1, 44100), 6300);
}

TEST(FrameTimelineTest, FrameAtTimeIsTheLastFrameShownByThen)
{
	for (int32 fps : {1, 7, 24, 60, 1000}) {
		FrameTimeline timeline(fps);
		for (int64 frame : {0LL, 1LL, 2LL, 17LL, 18LL, 19LL, 1000LL, 123456LL}) {
			bigtime_t time = timeline.TimeOfFrame(frame);
			EXPECT_EQ(timeline.FrameAtTime(time), frame) << fps << " fps, frame " << frame;
			EXPECT_EQ(timeline.FrameAtTime(timeline.TimeOfFrame(frame + 1) - 1), frame)
				<< fps << " fps, frame " << frame;
		}
		EXPECT_EQ(timeline.FrameAtTime(-5), 0);
	}
}
