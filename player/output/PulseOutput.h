#ifndef ZEDIZAZI_PULSE_OUTPUT_H
#define ZEDIZAZI_PULSE_OUTPUT_H

#include <string>

#include "AudioOutput.h"

struct pa_simple;

/* Plays through the desktop's sound server, over its simple blocking client
   interface (which both of the usual Linux sound servers offer).

   Write blocks while the server's buffer is full. Latency reports no errors
   (it gives 0 when the server cannot tell), so that another thread may ask
   it while Write blocks; the client library serialises the calls. */
class PulseOutput : public AudioOutput {
public:
	// How much sound, in microseconds, the server is asked to hold: short
	// enough that seeking and pausing feel immediate, long enough to ride
	// out a busy moment of the player.
	static constexpr bigtime_t kTargetLatency = 100000;

	// `applicationName` is what the server's mixer shows for the stream.
	explicit PulseOutput(const char* applicationName = "Zedizazi");
	~PulseOutput() override;

	const char* Name() const override { return "pulse"; }

	// Fails with B_BAD_VALUE for a format the server cannot take, and with
	// B_IO_ERROR when no server answers.
	status_t Open(int32 sampleRate, int32 channelCount) override;
	void Close() override;

	status_t Write(const float* frames, int64 frameCount) override;
	bigtime_t Latency() override;
	status_t Drain() override;
	status_t Flush() override;

	const std::string& ErrorMessage() const override { return fError; }

private:
	status_t _Fail(status_t status, const std::string& what, int error);

	std::string fApplicationName;
	pa_simple* fStream;
	int32 fChannelCount;
	std::string fError;
};

#endif
