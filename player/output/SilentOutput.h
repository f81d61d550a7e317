#ifndef ZEDIZAZI_SILENT_OUTPUT_H
#define ZEDIZAZI_SILENT_OUTPUT_H

#include <atomic>
#include <string>

#include "AudioOutput.h"

/* An output without a device: it takes every frame at once and plays none,
   so it sets no pace. A player writing to it keeps time by its own clock.
   Thread rules as for AudioOutput; FramesWritten may be read from any
   thread. */
class SilentOutput : public AudioOutput {
public:
	SilentOutput();

	const char* Name() const override { return "silent"; }

	// Fails with B_BAD_VALUE for a rate or channel count below 1.
	status_t Open(int32 sampleRate, int32 channelCount) override;
	void Close() override;

	// Fails with B_NO_INIT when not open.
	status_t Write(const float* frames, int64 frameCount) override;
	bigtime_t Latency() override { return 0; }
	status_t Drain() override { return B_OK; }
	status_t Flush() override { return B_OK; }

	const std::string& ErrorMessage() const override { return fError; }

	// Frames taken since Open.
	int64 FramesWritten() const;

private:
	int32 fSampleRate;
	int32 fChannelCount;
	std::atomic<int64> fFramesWritten;
	std::string fError;
};

#endif
