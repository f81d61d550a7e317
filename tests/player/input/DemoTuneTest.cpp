#include <DemoTune.h>
#include <SpectrumAnalyzer.h>

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

TEST(DemoTuneTest, IsAboutThirtySecondsOfStereoAt48Kilohertz)
{
	DemoTune tune;
	EXPECT_EQ(tune.SampleRate(), 48000);
	EXPECT_EQ(tune.ChannelCount(), 2);
	double seconds = (double)tune.FrameCount() / tune.SampleRate();
	EXPECT_GE(seconds, 28.0);
	EXPECT_LE(seconds, 32.0);

	// Read like a file: to its end, then nothing more.
	std::vector<float> buffer(2 * 4096);
	int64 total = 0;
	int64 count;
	while ((count = tune.ReadFrames(buffer.data(), 4096)) > 0)
		total += count;
	EXPECT_EQ(count, 0);
	EXPECT_EQ(total, tune.FrameCount());
	EXPECT_EQ(tune.SeekToFrame(tune.FrameCount() / 2), B_OK);
	EXPECT_EQ(tune.ReadFrames(buffer.data(), 1), 1);
	EXPECT_EQ(memcmp(buffer.data(), tune.Samples() + tune.FrameCount(), 2 * sizeof(float)), 0);
	EXPECT_EQ(tune.SeekToFrame(tune.FrameCount() + 1), B_BAD_VALUE);
}

TEST(DemoTuneTest, IsLoudButNeverClips)
{
	DemoTune tune;
	const float* samples = tune.Samples();
	const int64 count = tune.FrameCount() * tune.ChannelCount();
	float peak = 0;
	double sum = 0;
	for (int64 i = 0; i < count; i++) {
		ASSERT_TRUE(std::isfinite(samples[i])) << i;
		peak = std::max(peak, fabsf(samples[i]));
		sum += (double)samples[i] * samples[i];
	}
	EXPECT_LE(peak, 0.95f);
	EXPECT_GE(peak, 0.5f);
	// Music mastered quietly sits near -20 dBFS RMS.
	EXPECT_GE(10 * log10(sum / count), -26.0);
}

TEST(DemoTuneTest, IsTheSameEveryTime)
{
	DemoTune first;
	DemoTune second;
	const size_t bytes = first.FrameCount() * first.ChannelCount() * sizeof(float);
	EXPECT_EQ(memcmp(first.Samples(), second.Samples(), bytes), 0);
}

namespace {

const int32 kBars = 20;

// Bar values as the add-on computes them: the mean of the bar's three bands
// over both rows.
class BarMeter {
public:
	explicit BarMeter(const DemoTune& tune)
		: fTune(tune), fAnalyzer(tune.SampleRate(), tune.ChannelCount()),
		  fRows(fAnalyzer.RowBytes())
	{
	}

	// The bars of the frame that ends at frame `end`.
	std::vector<int32> At(int64 end)
	{
		int64 start = std::max<int64>(0, end - fAnalyzer.WindowSize());
		fAnalyzer.Analyze(fTune.Samples() + start * 2, end - start, fRows.data());
		std::vector<int32> bars(kBars);
		for (int32 bar = 0; bar < kBars; bar++) {
			int32 sum = 0;
			for (int32 band = 3 * bar; band < 3 * bar + 3; band++)
				sum += fRows[band] + fRows[SpectrumBands::kBandCount + band];
			bars[bar] = sum / 6;
		}
		return bars;
	}

	// The loudest bar `bar` gets within a tenth of a second of `middle`.
	int32 Around(int64 middle, int32 bar)
	{
		int32 loudest = 0;
		for (int64 end = middle - 4800; end <= middle + 4800; end += 480)
			loudest = std::max(loudest, At(end)[bar]);
		return loudest;
	}

	int32 WindowSize() const { return fAnalyzer.WindowSize(); }

private:
	const DemoTune& fTune;
	SpectrumAnalyzer fAnalyzer;
	std::vector<uint8> fRows;
};

} // namespace

TEST(DemoTuneTest, LightsEveryBarOfTheAnalyzer)
{
	// Frames as the player makes them, 30 a second.
	DemoTune tune;
	BarMeter meter(tune);
	std::vector<int32> loudest(kBars, 0);
	for (int64 end = tune.SampleRate() / 30; end <= tune.FrameCount();
		 end += tune.SampleRate() / 30) {
		std::vector<int32> bars = meter.At(end);
		for (int32 bar = 0; bar < kBars; bar++)
			loudest[bar] = std::max(loudest[bar], bars[bar]);
	}

	// The sweep lights one band of a high bar's three at a time, so a third
	// of its level is what such a bar can show of it: about 100.
	for (int32 bar = 0; bar < kBars; bar++)
		EXPECT_GE(loudest[bar], 100) << "bar " << bar;
}

TEST(DemoTuneTest, SweepRaisesEveryBarInTurn)
{
	// When the sweep passes the middle of a bar's range, the bar is louder
	// than at the same point of the phrase before, which has the same
	// chords and drums.
	DemoTune tune;
	BarMeter meter(tune);
	const int64 sweepStart = DemoTune::kSweepFirstBar * DemoTune::kFramesPerBar;
	const double sweepLength = DemoTune::kSweepBarCount * DemoTune::kFramesPerBar;
	const double range = log(DemoTune::kSweepEndFrequency / DemoTune::kSweepStartFrequency);
	for (int32 bar = 0; bar < kBars; bar++) {
		double middle = sqrt(SpectrumBands::Edge(3 * bar, tune.SampleRate())
			* SpectrumBands::Edge(3 * bar + 3, tune.SampleRate()));
		int64 passing = sweepStart
			+ (int64)(log(middle / DemoTune::kSweepStartFrequency) / range * sweepLength)
			+ meter.WindowSize() / 2;
		int32 before =
			meter.Around(passing - DemoTune::kSweepBarCount * DemoTune::kFramesPerBar, bar);
		EXPECT_GE(meter.Around(passing, bar), before + 5) << "bar " << bar;
	}
}
