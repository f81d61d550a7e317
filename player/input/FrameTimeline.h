#ifndef ZEDIZAZI_FRAME_TIMELINE_H
#define ZEDIZAZI_FRAME_TIMELINE_H

#include <SupportDefs.h>

/* Frames at a fixed rate against media time. Frame k is shown at k / fps
   seconds, in whole microseconds rounded down; audio of N samples at rate R
   takes ceil(N * fps / R) frames, the last one at or before its end. All
   arithmetic is in integers, so that a render is the same on every run. */
class FrameTimeline {
public:
	explicit FrameTimeline(int32 framesPerSecond);

	int32 FramesPerSecond() const { return fFramesPerSecond; }

	// The media time of frame `frame`, in microseconds.
	bigtime_t TimeOfFrame(int64 frame) const;

	// The last frame shown at or before `time` (microseconds, at least 0).
	int64 FrameAtTime(bigtime_t time) const;

	// The sample at frame `frame`'s time, for audio at `sampleRate`.
	int64 SampleOfFrame(int64 frame, int32 sampleRate) const;

	// Frames that audio of `sampleCount` samples at `sampleRate` takes.
	int64 FrameCount(int64 sampleCount, int32 sampleRate) const;

private:
	int32 fFramesPerSecond;
};

#endif
