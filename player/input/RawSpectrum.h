#ifndef ZEDIZAZI_RAW_SPECTRUM_H
#define ZEDIZAZI_RAW_SPECTRUM_H

#include <SupportDefs.h>

#include <string>
#include <vector>

/* Spectrum rows given as they are: frame after frame of `rowCount` rows of
   VIS_SPECTRUM_BINS bytes, back to back, from a file, a device or a pipe
   (standard input), read one frame at a time, so that any length of input
   takes the memory of one frame. A file is checked when it is opened (empty,
   or not a whole number of frames), so that a bad one is refused before
   anything is made; a stream says the same when its end comes. */
class RawSpectrum {
public:
	RawSpectrum() = default;
	~RawSpectrum();
	RawSpectrum(const RawSpectrum&) = delete;
	RawSpectrum& operator=(const RawSpectrum&) = delete;

	// Opens `path` ("-" for standard input). B_OK, or an error with
	// ErrorMessage() naming the input and what is wrong: it cannot be
	// read, or a file is empty or ends in the middle of a frame.
	status_t Open(const std::string& path, int32 rowCount);

	int32 RowCount() const { return fRowCount; }
	size_t FrameBytes() const;
	// The frames of a file; -1 for a stream.
	int64 FrameCount() const { return fFrameCount; }
	// The frames read (or skipped) so far.
	int64 FramesRead() const { return fFramesRead; }

	// Reads the next frame: B_OK with *rows pointing at its rows (valid
	// until the next call), or NULL past the last frame; or an error with
	// ErrorMessage() saying it (the input cannot be read, it is empty, or it
	// ends in the middle of a frame).
	status_t ReadFrame(uint8** rows);
	// Goes past the next `frames` frames, or to the end of the input.
	status_t Skip(int64 frames);

	// A file can go back to its first frame, a stream cannot.
	bool CanRewind() const { return fFrameCount >= 0; }
	status_t Rewind();

	// "standard input", or the path.
	const std::string& Name() const { return fName; }
	const std::string& ErrorMessage() const { return fError; }

private:
	void _Close();
	std::string _PartialMessage(size_t bytes) const;

	int fFd = -1;
	int32 fRowCount = 0;
	int64 fFrameCount = -1;
	int64 fFramesRead = 0;
	bool fAtEnd = false;
	std::vector<uint8> fFrame;
	std::string fName;
	std::string fError;
};

#endif
