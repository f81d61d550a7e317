/*
 * Builds 16-bit PCM WAV files in memory and writes each in one go. WriteWav computes a sine tone
 * of rising volume, the same in all channels, and hands the samples to WriteWavSamples, which puts
 * the header before them.
 */
#include "Wav.h"

#include "Files.h"

#include <math.h>

void WriteWav(const std::string& path, int64 frames, int32 rate, int32 channels, double frequency)
{
	std::vector<int16> samples(size_t(frames * channels));
	for (int64 i = 0; i < frames; i++) {
		// A single frame would divide by zero, so it divides by 1 and gets level 0.1.
		float level = 0.1f + 0.8f * float(i) / float(frames > 1 ? frames - 1 : 1);
		float value = level * float(sin(2 * M_PI * frequency * double(i) / rate));
		// Full scale is 32767, as the audio libraries convert floats.
		int16 sample = int16(lrintf(value * 32767.0f));
		for (int32 c = 0; c < channels; c++)
			samples[size_t(i * channels + c)] = sample;
	}
	WriteWavSamples(path, rate, channels, samples);
}

void WriteWavSamples(
	const std::string& path, int32 rate, int32 channels, const std::vector<int16>& samples)
{
	const uint32 dataBytes = uint32(samples.size() * 2);
	std::vector<uint8> bytes;
	auto put32 = [&bytes](uint32 value) {
		for (int i = 0; i < 4; i++)
			bytes.push_back(uint8(value >> (8 * i)));
	};
	auto put16 = [&bytes](uint32 value) {
		bytes.push_back(uint8(value));
		bytes.push_back(uint8(value >> 8));
	};
	bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
	// The size leaves out the first 8 bytes, so 36 of the 44 header bytes count: six samples give
	// 36 + 12 = 48.
	put32(36 + dataBytes);
	bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	put32(16);
	put16(1); // integer PCM
	put16(uint32(channels));
	put32(uint32(rate));
	// Bytes per second, then bytes per frame: 44100 Hz with 6 channels gives 529200 and 12.
	put32(uint32(rate * channels * 2));
	put16(uint32(channels * 2));
	put16(16);
	bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
	put32(dataBytes);
	for (int16 sample : samples)
		put16(uint16(sample));
	WriteFile(path, bytes);
}
