#ifndef ZEDIZAZI_SAMPLE_HISTORY_H
#define ZEDIZAZI_SAMPLE_HISTORY_H

#include <SupportDefs.h>

#include <mutex>
#include <vector>

/* The most recent frames of a song, by their place in it: a ring of
   interleaved float frames covering [Begin(), End()), at most Capacity()
   frames. Writing continues the ring or rewrites its tail; writing anywhere
   else starts it anew. Frames asked for outside what it holds read as
   silence. Every call is safe from any thread. */
class SampleHistory {
public:
	SampleHistory(int32 channelCount, int64 capacity);

	int32 ChannelCount() const { return fChannelCount; }
	int64 Capacity() const { return fCapacity; }
	int64 Begin();
	int64 End();

	// Forgets everything; the next frames belong at `frame`.
	void Reset(int64 frame);

	// Stores `count` frames that start at frame `start`. A start from
	// Begin() to End() keeps the frames before it and drops those from it
	// on; any other start resets the history there first.
	void Write(int64 start, const float* frames, int64 count);

	// Copies the `count` frames that end just before frame `end` into
	// `out` (count * ChannelCount() floats).
	void Copy(int64 end, int64 count, float* out);

private:
	std::mutex fMutex;
	int32 fChannelCount;
	int64 fCapacity;
	int64 fBegin;
	int64 fEnd;
	std::vector<float> fRing;
};

#endif
