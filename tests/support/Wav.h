#ifndef TESTS_SUPPORT_WAV_H
#define TESTS_SUPPORT_WAV_H

#include <SupportDefs.h>

#include <string>
#include <vector>

/* Writes a 16-bit PCM WAV file of `frames` frames: a sine of `frequency`
   hertz whose level rises evenly from 0.1 to 0.9 of full scale over the
   file, the same in every channel. Fails the test when it cannot. */
void WriteWav(const std::string& path, int64 frames, int32 rate = 48000, int32 channels = 2,
	double frequency = 1000);

/* Writes a 16-bit PCM WAV file of the given samples, interleaved by channel. */
void WriteWavSamples(
	const std::string& path, int32 rate, int32 channels, const std::vector<int16>& samples);

#endif
