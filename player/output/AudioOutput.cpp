/*
 * Maps output names to factory functions, so that a caller can pick an output by a string.
 */
#include "AudioOutput.h"

#include <string.h>

#include "PulseOutput.h"
#include "SilentOutput.h"

namespace {

template <class Output>
AudioOutput* Create()
{
	return new Output;
}

const struct {
	const char* name;
	AudioOutput* (*create)();
} kOutputs[] = {
	{"pulse", Create<PulseOutput>},
	{"silent", Create<SilentOutput>},
};

// Must list the same names as kOutputs, since nothing in the code ties the two together.
const char* const kOutputNames[] = {"pulse", "silent", NULL};

} // namespace

AudioOutput* CreateAudioOutput(const char* name)
{
	for (const auto& output : kOutputs) {
		if (strcmp(output.name, name) == 0)
			return output.create();
	}
	return NULL;
}

const char* const* AudioOutputNames()
{
	return kOutputNames;
}
