#include "FrameReadAhead.h"

#include <string.h>

#include <exception>

#include <Failure.h>

FrameReadAhead::FrameReadAhead(
	FrameInput* input, const FrameTimeline& timeline, int32 depth, int64 firstFrame)
	: fInput(input), fTimeline(timeline), fDepth(depth < 2 ? 2 : depth), fFirstFrame(firstFrame),
	  fSlots((size_t)fDepth), fCount(input->FrameCount()), fMade(firstFrame), fTaken(firstFrame)
{
}

FrameReadAhead::~FrameReadAhead()
{
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fStop = true;
	}
	fWritable.notify_one();
	if (fThread.joinable())
		fThread.join();
}

int64 FrameReadAhead::FrameCount() const
{
	return fCount;
}

status_t FrameReadAhead::Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info)
{
	*info = NULL;
	if (fEnded) {
		if (fEndStatus != B_OK)
			return fEndStatus;
		return B_OK;
	}
	{
		std::unique_lock<std::mutex> guard(fMutex);
		if (frame != fTaken || time != fTimeline.TimeOfFrame(frame)) {
			fError = "frames were asked for out of their order";
			return B_BAD_VALUE;
		}
		if (!fStarted) {
			fThread = std::thread([this] { _Read(); });
			fStarted = true;
		}
		while (fMade <= frame) {
			fCallerWaiting = true;
			fReadable.wait(guard);
		}
		fCallerWaiting = false;
		// The slot of the frame before is free again: the reader, if it
		// sleeps on a full ring, wakes once half of it is free.
		fTaken = frame + 1;
		if (fReaderWaiting && fMade < fTaken + fDepth / 2) {
			fReaderWaiting = false;
			fWritable.notify_one();
		}
	}
	const Slot& slot = fSlots[(size_t)(frame % fDepth)];
	if (slot.end) {
		fEnded = true;
		fEndStatus = slot.status;
		if (slot.status != B_OK)
			fError = slot.error;
		return slot.status;
	}
	*info = &slot.info;
	return B_OK;
}

void FrameReadAhead::_Read()
{
	for (int64 frame = fFirstFrame;; frame++) {
		{
			// Frame `frame` may go into the ring while it leaves the slot of
			// the frame the caller holds alone.
			std::unique_lock<std::mutex> guard(fMutex);
			if (!fStop && frame >= fTaken + fDepth - 1) {
				fReaderWaiting = true;
				fWritable.wait(guard, [&] { return fStop || frame < fTaken + fDepth / 2; });
				fReaderWaiting = false;
			}
			if (fStop)
				return;
		}
		Slot& slot = fSlots[(size_t)(frame % fDepth)];
		// An exception must not leave this thread: it ends the frames with an
		// error, said as the player says it.
		try {
			_Make(frame, &slot);
		} catch (const std::exception& e) {
			_Fail(&slot, e);
		}
		bool wake;
		{
			std::lock_guard<std::mutex> guard(fMutex);
			fMade = frame + 1;
			wake = fCallerWaiting;
		}
		if (wake)
			fReadable.notify_one();
		if (slot.end)
			return;
	}
}

void FrameReadAhead::_Make(int64 frame, Slot* slot)
{
	const VisAudioInfoStruct* made = NULL;
	slot->status = fInput->Next(frame, fTimeline.TimeOfFrame(frame), &made);
	slot->end = slot->status != B_OK || made == NULL;
	if (slot->status != B_OK)
		slot->error = fInput->ErrorMessage();
	if (!slot->end) {
		slot->info = *made;
		const size_t bytes = (size_t)(made->rowCount > 0 ? made->rowCount : 0)
			* (size_t)(made->binCount > 0 ? made->binCount : 0);
		slot->rows.resize(bytes);
		if (bytes > 0)
			memcpy(slot->rows.data(), made->spectrumRows, bytes);
		slot->info.spectrumRows = bytes > 0 ? slot->rows.data() : made->spectrumRows;
	}
}

void FrameReadAhead::_Fail(Slot* slot, const std::exception& e)
{
	slot->end = true;
	slot->status = DescribeFailure(e, &slot->error);
}
