#include <DemoTune.h>
#include <SpectrumAnalyzer.h>

#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

namespace {

// A window's worth of stereo frames at `rate`: two tones and some noise
// `hissLevel` below full scale (as an amplitude).
std::vector<float> TonesAndHiss(int32 rate, int32 frames, float hissLevel)
{
	std::vector<float> samples(2 * (size_t)frames);
	uint32 noise = 1;
	for (int32 i = 0; i < frames; i++) {
		noise = noise * 1664525u + 1013904223u;
		float hiss = ((int32)noise >> 8) * (hissLevel / (1 << 23));
		samples[2 * i] = 0.5f * sinf(2 * (float)M_PI * 110 * i / rate) + hiss;
		samples[2 * i + 1] = 0.3f * sinf(2 * (float)M_PI * 2500 * i / rate) + hiss;
	}
	return samples;
}

void AnalyzeRepeatedly(benchmark::State& state, const std::vector<float>& samples, int32 rate)
{
	SpectrumAnalyzer analyzer(rate, 2);
	std::vector<uint8> rows(analyzer.RowBytes());
	int64 frames = (int64)samples.size() / 2;
	for (auto _ : state) {
		analyzer.Analyze(samples.data(), frames, rows.data());
		benchmark::DoNotOptimize(rows.data());
		benchmark::ClobberMemory();
	}
}

} // namespace

// One frame of the player's work: both rows of a stereo 48 kHz stream, from
// a window's worth of music-like samples (two tones and some noise).
static void BM_Analyze(benchmark::State& state)
{
	const int32 rate = 48000;
	AnalyzeRepeatedly(
		state, TonesAndHiss(rate, SpectrumAnalyzer::WindowSizeFor(rate), 0.01f), rate);
}
BENCHMARK(BM_Analyze);

// The same with loud noise, which lights every band and gives the tone-peak
// correction the most peaks to weigh.
static void BM_AnalyzeLoudNoise(benchmark::State& state)
{
	const int32 rate = 48000;
	AnalyzeRepeatedly(state, TonesAndHiss(rate, SpectrumAnalyzer::WindowSizeFor(rate), 0.3f), rate);
}
BENCHMARK(BM_AnalyzeLoudNoise);

// A window with one NaN in each channel: each channel is analyzed twice,
// the second time with its samples tamed, as for any window holding what no
// audio does.
static void BM_AnalyzeBrokenSamples(benchmark::State& state)
{
	const int32 rate = 48000;
	std::vector<float> samples = TonesAndHiss(rate, SpectrumAnalyzer::WindowSizeFor(rate), 0.01f);
	samples[samples.size() / 2] = NAN;
	samples[samples.size() / 2 + 1] = NAN;
	AnalyzeRepeatedly(state, samples, rate);
}
BENCHMARK(BM_AnalyzeBrokenSamples);

// The demo tune, one frame of 60 a second after another, as the player
// renders it.
static void BM_AnalyzeDemoTune(benchmark::State& state)
{
	static DemoTune tune;
	SpectrumAnalyzer analyzer(DemoTune::kSampleRate, DemoTune::kChannelCount);
	std::vector<uint8> rows(analyzer.RowBytes());
	const int64 step = DemoTune::kSampleRate / 60;
	int64 end = analyzer.WindowSize();
	for (auto _ : state) {
		analyzer.Analyze(
			tune.Samples() + (end - analyzer.WindowSize()) * 2, analyzer.WindowSize(), rows.data());
		benchmark::DoNotOptimize(rows.data());
		benchmark::ClobberMemory();
		end += step;
		if (end > DemoTune::kFrameCount)
			end = analyzer.WindowSize();
	}
}
BENCHMARK(BM_AnalyzeDemoTune);

// Making an analyzer once the process has made one of its size: what each
// further analyzer of a pool costs.
static void BM_MakeAnalyzer(benchmark::State& state)
{
	SpectrumAnalyzer first(48000, 2);
	for (auto _ : state) {
		SpectrumAnalyzer analyzer(48000, 2);
		benchmark::DoNotOptimize(&analyzer);
	}
}
BENCHMARK(BM_MakeAnalyzer);
