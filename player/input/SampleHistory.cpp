/*
 * Keeps the newest frames of a stream in a ring where frame f lives in slot f % fCapacity, so no
 * separate write index is needed. fBegin and fEnd are absolute frame numbers that say which slots
 * hold valid data: Write and Reset move them, Copy goes by them. Each method below takes fMutex
 * for itself, so the range may change between a call to Begin and a later Copy.
 */
#include "SampleHistory.h"

#include <string.h>

#include <algorithm>

SampleHistory::SampleHistory(int32 channelCount, int64 capacity)
	: fChannelCount(channelCount > 0 ? channelCount : 1), fCapacity(capacity > 0 ? capacity : 1),
	  fBegin(0), fEnd(0), fRing((size_t)(fCapacity * fChannelCount), 0.0f)
{
}

int64 SampleHistory::Begin()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fBegin;
}

int64 SampleHistory::End()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fEnd;
}

void SampleHistory::Reset(int64 frame)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fBegin = fEnd = frame;
}

void SampleHistory::Write(int64 start, const float* frames, int64 count)
{
	std::lock_guard<std::mutex> guard(fMutex);
	// A start outside [fBegin, fEnd] would not join up with the old frames, so they are given up.
	if (start < fBegin || start > fEnd)
		fBegin = start;
	// Cutting the end here drops the old tail even when `count` is 0.
	fEnd = start;
	if (count <= 0)
		return;
	// Only the last Capacity() frames can stay.
	if (count > fCapacity) {
		frames += (count - fCapacity) * fChannelCount;
		start += count - fCapacity;
		count = fCapacity;
		fBegin = start;
	}
	int64 done = 0;
	while (done < count) {
		// With a capacity of 10, 5 frames from frame 8 go to slots 8 and 9, then to slots 0 to 2.
		int64 slot = (start + done) % fCapacity;
		int64 run = std::min(count - done, fCapacity - slot);
		memcpy(&fRing[(size_t)(slot * fChannelCount)], frames + done * fChannelCount,
			(size_t)(run * fChannelCount) * sizeof(float));
		done += run;
	}
	fEnd = start + count;
	fBegin = std::max(fBegin, fEnd - fCapacity);
}

void SampleHistory::Copy(int64 end, int64 count, float* out)
{
	std::lock_guard<std::mutex> guard(fMutex);
	int64 first = end - count;
	for (int64 i = 0; i < count; i++) {
		int64 frame = first + i;
		float* target = out + i * fChannelCount;
		// A negative frame would give a negative slot, so it must read as silence too.
		if (frame < fBegin || frame >= fEnd || frame < 0) {
			memset(target, 0, sizeof(float) * fChannelCount);
			continue;
		}
		// Copy the run that lies inside the ring in one go.
		int64 slot = frame % fCapacity;
		int64 run = std::min({count - i, fEnd - frame, fCapacity - slot});
		memcpy(target, &fRing[(size_t)(slot * fChannelCount)],
			(size_t)(run * fChannelCount) * sizeof(float));
		// The loop's own i++ steps over the last frame of the run.
		i += run - 1;
	}
}
