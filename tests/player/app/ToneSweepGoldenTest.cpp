#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "GoldenPicture.h"
#include "Wav.h"

// The add-on's frame two seconds into a tone sweep: the bar of the tone
// that plays then, and the peaks it left in the bars below as it rose. The
// stored frame is golden/tone-sweep.png; tools/regenerate-golden writes it
// anew (ZEDIZAZI_UPDATE_GOLDEN=1).

namespace {

// 16-bit stereo at 44.1 kHz: half a second of silence, then a sweep from
// 30 Hz to 20 kHz over three seconds at the same number of octaves a
// second, -6 dBFS on the left and -30 dBFS on the right, then silence.
std::vector<int16> Sweep()
{
	const int32 rate = 44100;
	const double seconds = 3.0;
	const double low = 30.0;
	const double ratio = 20000.0 / low;
	const int64 margin = rate / 2;
	const int64 length = (int64)(seconds * rate);
	std::vector<int16> samples((size_t)(length + 2 * margin) * 2, 0);
	const double scale = 2.0 * M_PI * low * seconds / log(ratio);
	for (int64 i = 0; i < length; i++) {
		double value = sin(scale * (pow(ratio, (double)i / rate / seconds) - 1.0));
		samples[(size_t)(margin + i) * 2] = (int16)lround(0.5 * 32767 * value);
		samples[(size_t)(margin + i) * 2 + 1] = (int16)lround(0.0316 * 32767 * value);
	}
	return samples;
}

}

TEST(ToneSweepGoldenTest, TheFrameInTheSweepIsTheGoldenFrame)
{
	TempFolder folder;
	WriteWavSamples(folder / "sweep.wav", 44100, 2, Sweep());
	RunResult result = RunPlayer({"render", folder / "sweep.wav", "--at", "2", "--song-name",
		"Tone sweep", "-o", folder / "sweep.png", "--quiet"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	Picture actual;
	ASSERT_TRUE(ReadPng(folder / "sweep.png", &actual));
	ASSERT_EQ(actual.pixels.size(), (size_t)250 * 100);
	ExpectGoldenPicture(actual, "tone-sweep.png");
}
