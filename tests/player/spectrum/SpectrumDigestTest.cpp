#include <DemoTune.h>
#include <SpectrumAnalyzer.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

/* The analyzer's rows for a varied set of inputs, each case folded into one
   64-bit FNV-1a hash of every row it produced, against hashes recorded from
   the analysis as it stands. Any change to the analysis that moves a
   single byte of any row shows here; a failure prints the hash it found.

   The hashes hold for the FFT library this project builds with on x86-64
   processors with AVX2 and without AVX-512, where they were recorded: the FFT
   library picks its vector code by processor, and other code may round
   differently in the last bit. Elsewhere the case is skipped; a build of the
   library that rounds differently may need them recorded again, after
   checking with the player's frames that the change is intended. */

namespace {

class Digest {
public:
	void Add(const std::vector<uint8>& bytes)
	{
		for (uint8 byte : bytes) {
			fHash ^= byte;
			fHash *= 0x100000001b3ull;
		}
	}

	uint64 Value() const { return fHash; }

private:
	uint64 fHash = 0xcbf29ce484222325ull;
};

// A deterministic noise source, from -1 to 1.
class Noise {
public:
	float Next()
	{
		fState = fState * 6364136223846793005ull + 1442695040888963407ull;
		return (float)((int32)(fState >> 32)) / 2147483648.0f;
	}

private:
	uint64 fState = 12345;
};

// Feeds `analyzer` with the frames that `make` writes (one window's worth
// plus a little, interleaved), `count` times, and hashes every row.
uint64 Run(int32 rate, int32 channels, int32 count,
	const std::function<void(int32 round, int32 frames, std::vector<float>& samples)>& make)
{
	SpectrumAnalyzer analyzer(rate, channels);
	EXPECT_EQ(analyzer.InitCheck(), B_OK);
	const int32 frames = analyzer.WindowSize() + 17;
	std::vector<float> samples((size_t)frames * channels);
	std::vector<uint8> rows(analyzer.RowBytes());
	Digest digest;
	for (int32 round = 0; round < count; round++) {
		make(round, frames, samples);
		analyzer.Analyze(samples.data(), frames, rows.data());
		digest.Add(rows);
	}
	return digest.Value();
}

// Sines from 20 Hz to the Nyquist frequency at several levels, a different
// one on each channel.
uint64 Sines(int32 rate, int32 channels)
{
	const float levels[] = {0.0f, -0.5f, -3.0f, -12.0f, -27.0f, -48.0f, -66.0f, -69.5f, -80.0f};
	const int32 frequencies = 97;
	const int32 count = frequencies * (int32)(sizeof(levels) / sizeof(levels[0]));
	return Run(rate, channels, count, [&](int32 round, int32 frames, std::vector<float>& samples) {
		for (int32 channel = 0; channel < channels; channel++) {
			int32 step = (round + 31 * channel) % count;
			double position = (double)(step % frequencies) / (frequencies - 1);
			double frequency = 20.0 * pow(rate / 2.0 / 20.0, position);
			double amplitude = pow(10.0, levels[step / frequencies] / 20.0);
			double phase = 0.37 * step;
			for (int32 i = 0; i < frames; i++) {
				samples[(size_t)i * channels + channel] =
					(float)(amplitude * sin(2.0 * M_PI * frequency * i / rate + phase));
			}
		}
	});
}

uint64 NoiseAt(int32 rate, int32 channels, float decibels)
{
	Noise noise;
	float amplitude = powf(10.0f, decibels / 20.0f);
	return Run(rate, channels, 40, [&](int32, int32, std::vector<float>& samples) {
		for (float& sample : samples)
			sample = amplitude * noise.Next();
	});
}

// Two tones over noise, the mix music most often is.
uint64 TonesOverNoise(int32 rate, int32 channels)
{
	Noise noise;
	return Run(rate, channels, 60, [&](int32 round, int32 frames, std::vector<float>& samples) {
		double low = 55.0 * pow(2.0, round / 12.0);
		double high = 1000.0 + 250.0 * round;
		for (int32 i = 0; i < frames; i++) {
			for (int32 channel = 0; channel < channels; channel++) {
				double t = (double)i / rate;
				samples[(size_t)i * channels + channel] =
					(float)(0.5 * sin(2 * M_PI * low * t)
						+ 0.2 * sin(2 * M_PI * high * t + channel))
					+ 0.01f * noise.Next();
			}
		}
	});
}

uint64 Constant(int32 rate, int32 channels, float value)
{
	return Run(rate, channels, 2, [&](int32, int32, std::vector<float>& samples) {
		for (float& sample : samples)
			sample = value;
	});
}

// Full-scale square waves: every odd harmonic, all of them loud.
uint64 Squares(int32 rate, int32 channels)
{
	return Run(rate, channels, 24, [&](int32 round, int32, std::vector<float>& samples) {
		int32 period = 8 + 13 * round;
		for (size_t i = 0; i < samples.size(); i++)
			samples[i] = (i / channels) % period < (size_t)period / 2 ? 1.0f : -1.0f;
	});
}

// Inputs shorter than the window, from one frame up.
uint64 ShortInputs(int32 rate, int32 channels)
{
	SpectrumAnalyzer analyzer(rate, channels);
	std::vector<uint8> rows(analyzer.RowBytes());
	Digest digest;
	for (int32 frames = 1; frames < analyzer.WindowSize(); frames = frames * 3 + 1) {
		std::vector<float> samples((size_t)frames * channels);
		for (size_t i = 0; i < samples.size(); i++)
			samples[i] = (float)sin(0.05 * i * (1 + i % channels));
		analyzer.Analyze(samples.data(), frames, rows.data());
		digest.Add(rows);
	}
	return digest.Value();
}

// The demo tune as the player analyzes it: the window around each frame's
// time, at 60 frames a second.
uint64 DemoTuneFrames()
{
	static DemoTune tune;
	SpectrumAnalyzer analyzer(DemoTune::kSampleRate, DemoTune::kChannelCount);
	std::vector<uint8> rows(analyzer.RowBytes());
	Digest digest;
	const int64 framesPerPicture = DemoTune::kSampleRate / 60;
	for (int64 end = framesPerPicture + 1 + analyzer.Lookahead(); end <= DemoTune::kFrameCount;
		 end += framesPerPicture) {
		int64 start = std::max<int64>(0, end - analyzer.WindowSize());
		analyzer.Analyze(
			tune.Samples() + start * DemoTune::kChannelCount, end - start, rows.data());
		digest.Add(rows);
	}
	return digest.Value();
}

struct Case {
	const char* name;
	std::function<uint64()> run;
	uint64 expected;
};

const std::vector<Case>& Cases()
{
	static const std::vector<Case> cases = {
		{"sines 8000 mono", [] { return Sines(8000, 1); }, 0xd4b1558a8736b13cull},
		{"sines 11025 stereo", [] { return Sines(11025, 2); }, 0x964339dc5321c8b5ull},
		{"sines 22050 stereo", [] { return Sines(22050, 2); }, 0x39d15c2019840851ull},
		{"sines 32000 mono", [] { return Sines(32000, 1); }, 0x347e1d142693ecf4ull},
		{"sines 44100 stereo", [] { return Sines(44100, 2); }, 0x7d694b4c46658fc1ull},
		{"sines 48000 stereo", [] { return Sines(48000, 2); }, 0x9cb07d208dbfe771ull},
		{"sines 88200 mono", [] { return Sines(88200, 1); }, 0x74152745e3271973ull},
		{"sines 96000 stereo", [] { return Sines(96000, 2); }, 0xd51ddcdc25fe2229ull},
		{"sines 192000 mono", [] { return Sines(192000, 1); }, 0x747ffe02cf75935full},
		{"sines 48000 six channels", [] { return Sines(48000, 6); }, 0xb3e5c672c3e46329ull},
		{"sines 1000 mono", [] { return Sines(1000, 1); }, 0xc388352cbfb94f77ull},
		{"noise 44100 full", [] { return NoiseAt(44100, 2, 0); }, 0x3f1b2427747351d8ull},
		{"noise 48000 -20 dB", [] { return NoiseAt(48000, 2, -20); }, 0x91a56c4e88a6f60cull},
		{"noise 48000 -60 dB", [] { return NoiseAt(48000, 1, -60); }, 0xc6f7041052941c29ull},
		{"noise 96000 -6 dB", [] { return NoiseAt(96000, 3, -6); }, 0x438cbd92a956ce19ull},
		{"noise 8000 -30 dB", [] { return NoiseAt(8000, 1, -30); }, 0x679465cad47d060eull},
		{"tones over noise 44100", [] { return TonesOverNoise(44100, 2); }, 0x03ea23be86bb2b18ull},
		{"tones over noise 48000", [] { return TonesOverNoise(48000, 2); }, 0x499aa04826996385ull},
		{"tones over noise 22050", [] { return TonesOverNoise(22050, 1); }, 0x9995cca8a4b43fa8ull},
		{"silence 48000", [] { return Constant(48000, 2, 0.0f); }, 0x1f4561b18cb16ae5ull},
		{"full-scale constant 44100", [] { return Constant(44100, 2, 1.0f); },
			0x1f4561b18cb16ae5ull},
		{"negative full-scale constant 96000", [] { return Constant(96000, 1, -1.0f); },
			0x84019afde146ad05ull},
		{"full-scale squares 48000", [] { return Squares(48000, 2); }, 0x25e47ea3fab6accdull},
		{"full-scale squares 22050", [] { return Squares(22050, 1); }, 0x43e2e754641830f2ull},
		{"short inputs 48000", [] { return ShortInputs(48000, 2); }, 0x89305c0494ca8752ull},
		{"short inputs 11025", [] { return ShortInputs(11025, 1); }, 0xbf0ac0734f9ec080ull},
		{"demo tune", [] { return DemoTuneFrames(); }, 0xbbec809f6078461eull},
	};
	return cases;
}

} // namespace

TEST(SpectrumDigestTest, RowsMatchTheRecordedHashes)
{
#if defined(__x86_64__)
	if (!__builtin_cpu_supports("avx2") || __builtin_cpu_supports("avx512f"))
		GTEST_SKIP() << "the hashes were recorded with AVX2 and without AVX-512";
#else
	GTEST_SKIP() << "the hashes were recorded on x86-64";
#endif
	for (const Case& c : Cases()) {
		uint64 actual = c.run();
		char found[32];
		snprintf(found, sizeof(found), "0x%016llxull", (unsigned long long)actual);
		EXPECT_EQ(actual, c.expected) << c.name << ": found " << found;
	}
}
