/*
 * Plays interleaved native-endian floats over one blocking stream at a time. Open checks the
 * format before it connects and leaves the stream in fStream, which Write, Drain, Flush and
 * Latency then use; a null fStream means closed. Library failures in all of these but Latency go
 * through _Fail, which keeps the text for ErrorMessage.
 */
#include "PulseOutput.h"

#include <pulse/error.h>
#include <pulse/simple.h>

PulseOutput::PulseOutput(const char* applicationName)
	: fApplicationName(applicationName), fStream(NULL), fChannelCount(0)
{
}

PulseOutput::~PulseOutput()
{
	Close();
}

status_t PulseOutput::Open(int32 sampleRate, int32 channelCount)
{
	Close();
	fError.clear();

	pa_sample_spec sample = {};
	sample.format = PA_SAMPLE_FLOAT32NE;
	// Out-of-range values become 0, which the check below rejects; a plain cast would turn 258
	// channels into 2.
	sample.rate = sampleRate > 0 ? (uint32_t)sampleRate : 0;
	sample.channels =
		channelCount > 0 && channelCount <= (int32)PA_CHANNELS_MAX ? (uint8_t)channelCount : 0;
	if (!pa_sample_spec_valid(&sample)) {
		fError = "sound server: cannot play " + std::to_string(channelCount) + " channels at "
			+ std::to_string(sampleRate) + " Hz";
		return B_BAD_VALUE;
	}

	// The channel order of WAV files, which the decoder hands on as it is.
	pa_channel_map map;
	// The result is NULL when no such layout exists for this channel count, and the library then
	// uses its default map.
	const pa_channel_map* mapping =
		pa_channel_map_init_auto(&map, sample.channels, PA_CHANNEL_MAP_WAVEEX);

	pa_buffer_attr buffer;
	// A value of -1 leaves that limit to the server; only the target length is chosen here.
	buffer.maxlength = (uint32_t)-1;
	// For 48000 Hz stereo, 100000 microseconds are 4800 frames of 8 bytes, so 38400 bytes.
	buffer.tlength = (uint32_t)pa_usec_to_bytes(kTargetLatency, &sample);
	buffer.prebuf = (uint32_t)-1;
	buffer.minreq = (uint32_t)-1;
	buffer.fragsize = (uint32_t)-1;

	int error = 0;
	fStream = pa_simple_new(NULL, fApplicationName.c_str(), PA_STREAM_PLAYBACK, NULL, "Music",
		&sample, mapping, &buffer, &error);
	if (fStream == NULL) {
		if (error == PA_ERR_CONNECTIONREFUSED || error == PA_ERR_NOENTITY)
			return _Fail(B_IO_ERROR, "no sound server is running", error);
		return _Fail(B_IO_ERROR, "cannot open a stream", error);
	}
	fChannelCount = channelCount;
	return B_OK;
}

void PulseOutput::Close()
{
	if (fStream != NULL)
		pa_simple_free(fStream);
	fStream = NULL;
	fChannelCount = 0;
}

status_t PulseOutput::Write(const float* frames, int64 frameCount)
{
	if (fStream == NULL) {
		fError = "sound server: the stream is not open";
		return B_NO_INIT;
	}
	if (frameCount <= 0)
		return B_OK;

	int error = 0;
	// A frame holds one sample per channel: 480 stereo frames are 480 * 2 * 4 = 3840 bytes.
	size_t bytes = (size_t)frameCount * fChannelCount * sizeof(float);
	if (pa_simple_write(fStream, frames, bytes, &error) < 0)
		return _Fail(B_IO_ERROR, "cannot play", error);
	return B_OK;
}

bigtime_t PulseOutput::Latency()
{
	if (fStream == NULL)
		return 0;
	int error = 0;
	pa_usec_t latency = pa_simple_get_latency(fStream, &error);
	// This is the library's error value. fError is left alone, since a Write on another thread may
	// be setting it.
	if (latency == (pa_usec_t)-1)
		return 0;
	return (bigtime_t)latency;
}

status_t PulseOutput::Drain()
{
	if (fStream == NULL)
		return B_OK;
	int error = 0;
	// Blocks until the server has played what was written, whereas Flush throws it away.
	if (pa_simple_drain(fStream, &error) < 0)
		return _Fail(B_IO_ERROR, "cannot drain the stream", error);
	return B_OK;
}

status_t PulseOutput::Flush()
{
	if (fStream == NULL)
		return B_OK;
	int error = 0;
	if (pa_simple_flush(fStream, &error) < 0)
		return _Fail(B_IO_ERROR, "cannot flush the stream", error);
	return B_OK;
}

status_t PulseOutput::_Fail(status_t status, const std::string& what, int error)
{
	fError = "sound server: " + what + " (" + pa_strerror(error) + ")";
	return status;
}
