#include <AnalyzerPlugin.h>
#include <SpectrumAnalyzer.h>

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>

#include <algorithm>
#include <vector>

namespace {

const int32 kBands = SpectrumBands::kBandCount;
const int32 kBars = SpectrumBands::kBarCount;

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

// The twenty bars an analyzer view shows of `rows`, reduced by the add-on's
// own code.
std::vector<int32> Bars(const std::vector<uint8>& rows)
{
	std::vector<uint32> values(kBars);
	AnalyzerPlugin::Reduce(rows.data(), (int32)(rows.size() / kBands), kBars, values.data());
	return std::vector<int32>(values.begin(), values.end());
}

// The byte a band of `decibels` dBFS should give.
float ExpectedByte(float decibels)
{
	return std::min(255.0f, std::max(0.0f, 255.0f * (70.0f + decibels) / 70.0f));
}

// The middle of bar `bar` on a logarithmic scale, in hertz.
float BarCenter(int32 bar, int32 rate)
{
	return sqrtf(SpectrumBands::Edge(3 * bar, rate) * SpectrumBands::Edge(3 * bar + 3, rate));
}

// A deterministic white noise source, uniform from -1 to 1.
class WhiteNoise {
public:
	float Next()
	{
		fState = fState * 6364136223846793005ull + 1442695040888963407ull;
		return (float)((int32)(fState >> 32)) / 2147483648.0f;
	}

private:
	uint64 fState = 987654321;
};

// Pink noise from white through a sum of one-pole filters, level to within
// a twentieth of a decibel per octave at 44.1 kHz from 10 Hz up.
class PinkNoise {
public:
	float Next()
	{
		float white = fWhite.Next();
		fState[0] = 0.99886f * fState[0] + white * 0.0555179f;
		fState[1] = 0.99332f * fState[1] + white * 0.0750759f;
		fState[2] = 0.96900f * fState[2] + white * 0.1538520f;
		fState[3] = 0.86650f * fState[3] + white * 0.3104856f;
		fState[4] = 0.55000f * fState[4] + white * 0.5329522f;
		fState[5] = -0.7616f * fState[5] - white * 0.0168980f;
		float pink = fState[0] + fState[1] + fState[2] + fState[3] + fState[4] + fState[5]
			+ fState[6] + white * 0.5362f;
		fState[6] = white * 0.115926f;
		return pink;
	}

private:
	WhiteNoise fWhite;
	float fState[7] = {};
};

// The bars of `channels` channels of `samples`, averaged over the frames of
// one second at 60 frames a second, as the eye sees a steady sound.
std::vector<double> AverageBars(int32 rate, const std::vector<float>& samples)
{
	SpectrumAnalyzer analyzer(rate, 1);
	EXPECT_EQ(analyzer.InitCheck(), B_OK);
	std::vector<double> sums(kBars, 0.0);
	std::vector<uint8> row(analyzer.RowBytes());
	const int32 frames = 60;
	for (int32 frame = 0; frame < frames; frame++) {
		int64 end = analyzer.WindowSize() + (int64)frame * rate / 60;
		EXPECT_LE(end, (int64)samples.size());
		analyzer.Analyze(
			samples.data() + end - analyzer.WindowSize(), analyzer.WindowSize(), row.data());
		std::vector<int32> bars = Bars(row);
		for (int32 bar = 0; bar < kBars; bar++)
			sums[bar] += bars[bar];
	}
	for (double& sum : sums)
		sum /= frames;
	return sums;
}

} // namespace

TEST(SpectrumAnalyzerTest, WindowsKeepTheirDurationsAcrossRates)
{
	// The window reaches as far after the frame's time as before it, and
	// lasts as long in seconds at every rate, within the 8% that fast
	// transform sizes allow: the long window's 0.24 s and its filter's few
	// milliseconds.
	for (int32 rate : {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000}) {
		SCOPED_TRACE(rate);
		SpectrumAnalyzer analyzer(rate, 2);
		ASSERT_EQ(analyzer.InitCheck(), B_OK);
		EXPECT_EQ(analyzer.WindowSize(), SpectrumAnalyzer::WindowSizeFor(rate));
		EXPECT_EQ(analyzer.Lookahead(), SpectrumAnalyzer::LookaheadFor(rate));
		double seconds = (double)analyzer.WindowSize() / rate;
		EXPECT_GT(seconds, 0.24 * 0.92);
		EXPECT_LT(seconds, 0.24 * 1.08 + 0.005);
		int32 before = analyzer.WindowSize() - 1 - analyzer.Lookahead();
		EXPECT_LE(abs(before - analyzer.Lookahead()), rate / 1000);
	}
}

TEST(SpectrumAnalyzerTest, TonesShowTheirLevelInTheirOwnBarAndLightNoneFarFromIt)
{
	// Every bar's middle, from full scale down to -60 dBFS, at every rate a
	// file may have, a stereo tone on both channels. In the tone's bar
	// every bin of the three holds the level the decibel scale gives,
	// within 4, and so does the bar the add-on reduces them to; bars two or
	// more away stay below a quarter of it; bins of a bar or band that
	// starts above the Nyquist frequency stay dark in both rows.
	for (int32 rate : {8000, 22050, 44100, 48000, 96000, 192000}) {
		SpectrumAnalyzer analyzer(rate, 2);
		ASSERT_EQ(analyzer.InitCheck(), B_OK);
		for (float decibels : {0.0f, -40.0f, -60.0f}) {
			const float expected = ExpectedByte(decibels);
			for (int32 bar = 0; bar < kBars; bar++) {
				SCOPED_TRACE(
					testing::Message() << rate << " Hz, " << decibels << " dBFS, bar " << bar);
				// A tone above the Nyquist frequency cannot be sampled.
				float frequency = BarCenter(bar, rate);
				if (frequency >= rate / 2.0f)
					continue;
				std::vector<uint8> rows = Analyze(analyzer,
					Tones(rate, {{frequency, decibels}, {frequency, decibels}},
						analyzer.WindowSize()));
				std::vector<int32> bars = Bars(rows);
				for (int32 bin = 0; bin < 2 * kBands; bin++) {
					// Bins 0 to 59 hold their bar's level, the others their own.
					int32 band = bin % kBands;
					int32 firstEdge = band < 60 ? band - band % 3 : band;
					if (SpectrumBands::Edge(firstEdge, rate) >= rate / 2.0f) {
						EXPECT_EQ(rows[bin], 0) << "bin " << bin << ", above the Nyquist frequency";
					}
				}
				for (int32 row = 0; row < 2; row++) {
					for (int32 bin = 3 * bar; bin < 3 * bar + 3; bin++)
						EXPECT_NEAR(rows[row * kBands + bin], expected, 4.0f) << "bin " << bin;
				}
				EXPECT_NEAR(bars[bar], expected, 4.0f);
				for (int32 other = 0; other < kBars; other++) {
					if (abs(other - bar) >= 2) {
						EXPECT_LE(bars[other], bars[bar] / 4) << "bar " << other;
					}
				}
			}
		}
	}
}

TEST(SpectrumAnalyzerTest, ToneNearABarsEdgeKeepsItsLevel)
{
	// A tone a hair inside either edge of a bar still shows its level there:
	// the band holds only part of its power, its peak the rest.
	const int32 rate = 48000;
	SpectrumAnalyzer analyzer(rate, 1);
	for (int32 bar : {0, 3, 6, 7, 12, 19}) {
		float low = SpectrumBands::Edge(3 * bar, rate);
		float high = SpectrumBands::Edge(3 * bar + 3, rate);
		for (float frequency : {low * 1.004f, high / 1.004f}) {
			SCOPED_TRACE(testing::Message() << "bar " << bar << ", " << frequency << " Hz");
			std::vector<int32> bars =
				Bars(Analyze(analyzer, Tones(rate, {{frequency, -20}}, analyzer.WindowSize())));
			EXPECT_NEAR(bars[bar], ExpectedByte(-20), 4.0f);
		}
	}
}

TEST(SpectrumAnalyzerTest, ToneBurstShowsAtTheFrameOfItsOnset)
{
	// A tone that starts at the frame's time has half its power in every
	// bar's window then, 3 dB below its level; the frame before shows less
	// and the frame after more, in the low bars' long window as in the high
	// bars' short one.
	for (int32 rate : {22050, 48000}) {
		SpectrumAnalyzer analyzer(rate, 1);
		const int32 window = analyzer.WindowSize();
		const int32 before = window - 1 - analyzer.Lookahead();
		const int64 frameStep = rate / 60;
		for (int32 bar : {1, 5, 9, 16}) {
			SCOPED_TRACE(testing::Message() << rate << " Hz, bar " << bar);
			const int64 onset = 2 * window;
			std::vector<float> samples =
				Tones(rate, {{BarCenter(bar, rate), -10}}, onset + 2 * window);
			std::fill(samples.begin(), samples.begin() + onset, 0.0f);
			auto barAt = [&](int64 time) {
				std::vector<float> part(
					samples.begin() + (time - before), samples.begin() + (time - before) + window);
				return Bars(Analyze(analyzer, part))[bar];
			};
			const float half = ExpectedByte(-10 - 3.01f);
			EXPECT_LT(barAt(onset - frameStep), half);
			EXPECT_NEAR(barAt(onset), half, 4.0f);
			EXPECT_GT(barAt(onset + frameStep), half);
			EXPECT_EQ(barAt(onset - frameStep - before), 0);
			EXPECT_NEAR(barAt(onset + window), ExpectedByte(-10), 4.0f);
		}
	}
}

TEST(SpectrumAnalyzerTest, LiveWindowsShowAToneAsSoonAsItIsHeard)
{
	// Ending at the frame's time, the windows hold nothing of a tone before
	// it starts; the high bars show it a frame after its onset, the low bars
	// at half their power half the long window after it, and a steady tone
	// at its level, as the centred windows do. Stereo, whose frames the
	// analysis reads in pairs, up to the last one given.
	for (int32 rate : {22050, 48000}) {
		SpectrumAnalyzer centred(rate, 2);
		SpectrumAnalyzer live(rate, 2, SpectrumAnalyzer::kEndingAtTheFrame);
		ASSERT_EQ(live.InitCheck(), B_OK);
		EXPECT_EQ(live.Lookahead(), 0);
		EXPECT_EQ(live.WindowSize(),
			SpectrumAnalyzer::WindowSizeFor(rate, SpectrumAnalyzer::kEndingAtTheFrame));
		EXPECT_LE(live.WindowSize(), centred.WindowSize());
		const int32 window = live.WindowSize();
		const int64 frameStep = rate / 60;
		for (int32 bar : {1, 5, 9, 16}) {
			SCOPED_TRACE(testing::Message() << rate << " Hz, bar " << bar);
			const int64 onset = 2 * window;
			const Tone tone = {BarCenter(bar, rate), -10};
			std::vector<float> samples = Tones(rate, {tone, tone}, onset + 2 * window);
			std::fill(samples.begin(), samples.begin() + 2 * onset, 0.0f);
			// The bar of the frame whose time is `time`, the last frame.
			auto barAt = [&](int64 time) {
				std::vector<float> part(
					samples.begin() + 2 * (time + 1 - window), samples.begin() + 2 * (time + 1));
				return Bars(Analyze(live, part))[bar];
			};
			EXPECT_EQ(barAt(onset - 1), 0);
			if (bar >= SpectrumAnalyzer::kLongWindowBars)
				EXPECT_GT(barAt(onset + frameStep), ExpectedByte(-10 - 15));
			else
				EXPECT_GT(barAt(onset + window / 2), ExpectedByte(-10 - 3.01f) - 4);
			EXPECT_NEAR(barAt(onset + 2 * window - 1), ExpectedByte(-10), 4.0f);
		}
	}
}

TEST(SpectrumAnalyzerTest, NoiseStandsAsAnAnalyzerShowsIt)
{
	// Pink noise has the same power in every octave, so the same in every
	// bar; white noise the same in every hertz, so each bar (0.43 octave
	// wider than the one below) 1.3 dB more than the one below, and the bar
	// a level the decibel scale gives for the power in its band.
	const int32 rate = 44100;
	const int64 frames = 3 * rate;
	std::vector<float> pink(frames);
	PinkNoise pinkSource;
	for (float& sample : pink)
		sample = 0.05f * pinkSource.Next();
	std::vector<double> pinkBars = AverageBars(rate, pink);
	double mean = 0;
	for (double bar : pinkBars)
		mean += bar / kBars;
	EXPECT_GT(mean, 60);
	EXPECT_LT(mean, 200);
	for (int32 bar = 0; bar < kBars; bar++)
		EXPECT_NEAR(pinkBars[bar], mean, 12.0) << "pink, bar " << bar;

	const float amplitude = 0.3f;
	std::vector<float> white(frames);
	WhiteNoise whiteSource;
	for (float& sample : white)
		sample = amplitude * whiteSource.Next();
	std::vector<double> whiteBars = AverageBars(rate, white);
	// Uniform noise has a power of a third of its amplitude squared; a
	// full-scale sine's is a half.
	const double relativeDensity = 2.0 * amplitude * amplitude / 3.0 / (rate / 2.0);
	for (int32 bar = 0; bar < kBars; bar++) {
		double width = SpectrumBands::Edge(3 * bar + 3, rate) - SpectrumBands::Edge(3 * bar, rate);
		double expected = ExpectedByte((float)(10.0 * log10(relativeDensity * width)));
		EXPECT_NEAR(whiteBars[bar], expected, 12.0) << "white, bar " << bar;
		if (bar >= 4) {
			EXPECT_GT(whiteBars[bar], whiteBars[bar - 4]) << "white, bar " << bar;
		}
	}
}

TEST(SpectrumAnalyzerTest, StereoRowsFollowTheirOwnChannels)
{
	const int32 rate = 44100;
	SpectrumAnalyzer analyzer(rate, 2);
	ASSERT_EQ(analyzer.RowCount(), 2);
	ASSERT_EQ(analyzer.RowBytes(), 2u * kBands);
	std::vector<uint8> rows =
		Analyze(analyzer, Tones(rate, {{200, -6}, {5000, -6}}, analyzer.WindowSize()));

	int32 lowBin = SpectrumBands::BandOf(200, rate);
	int32 highBin = SpectrumBands::BandOf(5000, rate);
	EXPECT_NEAR(rows[lowBin], ExpectedByte(-6), 4.0f);
	EXPECT_NEAR(rows[kBands + highBin], ExpectedByte(-6), 4.0f);
	EXPECT_EQ(rows[highBin], 0);
	EXPECT_EQ(rows[kBands + lowBin], 0);
}

TEST(SpectrumAnalyzerTest, ShortInputCountsAsSilenceBeforeIt)
{
	const int32 rate = 48000;
	SpectrumAnalyzer analyzer(rate, 2);
	const int32 window = analyzer.WindowSize();
	for (int64 frames : {1, 100, 1024, 6000, window - 1}) {
		SCOPED_TRACE(frames);
		std::vector<float> tail = Tones(rate, {{1000, 0}, {3000, -10}}, frames);
		std::vector<float> padded(2 * (window - frames), 0.0f);
		padded.insert(padded.end(), tail.begin(), tail.end());
		EXPECT_EQ(Analyze(analyzer, tail), Analyze(analyzer, padded));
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
