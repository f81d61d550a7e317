#ifndef ZEDIZAZI_FRAME_SINK_H
#define ZEDIZAZI_FRAME_SINK_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "FrameScaler.h"

// What a sink is told before the first frame. The frames it then receives are
// width x height pixels; what it writes is scale times larger in each direction.
struct SinkInfo {
	int32 width = 0;
	int32 height = 0;
	double framesPerSecond = 0;
	// An audio file to mux into a video; empty for none. Sinks that write
	// pictures ignore it.
	std::string audioPath;
	// Instead of a file, a sound track given as it comes, through
	// WriteSound: interleaved float samples at this rate and channel count
	// (0: none). Only videos take it.
	int32 soundRate = 0;
	int32 soundChannels = 0;
	int32 scale = 1;
};

// Receives the frames of one render and writes them out. Calls go Begin, any
// number of WriteFrame, then Finish; Abort may come at any point instead of
// Finish, and does nothing after a successful Finish. Files are written under
// a temporary name and appear under their real name only when complete: at
// Finish, or for a folder of pictures as each picture is done. Abort, a
// failure or destroying the sink before Finish leaves no partial file behind.
//
// Every call returns B_OK or an error. After an error the sink has already
// cleaned up, ErrorMessage() says what went wrong in one line, and every
// further call returns the same error. A sink is used by one thread at a time.
class FrameSink {
public:
	virtual ~FrameSink();

	status_t Begin(const SinkInfo& info);
	// bgra points at height rows of width pixels in the B_RGB32 memory
	// layout: blue, green, red and an unused byte. Rows lie bytesPerRow apart.
	status_t WriteFrame(const uint8* bgra, int32 bytesPerRow);
	// A frame of 8-bit indices: height rows of width indices, bytesPerRow
	// apart, pixel value colors[index] (256 B_RGB32 pixels). The same picture
	// as WriteFrame of those pixels, and the same output.
	status_t WriteIndexedFrame(const uint8* indices, int32 bytesPerRow, const uint32* colors);
	// A frame for a sink that does not need its pixels (NeedsPixels() is
	// false): it counts as written. B_NOT_ALLOWED for any other sink.
	status_t SkipFrame();
	// The sound that goes with the frames written so far and the next one,
	// `frames` frames of SinkInfo::soundChannels floats, for a sink begun
	// with a soundRate. Sinks without a sound track ignore it.
	status_t WriteSound(const float* samples, int64 frames);
	status_t Finish();
	status_t Abort();

	// The largest picture the sink writes, in pixels on a side and in all.
	// Begin refuses a larger one with a message that gives the bounds.
	virtual int32 MostSide() const { return kMostSide; }
	virtual int64 MostPixels() const { return kMostPixels; }

	// Far above any sensible window times scale, small enough that sizes and
	// strides computed from it never overflow 32 bits and that GIF's 16-bit
	// sizes hold it; in all, a frame of 256 MB at 4 bytes a pixel.
	static constexpr int32 kMostSide = 32768;
	static constexpr int64 kMostPixels = int64(1) << 26;

	// False for a sink that writes nothing of the pixels it is given, so that
	// the renderer need not fetch them.
	virtual bool NeedsPixels() const { return true; }

	const std::string& ErrorMessage() const { return fErrorMessage; }
	// Frames written since Begin. Inside DoWriteFrame it is the index of the
	// frame being written.
	int64 FrameCount() const { return fFrameCount; }

protected:
	FrameSink() = default;

	// The hooks see the scaled picture: info.width and info.height are the
	// output size and every frame has that size. A hook that fails reports
	// through Fail(); the base then calls DoAbort().
	virtual status_t DoBegin(const SinkInfo& info) = 0;
	virtual status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) = 0;
	// An unscaled frame of indices; by default their pixels go to
	// DoWriteFrame.
	virtual status_t DoWriteIndexedFrame(
		const uint8* indices, int32 bytesPerRow, const uint32* colors);
	virtual status_t DoWriteSound(const float* samples, int64 frames);
	virtual status_t DoFinish() = 0;
	// Releases everything and removes temporary files. Must be safe to call
	// in any state, also twice.
	virtual void DoAbort() = 0;

	// Records the error and returns it, so that hooks can `return Fail(...)`.
	status_t Fail(status_t error, const std::string& message);

private:
	enum State { kIdle, kStarted, kFinished, kFailed };

	status_t FailAndClean(status_t error, const char* message = nullptr);

	State fState = kIdle;
	status_t fError = B_OK;
	std::string fErrorMessage;
	int32 fInputWidth = 0;
	int32 fInputHeight = 0;
	int64 fFrameCount = 0;
	// The pixels of an indexed frame of the input's size, in fExpanded.
	const uint8* ExpandIndices(const uint8* indices, int32 bytesPerRow, const uint32* colors);

	FrameScaler fScaler;
	// Pixels of an indexed frame, for the sinks that take pixels only.
	std::vector<uint32> fExpanded;
};

#endif
