#ifndef ZEDIZAZI_STILL_SINK_H
#define ZEDIZAZI_STILL_SINK_H

#include "FrameSink.h"
#include "PngEncoder.h"
#include "TempFile.h"

#include <vector>

// Writes one PNG picture: the frame shown at a given time, or the last frame.
// Frame i is shown from i / fps seconds until the next one, so the time t
// picks frame floor(t * fps); a time past the end picks the last frame.
class StillSink : public FrameSink {
public:
	// A negative time asks for the last frame.
	StillSink(const std::string& path, double seconds);

protected:
	status_t DoBegin(const SinkInfo& info) override;
	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override;
	status_t DoFinish() override;
	void DoAbort() override;

private:
	std::string fPath;
	double fSeconds;
	// -1 for the last frame.
	int64 fWantedFrame = -1;
	int32 fWidth = 0;
	int32 fHeight = 0;
	std::vector<uint8> fFrame;
	bool fHaveFrame = false;
	TempFile fFile;
	PngEncoder fEncoder;
};

#endif
