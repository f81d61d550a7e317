#ifndef ZEDIZAZI_FRAME_READ_AHEAD_H
#define ZEDIZAZI_FRAME_READ_AHEAD_H

#include <SupportDefs.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameInput.h"
#include "FrameTimeline.h"

/* A render's frames made ahead: another input's frames from the first one on
   (0 unless told: a clip starts later), one after the other,
   each at its timeline's time, read on a thread of its own up to a number of
   frames ahead of the one asked for, so that making the next frames (reading
   and analysing audio) goes on while the host renders this one. Every frame
   is a copy of the other input's record, the same bytes in the same order.
   An exception out of the other input (out of memory) is an error like its
   own, at the frame where it came.
   Frames are asked for as a render asks: from the first, one after the other, each
   at timeline.TimeOfFrame(frame); another order is an error. Used by one
   thread at a time. */
class FrameReadAhead : public FrameInput {
public:
	static const int32 kDefaultDepth = 64;

	// `input` stays the caller's and must outlive this; from the first Next
	// on it is used by this object's thread only.
	FrameReadAhead(FrameInput* input, const FrameTimeline& timeline, int32 depth = kDefaultDepth,
		int64 firstFrame = 0);
	~FrameReadAhead() override;

	// The other input's count, as it was before the first Next.
	int64 FrameCount() const override;
	status_t Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info) override;

private:
	// One frame made ahead: its record with rows of its own, or the end of
	// the input (status B_OK) or the error that ended it.
	struct Slot {
		VisAudioInfoStruct info;
		std::vector<uint8> rows;
		bool end = false;
		status_t status = B_OK;
		std::string error;
	};

	void _Read();
	// On the thread: makes frame `frame` into `slot`.
	void _Make(int64 frame, Slot* slot);
	// The end of the frames for an exception that left the other input:
	// "out of memory", or the exception's words.
	void _Fail(Slot* slot, const std::exception& e);

	FrameInput* fInput;
	FrameTimeline fTimeline;
	int32 fDepth;
	int64 fFirstFrame;
	std::vector<Slot> fSlots;
	int64 fCount;
	std::thread fThread;
	bool fStarted = false;
	// The end, or the error, once the caller has been given it.
	bool fEnded = false;
	status_t fEndStatus = B_OK;

	std::mutex fMutex;
	std::condition_variable fReadable;
	std::condition_variable fWritable;
	// Guarded by fMutex: frames made so far, frames handed out so far (the
	// last of them still in use by the caller), and who sleeps.
	int64 fMade = 0;
	int64 fTaken = 0;
	bool fStop = false;
	bool fReaderWaiting = false;
	bool fCallerWaiting = false;
};

#endif
