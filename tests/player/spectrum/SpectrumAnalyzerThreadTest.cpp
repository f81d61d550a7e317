#include <SpectrumAnalyzer.h>

#include <gtest/gtest.h>

#include <math.h>

#include <thread>
#include <vector>

TEST(SpectrumAnalyzerThreadTest, AnalyzersMadeOnManyThreadsAgree)
{
	// Each thread makes its own analyzers, so the FFT planner runs on all
	// of them at once; every result must match one made alone.
	const int32 rate = 48000;
	std::vector<float> samples(2 * 4096);
	for (size_t i = 0; i < samples.size(); i++)
		samples[i] = 0.5f * (float)sin(0.05 * i) + 0.25f * (float)sin(0.7 * i);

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
