#ifndef ZEDIZAZI_AUDIO_OUTPUT_H
#define ZEDIZAZI_AUDIO_OUTPUT_H

#include <SupportDefs.h>

#include <string>

/* Where the player sends the sound: a stream of interleaved float frames at
   one rate and channel count, opened once per song format.

   Write blocks until the output has taken the frames. Latency tells how long
   the frames already written take to be heard, so that the player can show
   the spectrum of what is heard rather than of what was last written.

   Open and Close must not overlap other calls. Write, Latency, Drain and
   Flush may come from different threads. Every failing call leaves one line
   in ErrorMessage() saying what went wrong. */
class AudioOutput {
public:
	virtual ~AudioOutput() {}

	// A short name, as CreateAudioOutput takes it.
	virtual const char* Name() const = 0;

	// Opens the stream, closing one opened before.
	virtual status_t Open(int32 sampleRate, int32 channelCount) = 0;
	virtual void Close() = 0;

	virtual status_t Write(const float* frames, int64 frameCount) = 0;

	// Microseconds until the last frame written is heard; 0 when unknown.
	virtual bigtime_t Latency() = 0;

	// Waits until everything written has been played.
	virtual status_t Drain() = 0;

	// Drops what was written but not yet played.
	virtual status_t Flush() = 0;

	virtual const std::string& ErrorMessage() const = 0;
};

// A new output of the kind named `name` ("pulse" or "silent"), or NULL for a
// name not known. The caller owns it.
AudioOutput* CreateAudioOutput(const char* name);

// The names CreateAudioOutput knows, NULL-terminated.
const char* const* AudioOutputNames();

#endif
