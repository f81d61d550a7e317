#ifndef ZEDIZAZI_APNG_SINK_H
#define ZEDIZAZI_APNG_SINK_H

#include "FrameSink.h"
#include "TempFile.h"

#include <vector>

struct z_stream_s;

// Writes an animated PNG that loops for ever: 8-bit RGB, every frame a whole
// picture shown for 1 / fps seconds (the delay is the nearest fraction with
// 16-bit terms). The first frame is the default image, so viewers without
// animation show it. The frame count in the animation control chunk is
// patched in by Finish.
class ApngSink : public FrameSink {
public:
	explicit ApngSink(const std::string& path);
	~ApngSink() override;

	// The delay of one frame as numerator / denominator seconds.
	static void FrameDelay(double framesPerSecond, uint16* numerator, uint16* denominator);

protected:
	status_t DoBegin(const SinkInfo& info) override;
	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override;
	status_t DoFinish() override;
	void DoAbort() override;

private:
	status_t WriteChunk(
		const char* type, const uint8* head, size_t headSize, const uint8* body, size_t bodySize);
	void FilterRows(const uint8* bgra, int32 bytesPerRow);
	status_t Compress();

	std::string fPath;
	int32 fWidth = 0;
	int32 fHeight = 0;
	uint16 fDelayNumerator = 1;
	uint16 fDelayDenominator = 1;
	uint32 fSequence = 0;
	TempFile fFile;
	// Made in DoBegin, released by DoAbort.
	z_stream_s* fZlib = nullptr;
	// Filtered scanlines: a filter byte, then the row's RGB bytes.
	std::vector<uint8> fFiltered;
	std::vector<uint8> fRow;
	std::vector<uint8> fPreviousRow;
	std::vector<uint8> fCompressed;
};

#endif
