/*
 * Drives a sink through its states and leaves the actual output to the Do hooks of the derived
 * class. Each public call first checks the state and its arguments, then calls a hook; pixel
 * frames go through fScaler on the way, so hooks see output-sized pictures. An error from a check
 * or a hook ends in FailAndClean, which stores it, runs DoAbort and makes the state kFailed. From
 * then on Begin, the write calls, SkipFrame and Finish only repeat the stored error.
 */
#include "FrameSink.h"

#include <math.h>

#include <algorithm>

FrameSink::~FrameSink()
{
}

status_t FrameSink::Begin(const SinkInfo& info)
{
	if (fState == kFailed)
		return fError;
	if (fState != kIdle)
		return FailAndClean(B_NOT_ALLOWED, "Begin called twice");
	if (info.width < 1 || info.height < 1)
		return FailAndClean(B_BAD_VALUE, "frame size must be at least 1 x 1 pixels");
	// Written as a negated comparison so that NaN is refused too; isfinite catches infinity.
	if (!(info.framesPerSecond > 0) || !isfinite(info.framesPerSecond))
		return FailAndClean(B_BAD_VALUE, "frames per second must be a positive number");
	if (info.scale < 1)
		return FailAndClean(B_BAD_VALUE, "scale must be a whole number of at least 1");
	const int32 mostSide = std::min(MostSide(), kMostSide);
	// Multiplied in 64 bits, since the size is not yet known to be in bounds. With the default
	// limits, 1920 wide at scale 20 gives 38400 and fails on the side, while 10000 x 8000 passes
	// on both sides but fails on its 80,000,000 pixels.
	const int64 width = int64(info.width) * info.scale;
	const int64 height = int64(info.height) * info.scale;
	if (width > mostSide || height > mostSide || width * height > MostPixels()) {
		Fail(B_BAD_VALUE,
			"a picture of " + std::to_string(width) + " x " + std::to_string(height)
				+ " pixels is larger than this output takes (" + std::to_string(mostSide)
				+ " pixels on a side, " + std::to_string(MostPixels())
				+ " in all): use a smaller scale");
		// No message is passed, so the one just recorded by Fail stands.
		return FailAndClean(B_BAD_VALUE);
	}

	fInputWidth = info.width;
	fInputHeight = info.height;
	fScaler.SetSize(info.width, info.height, info.scale);
	SinkInfo scaled = info;
	scaled.width = fScaler.OutputWidth();
	scaled.height = fScaler.OutputHeight();
	fState = kStarted;
	status_t status = DoBegin(scaled);
	if (status != B_OK)
		return FailAndClean(status);
	return B_OK;
}

status_t FrameSink::WriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	if (fState == kFailed)
		return fError;
	if (fState != kStarted)
		return FailAndClean(B_NO_INIT, "WriteFrame called outside Begin and Finish");
	// A 1920-pixel row needs at least 7680 bytes. This also refuses negative strides.
	if (bgra == nullptr || bytesPerRow < fInputWidth * 4)
		return FailAndClean(B_BAD_VALUE, "frame has no pixels or rows shorter than the width");

	int32 scaledBytesPerRow;
	const uint8* scaled = fScaler.Scale(bgra, bytesPerRow, &scaledBytesPerRow);
	status_t status = DoWriteFrame(scaled, scaledBytesPerRow);
	if (status != B_OK)
		return FailAndClean(status);
	// Raised only after the hook succeeds, so that inside the hook FrameCount() is still the
	// zero-based index of the current frame.
	fFrameCount++;
	return B_OK;
}

status_t FrameSink::WriteIndexedFrame(const uint8* indices, int32 bytesPerRow, const uint32* colors)
{
	if (fState == kFailed)
		return fError;
	if (fState != kStarted)
		return FailAndClean(B_NO_INIT, "WriteFrame called outside Begin and Finish");
	if (indices == nullptr || colors == nullptr || bytesPerRow < fInputWidth)
		return FailAndClean(B_BAD_VALUE, "frame has no pixels or rows shorter than the width");

	status_t status;
	// Equal widths mean a scale of 1, the only case in which a sink may get the indices
	// themselves.
	if (fScaler.OutputWidth() == fInputWidth)
		status = DoWriteIndexedFrame(indices, bytesPerRow, colors);
	else {
		// Scaled as pixels.
		int32 scaledBytesPerRow;
		const uint8* scaled = fScaler.Scale(
			ExpandIndices(indices, bytesPerRow, colors), fInputWidth * 4, &scaledBytesPerRow);
		status = DoWriteFrame(scaled, scaledBytesPerRow);
	}
	if (status != B_OK)
		return FailAndClean(status);
	fFrameCount++;
	return B_OK;
}

status_t FrameSink::DoWriteIndexedFrame(
	const uint8* indices, int32 bytesPerRow, const uint32* colors)
{
	return DoWriteFrame(ExpandIndices(indices, bytesPerRow, colors), fInputWidth * 4);
}

// Returns tightly packed rows, fInputWidth * 4 bytes apart, whatever the stride of the indices.
// The result lives in fExpanded and is overwritten by the next call.
const uint8* FrameSink::ExpandIndices(const uint8* indices, int32 bytesPerRow, const uint32* colors)
{
	fExpanded.resize((size_t)fInputWidth * fInputHeight);
	uint32* pixel = fExpanded.data();
	for (int32 y = 0; y < fInputHeight; y++) {
		const uint8* row = indices + (size_t)y * bytesPerRow;
		for (int32 x = 0; x < fInputWidth; x++)
			*pixel++ = colors[row[x]];
	}
	return reinterpret_cast<const uint8*>(fExpanded.data());
}

status_t FrameSink::SkipFrame()
{
	if (fState == kFailed)
		return fError;
	if (fState != kStarted)
		return FailAndClean(B_NO_INIT, "SkipFrame called outside Begin and Finish");
	if (NeedsPixels())
		return FailAndClean(B_NOT_ALLOWED, "a frame without pixels for a sink that needs them");
	fFrameCount++;
	return B_OK;
}

status_t FrameSink::WriteSound(const float* samples, int64 frames)
{
	if (fState == kFailed)
		return fError;
	if (fState != kStarted)
		return FailAndClean(B_NO_INIT, "WriteSound called outside Begin and Finish");
	// Comes before the null check, so an empty block may have a null pointer.
	if (frames <= 0)
		return B_OK;
	if (samples == nullptr)
		return FailAndClean(B_BAD_VALUE, "sound without samples");
	status_t status = DoWriteSound(samples, frames);
	if (status != B_OK)
		return FailAndClean(status);
	return B_OK;
}

status_t FrameSink::DoWriteSound(const float*, int64)
{
	return B_OK;
}

status_t FrameSink::Finish()
{
	if (fState == kFailed)
		return fError;
	if (fState != kStarted)
		return FailAndClean(B_NO_INIT, "Finish called without Begin");
	status_t status = DoFinish();
	if (status != B_OK)
		return FailAndClean(status);
	fState = kFinished;
	return B_OK;
}

status_t FrameSink::Abort()
{
	// After a successful Finish the output is complete and stays.
	if (fState == kStarted) {
		DoAbort();
		// An aborted sink cannot be started again: a later Begin fails as a second one.
		fState = kFinished;
	}
	return B_OK;
}

status_t FrameSink::Fail(status_t error, const std::string& message)
{
	// The first message is the cause; later ones are consequences.
	if (fErrorMessage.empty())
		fErrorMessage = message;
	return error;
}

// Also reached by calls made after Finish, so DoAbort must leave finished output in place. A
// message already recorded through Fail wins over the one given here, and "unknown error" appears
// only when a hook failed without recording any.
status_t FrameSink::FailAndClean(status_t error, const char* message)
{
	if (fErrorMessage.empty())
		fErrorMessage = message != nullptr ? message : "unknown error";
	fError = error;
	fState = kFailed;
	DoAbort();
	return error;
}
