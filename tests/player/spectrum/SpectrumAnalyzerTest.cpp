#include <SpectrumAnalyzer.h>

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

#include <algorithm>
#include <vector>

namespace {

const int32 kBands = SpectrumBands::kBandCount;

struct Tone {
	float frequency; // Hz
	float decibels;  // relative to full scale
};

float Amplitude(float decibels)
{
	return powf(10.0f, decibels / 20.0f);
}

// `frames` interleaved frames with one tone per channel.
std::vector<float> Tones(int32 rate, const std::vector<Tone>& tones, int64 frames)
{
	int32 channels = (int32)tones.size();
	std::vector<float> samples(frames * channels);
	for (int32 channel = 0; channel < channels; channel++) {
		double step = 2.0 * M_PI * tones[channel].frequency / rate;
		float amplitude = Amplitude(tones[channel].decibels);
		for (int64 i = 0; i < frames; i++)
			samples[i * channels + channel] = amplitude * (float)sin(step * i + 0.3 * channel);
	}
	return samples;
}

std::vector<uint8> Analyze(SpectrumAnalyzer& analyzer, const std::vector<float>& samples)
{
	std::vector<uint8> rows(analyzer.RowBytes(), 0xee);
	analyzer.Analyze(samples.data(), samples.size() / analyzer.ChannelCount(), rows.data());
	return rows;
}

std::vector<uint8> AnalyzeTone(int32 rate, float frequency, float decibels)
{
	SpectrumAnalyzer analyzer(rate, 1);
	EXPECT_EQ(analyzer.InitCheck(), B_OK);
	return Analyze(analyzer, Tones(rate, {{frequency, decibels}}, 2 * analyzer.WindowSize()));
}

int32 Loudest(const uint8* row)
{
	return (int32)(std::max_element(row, row + kBands) - row);
}

// The byte a tone of `decibels` dBFS should give in its band.
float ExpectedByte(float decibels)
{
	return std::max(0.0f, 255.0f * (70.0f + decibels) / 70.0f);
}

} // namespace

TEST(SpectrumAnalyzerTest, WindowKeepsItsDurationAcrossRates)
{
	struct {
		int32 rate;
		int32 windowSize;
	} cases[] = {
		{44100, 2048},
		{48000, 2048},
		{8000, 512},
		{11025, 512},
		{22050, 1024},
		{32000, 2048},
		{88200, 4096},
		{96000, 4096},
		{192000, 8192},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.rate);
		EXPECT_EQ(SpectrumAnalyzer::WindowSizeFor(c.rate), c.windowSize);
		EXPECT_EQ(SpectrumAnalyzer(c.rate, 2).WindowSize(), c.windowSize);
	}
}

TEST(SpectrumAnalyzerTest, RejectsImpossibleFormats)
{
	EXPECT_EQ(SpectrumAnalyzer(0, 2).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(SpectrumAnalyzer(48000, 0).InitCheck(), B_BAD_VALUE);
	EXPECT_EQ(SpectrumAnalyzer(-44100, 1).InitCheck(), B_BAD_VALUE);
}

TEST(SpectrumAnalyzerTest, SilenceGivesZeros)
{
	for (int32 rate : {8000, 44100, 48000, 96000}) {
		SCOPED_TRACE(rate);
		SpectrumAnalyzer analyzer(rate, 2);
		std::vector<uint8> rows = Analyze(analyzer, std::vector<float>(2 * 3 * 4096, 0.0f));
		EXPECT_EQ(rows, std::vector<uint8>(2 * kBands, 0));

		// No frames at all is silence too.
		std::vector<uint8> empty(2 * kBands, 0xee);
		analyzer.Analyze(NULL, 0, empty.data());
		EXPECT_EQ(empty, std::vector<uint8>(2 * kBands, 0));
	}
}

TEST(SpectrumAnalyzerTest, FullScaleSineGivesTheTopByteInItsBand)
{
	// Band middles from the narrowest bands, thinner than one FFT bin, to
	// the ones above the shown range.
	for (int32 rate : {44100, 48000}) {
		for (int32 band : {0, 1, 5, 12, 20, 31, 40, 50, 59, 60, 66, 74}) {
			SCOPED_TRACE(testing::Message() << rate << " Hz, band " << band);
			std::vector<uint8> row = AnalyzeTone(rate, SpectrumBands::Center(band, rate), 0);
			EXPECT_EQ(row[band], 255);
			EXPECT_EQ(Loudest(row.data()), band);
		}
	}
}

TEST(SpectrumAnalyzerTest, NoBandMissesAToneAnywhereInIt)
{
	// Tones between the middles and the edges, at every shown band: the
	// narrow low bands must not read 0 for a tone between two FFT bins.
	const int32 rate = 48000;
	for (int32 band = 0; band < SpectrumBands::kShownBandCount; band++) {
		float low = SpectrumBands::Edge(band, rate);
		float high = SpectrumBands::Edge(band + 1, rate);
		for (float position : {0.1f, 0.35f, 0.65f, 0.9f}) {
			float frequency = low * powf(high / low, position);
			SCOPED_TRACE(testing::Message() << "band " << band << ", " << frequency << " Hz");
			std::vector<uint8> row = AnalyzeTone(rate, frequency, -20);
			EXPECT_NEAR(row[band], ExpectedByte(-20), 4.0f);
		}
	}
}

TEST(SpectrumAnalyzerTest, LevelIsLinearInDecibels)
{
	const int32 band = SpectrumBands::BandOf(1000, 48000);
	for (float decibels : {0.0f, -6.0f, -20.0f, -35.0f, -60.0f, -70.0f, -75.0f, -100.0f}) {
		SCOPED_TRACE(decibels);
		std::vector<uint8> row = AnalyzeTone(48000, 1000, decibels);
		EXPECT_NEAR(row[band], ExpectedByte(decibels), 1.0f);
	}
}

TEST(SpectrumAnalyzerTest, ToneLightsOnlyTheBandsAroundIt)
{
	// A -20 dBFS tone: its own band is the loudest and holds the tone's
	// level, and every band more than 12 FFT bins from it, where a Hann
	// window's leakage is below -70 dB, stays dark.
	const int32 rate = 48000;
	const float binWidth = (float)rate / SpectrumAnalyzer::WindowSizeFor(rate);
	for (float frequency : {100.0f, 440.0f, 1000.0f, 3150.0f, 7000.0f, 12000.0f, 20000.0f}) {
		SCOPED_TRACE(frequency);
		std::vector<uint8> row = AnalyzeTone(rate, frequency, -20);
		int32 band = SpectrumBands::BandOf(frequency, rate);
		EXPECT_EQ(Loudest(row.data()), band);
		EXPECT_NEAR(row[band], ExpectedByte(-20), 1.0f);
		for (int32 other = 0; other < kBands; other++) {
			float distance = std::max(SpectrumBands::Edge(other, rate) - frequency,
				frequency - SpectrumBands::Edge(other + 1, rate));
			if (distance > 12 * binWidth) {
				EXPECT_EQ(row[other], 0) << "band " << other;
			}
		}
	}
}

TEST(SpectrumAnalyzerTest, StereoRowsFollowTheirOwnChannels)
{
	const int32 rate = 44100;
	SpectrumAnalyzer analyzer(rate, 2);
	ASSERT_EQ(analyzer.RowCount(), 2);
	ASSERT_EQ(analyzer.RowBytes(), 2u * kBands);
	std::vector<uint8> rows = Analyze(analyzer, Tones(rate, {{200, -6}, {5000, -6}}, 4096));

	int32 lowBand = SpectrumBands::BandOf(200, rate);
	int32 highBand = SpectrumBands::BandOf(5000, rate);
	EXPECT_EQ(Loudest(rows.data()), lowBand);
	EXPECT_EQ(Loudest(rows.data() + kBands), highBand);
	EXPECT_EQ(rows[highBand], 0);
	EXPECT_EQ(rows[kBands + lowBand], 0);
}

TEST(SpectrumAnalyzerTest, ShortInputCountsAsSilenceBeforeIt)
{
	const int32 rate = 48000;
	SpectrumAnalyzer analyzer(rate, 2);
	const int32 window = analyzer.WindowSize();
	for (int64 frames : {1, 100, 1024, 2047}) {
		SCOPED_TRACE(frames);
		std::vector<float> tail = Tones(rate, {{1000, 0}, {3000, -10}}, frames);
		std::vector<float> padded(2 * (window - frames), 0.0f);
		padded.insert(padded.end(), tail.begin(), tail.end());

		std::vector<uint8> rows = Analyze(analyzer, tail);
		EXPECT_EQ(rows, Analyze(analyzer, padded));
		if (frames >= 1024) {
			EXPECT_EQ(Loudest(rows.data()), SpectrumBands::BandOf(1000, rate));
			EXPECT_EQ(Loudest(rows.data() + kBands), SpectrumBands::BandOf(3000, rate));
		}
	}
}

TEST(SpectrumAnalyzerTest, AnalyzesTheFramesThatEndTheInput)
{
	// A tone that stopped a whole window ago no longer shows.
	const int32 rate = 48000;
	SpectrumAnalyzer analyzer(rate, 1);
	std::vector<float> samples = Tones(rate, {{1000, 0}}, 4096);
	samples.resize(samples.size() + analyzer.WindowSize(), 0.0f);
	EXPECT_EQ(Analyze(analyzer, samples), std::vector<uint8>(kBands, 0));
}

TEST(SpectrumAnalyzerTest, OtherRatesPlaceTonesInTheSameBands)
{
	struct {
		int32 rate;
		float frequency;
	} cases[] = {
		{8000, 300},
		{8000, 3000},
		{11025, 1000},
		{22050, 150},
		{22050, 9000},
		{32000, 2500},
		{88200, 60},
		{96000, 1000},
		{96000, 30000},
		{192000, 15000},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.rate << " Hz, tone " << c.frequency);
		std::vector<uint8> row = AnalyzeTone(c.rate, c.frequency, -10);
		int32 band = SpectrumBands::BandOf(c.frequency, c.rate);
		ASSERT_GE(band, 0);
		EXPECT_EQ(Loudest(row.data()), band);
		EXPECT_NEAR(row[band], ExpectedByte(-10), 2.0f);
	}

	// Bands that start above the Nyquist frequency stay dark.
	std::vector<uint8> row = AnalyzeTone(8000, 3800, 0);
	int32 firstAbove = SpectrumBands::BandOf(4000, 8000) + 1;
	ASSERT_GT(firstAbove, 0);
	EXPECT_GT(SpectrumBands::Edge(firstAbove, 8000), 4000.0f);
	for (int32 band = firstAbove; band < kBands; band++)
		EXPECT_EQ(row[band], 0) << "band " << band;
}

TEST(SpectrumAnalyzerTest, ByteOfPowerFollowsTheDecibelScale)
{
	// The byte by its definition: decibels relative to full scale, scaled
	// so that kDynamicRange spans the bytes, rounded to nearest.
	auto byDecibels = [](float power) -> int32 {
		if (!(power > powf(10.0f, -SpectrumAnalyzer::kDynamicRange / 10.0f)))
			return 0;
		float value = (10.0f * log10f(power) + SpectrumAnalyzer::kDynamicRange)
			* (SpectrumAnalyzer::kFullScaleByte / SpectrumAnalyzer::kDynamicRange);
		return std::min<int32>((int32)(value + 0.5f), SpectrumAnalyzer::kFullScaleByte);
	};

	// Every float near each place where the byte changes, where a table
	// built with a wrong step or a wrong cell would show first.
	for (int32 byte = 1; byte <= SpectrumAnalyzer::kFullScaleByte; byte++) {
		float decibels =
			(byte - 0.5f) * SpectrumAnalyzer::kDynamicRange / SpectrumAnalyzer::kFullScaleByte
			- SpectrumAnalyzer::kDynamicRange;
		float power = powf(10.0f, decibels / 10.0f);
		for (int32 ulps = 0; ulps < 3000; ulps++) {
			float below = power;
			float above = power;
			for (int32 i = 0; i < ulps; i++) {
				below = nextafterf(below, 0.0f);
				above = nextafterf(above, INFINITY);
			}
			ASSERT_EQ(SpectrumAnalyzer::ByteOfPower(below), byDecibels(below)) << below;
			ASSERT_EQ(SpectrumAnalyzer::ByteOfPower(above), byDecibels(above)) << above;
			if (ulps > 20)
				ulps += ulps / 8;
		}
	}

	// A sweep over the whole range, from far below the floor to far above
	// full scale.
	for (double decibels = -200; decibels < 300; decibels += 0.0007) {
		float power = (float)pow(10.0, decibels / 10.0);
		ASSERT_EQ(SpectrumAnalyzer::ByteOfPower(power), byDecibels(power)) << power;
	}

	struct {
		float power;
		int32 byte;
	} ends[] = {
		{0.0f, 0},
		{-1.0f, 0},
		{-INFINITY, 0},
		{NAN, 0},
		{1e-30f, 0},
		{1.0f, SpectrumAnalyzer::kFullScaleByte},
		{1e30f, SpectrumAnalyzer::kFullScaleByte},
		{FLT_MAX, SpectrumAnalyzer::kFullScaleByte},
		{INFINITY, SpectrumAnalyzer::kFullScaleByte},
	};
	for (const auto& end : ends)
		EXPECT_EQ(SpectrumAnalyzer::ByteOfPower(end.power), end.byte) << end.power;
}

TEST(SpectrumAnalyzerTest, LoudOrBrokenSamplesGiveDefinedRows)
{
	// Samples far beyond full scale, infinities and NaN must neither crash
	// nor reach an undefined conversion (the sanitizer run checks that):
	// loud shows as full scale, NaN as silence.
	const int32 rate = 48000;
	const int32 band = SpectrumBands::BandOf(440, rate);
	SpectrumAnalyzer analyzer(rate, 1);
	const int64 frames = 2 * analyzer.WindowSize();
	auto sine = [&](float amplitude) {
		std::vector<float> samples(frames);
		for (int64 i = 0; i < frames; i++)
			samples[i] = amplitude * (float)sin(2.0 * M_PI * 440 * i / rate);
		return samples;
	};

	for (float amplitude : {1e17f, 1e18f, 1e19f, 1e22f, 1e38f, FLT_MAX}) {
		SCOPED_TRACE(amplitude);
		EXPECT_EQ(Analyze(analyzer, sine(amplitude))[band], 255);
	}

	// Every 97th sample of a quiet sine broken by a special value.
	struct {
		const char* what;
		float value;
		bool loud;
	} breaks[] = {
		{"infinity", INFINITY, true},
		{"minus infinity", -INFINITY, true},
		{"1e38", 1e38f, true},
		{"-1e22", -1e22f, true},
		{"NaN", NAN, false},
		{"minus NaN", -NAN, false},
	};
	for (const auto& b : breaks) {
		SCOPED_TRACE(b.what);
		std::vector<float> broken = sine(0.1f);
		std::vector<float> zeroed = broken;
		for (int64 i = 0; i < frames; i += 97) {
			broken[i] = b.value;
			zeroed[i] = 0;
		}
		std::vector<uint8> row = Analyze(analyzer, broken);
		if (b.loud) {
			EXPECT_EQ(row[band], 255);
		} else {
			// NaN is silence: the row of the sine with those samples at 0.
			EXPECT_EQ(row, Analyze(analyzer, zeroed));
			EXPECT_NEAR(row[band], ExpectedByte(-20), 3.0f);
		}
	}

	struct {
		const char* what;
		float value;
		uint8 byte; // in every band below Nyquist
	} constants[] = {
		{"all NaN", NAN, 0},
		{"all denormal", 1e-40f, 0},
		{"smallest denormal", 1.4e-45f, 0},
	};
	for (const auto& c : constants) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(Analyze(analyzer, std::vector<float>(frames, c.value)),
			std::vector<uint8>(kBands, c.byte));
	}
	// Denormal sines are silence too.
	EXPECT_EQ(Analyze(analyzer, sine(1e-39f)), std::vector<uint8>(kBands, 0));

	// All infinite: even the window's far leakage from 0 Hz is far above
	// full scale, so every band is full.
	EXPECT_EQ(
		Analyze(analyzer, std::vector<float>(frames, INFINITY)), std::vector<uint8>(kBands, 255));
}
