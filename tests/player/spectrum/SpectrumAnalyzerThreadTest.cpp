#include <SpectrumAnalyzer.h>

#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Two tones over a little noise, `frames` stereo frames.
std::vector<float> Music(int32 frames, int32 seed)
{
	std::vector<float> samples(2 * (size_t)frames);
	uint32 noise = (uint32)seed;
	for (size_t i = 0; i < samples.size(); i++) {
		noise = noise * 1664525u + 1013904223u;
		samples[i] = 0.5f * (float)sin(0.05 * i * (1 + seed % 3)) + 0.25f * (float)sin(0.7 * i)
			+ ((int32)noise >> 8) * (0.01f / (1 << 23));
	}
	return samples;
}

} // namespace

TEST(SpectrumAnalyzerThreadTest, AnalyzersMadeOnManyThreadsAgree)
{
	// Each thread makes its own analyzers, so the FFT planner runs on all
	// of them at once; every result must match one made alone.
	const int32 rate = 48000;
	std::vector<float> samples = Music(4096, 1);

	SpectrumAnalyzer reference(rate, 2);
	std::vector<uint8> expected(reference.RowBytes());
	reference.Analyze(samples.data(), 4096, expected.data());

	const int kThreads = 8;
	std::vector<std::vector<uint8>> results(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			for (int round = 0; round < 20; round++) {
				SpectrumAnalyzer analyzer(rate + (round % 2) * 48000, 2);
				std::vector<uint8> rows(analyzer.RowBytes());
				analyzer.Analyze(samples.data(), 4096, rows.data());
				if (analyzer.SampleRate() == rate)
					results[t] = rows;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();

	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(results[t], expected) << "thread " << t;
}

TEST(SpectrumAnalyzerThreadTest, AnalyzersOnManyThreadsAtOnceGiveTheRowsOfOneAlone)
{
	// Analyzers of the same size share one FFT plan: several threads, each
	// with its own analyzer, run it at the same time on their own frames
	// (started together, so that the runs overlap), and every row matches
	// what a single analyzer gives for the same frames.
	const int32 rate = 44100;
	const int32 frames = 4096;
	const int kThreads = 6;
	const int kRounds = 40;
	std::vector<std::vector<float>> inputs;
	for (int t = 0; t < kThreads; t++)
		inputs.push_back(Music(frames, t + 1));

	std::vector<std::vector<uint8>> expected(kThreads);
	{
		SpectrumAnalyzer alone(rate, 2);
		for (int t = 0; t < kThreads; t++) {
			expected[t].resize(alone.RowBytes());
			alone.Analyze(inputs[t].data(), frames, expected[t].data());
		}
	}

	std::atomic<int> ready(0);
	std::vector<int> mismatches(kThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			SpectrumAnalyzer analyzer(rate, 2);
			std::vector<uint8> rows(analyzer.RowBytes());
			ready++;
			while (ready.load() < kThreads)
				std::this_thread::yield();
			for (int round = 0; round < kRounds; round++) {
				// Each thread goes through every input, from its own start.
				int input = (t + round) % kThreads;
				analyzer.Analyze(inputs[input].data(), frames, rows.data());
				mismatches[t] += rows != expected[input];
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();

	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(mismatches[t], 0) << "thread " << t;
	for (int t = 0; t < kThreads; t++)
		EXPECT_NE(expected[t], expected[(t + 1) % kThreads]) << "inputs " << t << " look alike";
}

TEST(SpectrumAnalyzerThreadTest, PreparingOnOtherThreadsChangesNoRow)
{
	// Threads prepare rates (some that no analyzer has used yet) while
	// others make and run analyzers of those rates; every row matches one
	// analyzer's made before any of it.
	const int32 rates[] = {22050, 32000, 44100, 88200, 176400};
	const int32 frames = 16384;
	std::vector<float> samples = Music(frames, 5);
	std::vector<std::vector<uint8>> expected;
	for (int32 rate : rates) {
		SpectrumAnalyzer alone(rate, 2);
		expected.emplace_back(alone.RowBytes());
		alone.Analyze(samples.data(), frames, expected.back().data());
	}

	const int kThreads = 6;
	std::atomic<int> ready(0);
	std::vector<int> mismatches(kThreads, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			ready++;
			while (ready.load() < kThreads)
				std::this_thread::yield();
			for (int round = 0; round < 10; round++) {
				int32 which = (t + round) % 5;
				if (t % 2 == 0) {
					SpectrumAnalyzer::Prepare(rates[which] * (round + 1));
					continue;
				}
				SpectrumAnalyzer analyzer(rates[which], 2);
				std::vector<uint8> rows(analyzer.RowBytes());
				analyzer.Analyze(samples.data(), frames, rows.data());
				mismatches[t] += rows != expected[which];
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
