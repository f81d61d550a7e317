#ifndef ZEDIZAZI_RAW_SPECTRUM_H
#define ZEDIZAZI_RAW_SPECTRUM_H

#include <SupportDefs.h>

#include <string>
#include <vector>

/* Spectrum rows given as they are: frame after frame of `rowCount` rows of
   VIS_SPECTRUM_BINS bytes, back to back, from a file or standard input. The
   whole input is read and checked before anything is rendered, so that a
   bad one leaves nothing behind. */
class RawSpectrum {
public:
	// Reads `path` ("-" for standard input). B_OK, or an error with ErrorMessage()
	// naming the input and what is wrong: it cannot be read, it is empty,
	// or it ends in the middle of a frame.
	status_t Load(const std::string& path, int32 rowCount);

	int32 RowCount() const { return fRowCount; }
	int64 FrameCount() const { return fFrameCount; }
	size_t FrameBytes() const;

	// The rows of frame `frame`.
	uint8* Frame(int64 frame);

	const std::string& ErrorMessage() const { return fError; }

private:
	int32 fRowCount = 0;
	int64 fFrameCount = 0;
	std::vector<uint8> fBytes;
	std::string fError;
};

#endif
