#ifndef ZEDIZAZI_NULL_SINK_H
#define ZEDIZAZI_NULL_SINK_H

#include "FrameSink.h"

// Takes frames and writes nothing, to time rendering on its own.
class NullSink : public FrameSink {
public:
	bool NeedsPixels() const override { return false; }
	// It holds no picture, so only the side bounds the size.
	int64 MostPixels() const override { return int64(kMostSide) * kMostSide; }

protected:
	status_t DoBegin(const SinkInfo&) override { return B_OK; }
	status_t DoWriteFrame(const uint8*, int32) override { return B_OK; }
	status_t DoFinish() override { return B_OK; }
	void DoAbort() override {}
};

#endif
