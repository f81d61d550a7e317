// The spectrum analysis on arbitrary samples: byte 0 picks the channel count
// (1 to 8), byte 1 the rate, byte 2 how much of the window the samples fill;
// the rest are the floats, NaN and infinities included. Any float is a valid
// sample, so every byte of the rows must be written, the same whatever the
// rows held before, and a window of NaN and zeros only must be silent.
#include <math.h>
#include <string.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "SpectrumAnalyzer.h"

namespace {

const int32 kRates[] = {1, 8000, 11025, 22050, 44100, 48000, 96000, 192000};

// One analyzer per rate and channel count, made on first use and kept, as
// a player keeps one for all the frames of a song.
SpectrumAnalyzer& AnalyzerFor(int32 rate, int32 channels)
{
	static std::map<std::pair<int32, int32>, std::unique_ptr<SpectrumAnalyzer>> analyzers;
	std::unique_ptr<SpectrumAnalyzer>& analyzer = analyzers[{rate, channels}];
	if (analyzer == nullptr)
		analyzer.reset(new SpectrumAnalyzer(rate, channels));
	return *analyzer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3)
		return 0;
	int32 channels = 1 + data[0] % 8;
	int32 rate = kRates[data[1] % (sizeof(kRates) / sizeof(kRates[0]))];
	uint8 fill = data[2];
	data += 3;
	size -= 3;

	SpectrumAnalyzer& analyzer = AnalyzerFor(rate, channels);
	FUZZ_CHECK(analyzer.InitCheck() == B_OK);
	FUZZ_CHECK(analyzer.RowBytes() == (size_t)channels * SpectrumBands::kBandCount);

	// The samples, repeated or cut to fill `fill` / 255 of the window, so
	// that short inputs still reach full windows and the start of a file.
	int64 frames = (int64)analyzer.WindowSize() * fill / 255;
	std::vector<float> samples((size_t)frames * channels);
	size_t floats = size / sizeof(float);
	bool silent = true;
	for (size_t i = 0; i < samples.size() && floats > 0; i++) {
		memcpy(&samples[i], data + (i % floats) * sizeof(float), sizeof(float));
		silent = silent && (isnan(samples[i]) || samples[i] == 0.0f);
	}
	if (floats == 0)
		frames = 0;

	std::vector<uint8> first(analyzer.RowBytes() + 2, 0x00);
	std::vector<uint8> second(analyzer.RowBytes() + 2, 0xff);
	analyzer.Analyze(frames > 0 ? samples.data() : NULL, frames, first.data() + 1);
	analyzer.Analyze(frames > 0 ? samples.data() : NULL, frames, second.data() + 1);
	// Nothing written around the rows; every byte of them written, the
	// same both times.
	FUZZ_CHECK(first[0] == 0x00 && first.back() == 0x00);
	FUZZ_CHECK(second[0] == 0xff && second.back() == 0xff);
	FUZZ_CHECK(memcmp(first.data() + 1, second.data() + 1, analyzer.RowBytes()) == 0);
	if (silent) {
		for (size_t i = 1; i <= analyzer.RowBytes(); i++)
			FUZZ_CHECK(first[i] == 0);
	}
	return 0;
}
