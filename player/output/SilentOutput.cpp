/*
 * Checks the format, then counts the frames it is handed without reading the samples. A nonzero
 * fChannelCount marks the output as open; Close clears it along with the frame count, and Open
 * begins with Close, so each opening counts from zero.
 */
#include "SilentOutput.h"

SilentOutput::SilentOutput() : fSampleRate(0), fChannelCount(0), fFramesWritten(0)
{
}

status_t SilentOutput::Open(int32 sampleRate, int32 channelCount)
{
	Close();
	if (sampleRate < 1 || channelCount < 1) {
		fError = "silent output: cannot take " + std::to_string(channelCount) + " channels at "
			+ std::to_string(sampleRate) + " Hz";
		return B_BAD_VALUE;
	}
	fSampleRate = sampleRate;
	fChannelCount = channelCount;
	fError.clear();
	return B_OK;
}

void SilentOutput::Close()
{
	fSampleRate = 0;
	fChannelCount = 0;
	fFramesWritten = 0;
}

status_t SilentOutput::Write(const float* frames, int64 frameCount)
{
	(void)frames;
	if (fChannelCount == 0) {
		fError = "silent output: not open";
		return B_NO_INIT;
	}
	if (frameCount > 0)
		fFramesWritten += frameCount;
	return B_OK;
}

int64 SilentOutput::FramesWritten() const
{
	return fFramesWritten;
}
