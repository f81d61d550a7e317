#include <SpectrumAnalyzer.h>

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

/* The rows of a tone sweep, frame by frame, against the rows stored in
   golden/tone-sweep.txt: a picture of the whole analysis (which bars light
   for a tone, how much, how wide and when) that a change shows as lines of
   text to look at. tools/regenerate-golden writes the file anew. */

namespace {

// A sweep from 30 Hz to 20 kHz over three seconds at 44.1 kHz, rising at the
// same number of octaves a second: -6 dBFS on the left, -30 dBFS on the
// right; half a second of silence before and after it.
std::vector<float> Sweep(int32 rate, int64* frames)
{
	const double seconds = 3.0;
	const double low = 30.0;
	const double ratio = 20000.0 / low;
	const int64 margin = rate / 2;
	const int64 length = (int64)(seconds * rate);
	*frames = length + 2 * margin;
	std::vector<float> samples((size_t)*frames * 2, 0.0f);
	const double scale = 2.0 * M_PI * low * seconds / log(ratio);
	for (int64 i = 0; i < length; i++) {
		double t = (double)i / rate;
		double value = sin(scale * (pow(ratio, t / seconds) - 1.0));
		samples[(size_t)(margin + i) * 2] = (float)(0.5 * value);
		samples[(size_t)(margin + i) * 2 + 1] = (float)(0.0316 * value);
	}
	return samples;
}

std::string SweepRows()
{
	const int32 rate = 44100;
	int64 frames = 0;
	std::vector<float> samples = Sweep(rate, &frames);
	SpectrumAnalyzer analyzer(rate, 2);
	EXPECT_EQ(analyzer.InitCheck(), B_OK);
	const int32 window = analyzer.WindowSize();
	std::vector<float> part((size_t)window * 2);
	std::vector<uint8> rows(analyzer.RowBytes());
	std::ostringstream text;
	// Five frames a second of a 60 frames a second render.
	for (int64 frame = 0; frame * rate / 60 < frames; frame += 12) {
		int64 end = frame * rate / 60 + 1 + analyzer.Lookahead();
		for (int32 i = 0; i < window; i++) {
			int64 source = end - window + i;
			bool inside = source >= 0 && source < frames;
			part[2 * i] = inside ? samples[2 * source] : 0.0f;
			part[2 * i + 1] = inside ? samples[2 * source + 1] : 0.0f;
		}
		analyzer.Analyze(part.data(), window, rows.data());
		for (int32 row = 0; row < 2; row++) {
			char head[32];
			snprintf(head, sizeof(head), "%4lld %c", (long long)frame, row == 0 ? 'L' : 'R');
			text << head;
			for (int32 bin = 0; bin < SpectrumBands::kBandCount; bin++) {
				char byte[8];
				snprintf(byte, sizeof(byte), " %02x", rows[row * SpectrumBands::kBandCount + bin]);
				text << byte;
			}
			text << "\n";
		}
	}
	return text.str();
}

} // namespace

TEST(SpectrumGoldenTest, ToneSweepRowsMatchTheGoldenFile)
{
	const std::string path = std::string(GOLDEN_DIR) + "/tone-sweep.txt";
	const std::string actual = SweepRows();
	if (getenv("ZEDIZAZI_UPDATE_GOLDEN") != NULL) {
		std::ofstream out(path);
		out << actual;
		ASSERT_TRUE(out.good()) << path;
		return;
	}
	std::ifstream in(path);
	ASSERT_TRUE(in.good()) << path << " is missing; tools/regenerate-golden writes it";
	std::stringstream expected;
	expected << in.rdbuf();

	// The first line that differs, to look at.
	std::istringstream actualLines(actual);
	std::istringstream expectedLines(expected.str());
	std::string actualLine;
	std::string expectedLine;
	int32 line = 1;
	while (std::getline(expectedLines, expectedLine)) {
		if (!std::getline(actualLines, actualLine))
			actualLine = "(no line)";
		ASSERT_EQ(actualLine, expectedLine) << "line " << line << " of " << path;
		line++;
	}
	EXPECT_FALSE(std::getline(actualLines, actualLine)) << "more lines than " << path;
}
