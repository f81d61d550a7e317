#include "StillSink.h"

#include <math.h>
#include <string.h>

// Added to t * fps before rounding down, in frames, so that a time given in
// decimal (0.3 s at 10 fps is 2.9999999999999996 frames) picks the frame that
// starts at it. A millionth of a frame is far below any meaningful time.
static const double kFrameEpsilon = 1e-6;

// Frame indices beyond this are treated as "past the end": no render has
// that many frames, and the conversion to int64 stays defined.
static const double kMaxFrameIndex = 1e15;

StillSink::StillSink(const std::string& path, double seconds) : fPath(path), fSeconds(seconds)
{
}

status_t StillSink::DoBegin(const SinkInfo& info)
{
	if (isnan(fSeconds))
		return Fail(B_BAD_VALUE, "the time of the still picture is not a number");
	if (fSeconds < 0)
		fWantedFrame = -1;
	else {
		double index = floor(fSeconds * info.framesPerSecond + kFrameEpsilon);
		fWantedFrame = index > kMaxFrameIndex ? int64(kMaxFrameIndex) : int64(index);
	}
	fWidth = info.width;
	fHeight = info.height;
	fFrame.resize(size_t(fWidth) * size_t(fHeight) * 4);
	fHaveFrame = false;

	status_t status = fFile.Create(fPath);
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

status_t StillSink::DoWriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	if (fWantedFrame >= 0 && FrameCount() > fWantedFrame)
		return B_OK;
	const size_t rowBytes = size_t(fWidth) * 4;
	for (int32 y = 0; y < fHeight; y++)
		memcpy(fFrame.data() + rowBytes * y, bgra + size_t(y) * size_t(bytesPerRow), rowBytes);
	fHaveFrame = true;
	return B_OK;
}

status_t StillSink::DoFinish()
{
	if (!fHaveFrame)
		return Fail(B_BAD_VALUE, "no frames were rendered, so '" + fPath + "' was not written");

	status_t status = fEncoder.Write(fFile.Stream(), fFrame.data(), fWidth * 4, fWidth, fHeight);
	if (status != B_OK)
		return Fail(status, fPath + ": " + fEncoder.ErrorMessage());
	status = fFile.Commit();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

void StillSink::DoAbort()
{
	fFile.Discard();
}
