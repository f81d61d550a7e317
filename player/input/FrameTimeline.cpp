#include "FrameTimeline.h"

namespace {

// a * b / c rounded down, for non-negative values, without overflowing
// where a * b does not fit 64 bits.
int64 MultiplyDivide(int64 a, int64 b, int64 c)
{
	return (int64)((__int128)a * b / c);
}

}

FrameTimeline::FrameTimeline(int32 framesPerSecond)
	: fFramesPerSecond(framesPerSecond > 0 ? framesPerSecond : 1)
{
}

bigtime_t FrameTimeline::TimeOfFrame(int64 frame) const
{
	return MultiplyDivide(frame, 1000000, fFramesPerSecond);
}

int64 FrameTimeline::FrameAtTime(bigtime_t time) const
{
	if (time <= 0)
		return 0;
	// The largest k with k * 1000000 / fps (rounded down) <= time.
	int64 frame = MultiplyDivide(time + 1, fFramesPerSecond, 1000000);
	while (frame > 0 && TimeOfFrame(frame) > time)
		frame--;
	while (TimeOfFrame(frame + 1) <= time)
		frame++;
	return frame;
}

int64 FrameTimeline::SampleOfFrame(int64 frame, int32 sampleRate) const
{
	return MultiplyDivide(frame, sampleRate, fFramesPerSecond);
}

int64 FrameTimeline::FrameCount(int64 sampleCount, int32 sampleRate) const
{
	if (sampleCount <= 0 || sampleRate <= 0)
		return 0;
	__int128 scaled = (__int128)sampleCount * fFramesPerSecond;
	return (int64)((scaled + sampleRate - 1) / sampleRate);
}
