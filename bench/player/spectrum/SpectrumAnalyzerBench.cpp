#include <SpectrumAnalyzer.h>

#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

// One frame of the player's work: both rows of a stereo 48 kHz stream, from
// a window's worth of music-like samples (two tones and some noise).
static void BM_Analyze(benchmark::State& state)
{
	const int32 rate = 48000;
	SpectrumAnalyzer analyzer(rate, 2);
	const int32 frames = analyzer.WindowSize();
	std::vector<float> samples(2 * frames);
	uint32 noise = 1;
	for (int32 i = 0; i < frames; i++) {
		noise = noise * 1664525u + 1013904223u;
		float hiss = ((int32)noise >> 8) * (0.01f / (1 << 23));
		samples[2 * i] = 0.5f * sinf(2 * (float)M_PI * 110 * i / rate) + hiss;
		samples[2 * i + 1] = 0.3f * sinf(2 * (float)M_PI * 2500 * i / rate) + hiss;
	}
	std::vector<uint8> rows(analyzer.RowBytes());

	for (auto _ : state) {
		analyzer.Analyze(samples.data(), frames, rows.data());
		benchmark::DoNotOptimize(rows.data());
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_Analyze);
