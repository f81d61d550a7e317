#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <AudioFile.h>
#include <AudioFrameBuilder.h>
#include <TestSource.h>
#include <FrameInput.h>
#include <FrameTimeline.h>
#include <SpectrumBands.h>

#include "TempFolder.h"
#include "Wav.h"

/* A song's frames made by the analysis pool are the frames one thread
   makes, in blocks or not, to the song's end or to a read error; a file's
   frames show the sound at their own time. */

namespace {

// A stereo song of chirps, computed, that fails to read once its position
// reaches `failAt` (never when negative).
class ChirpSource : public TestSource {
public:
	ChirpSource(int64 frames, int64 failAt) : fFailAt(failAt)
	{
		fFrames = frames;
		fTitle = "chirps";
		fError = "chirps: cannot be read further";
	}

	int64 ReadFrames(float* buffer, int64 count) override
	{
		if (fFailAt >= 0 && fPosition + count > fFailAt)
			return B_IO_ERROR;
		count = std::min(count, fFrames - fPosition);
		for (int64 i = 0; i < count; i++) {
			double t = (double)(fPosition + i) / 44100;
			buffer[i * 2] = (float)(0.5 * sin(2 * M_PI * (200 + 3000 * t) * t));
			buffer[i * 2 + 1] = (float)(0.3 * sin(2 * M_PI * (5000 - 2000 * t) * t));
		}
		fPosition += count;
		return count;
	}

private:
	int64 fFailAt;
};

struct FrameRun {
	std::vector<std::vector<uint8>> rows;
	std::vector<bigtime_t> times;
	status_t end = B_OK;
	std::string error;
};

// Every frame of the song, with `jobs` threads.
FrameRun ReadAll(int64 songFrames, int64 failAt, int32 jobs)
{
	ChirpSource source(songFrames, failAt);
	AudioFrameBuilder builder(source.SampleRate(), source.ChannelCount());
	EXPECT_EQ(builder.InitCheck(), B_OK);
	FrameTimeline timeline(60);
	AudioFrameInput input(&source, &builder, timeline, jobs);
	FrameRun run;
	for (int64 frame = 0;; frame++) {
		const VisAudioInfoStruct* info = NULL;
		run.end = input.Next(frame, timeline.TimeOfFrame(frame), &info);
		if (run.end != B_OK) {
			run.error = input.ErrorMessage();
			break;
		}
		if (info == NULL)
			break;
		EXPECT_EQ(info->rowCount, 2);
		EXPECT_EQ(info->sampleRate, 44100);
		run.times.push_back(info->timestamp);
		run.rows.emplace_back(
			info->spectrumRows, info->spectrumRows + (size_t)info->rowCount * info->binCount);
	}
	return run;
}

}

TEST(FrameInputTest, AnyNumberOfJobsGivesTheSameFramesAndTheSameEnd)
{
	// Songs that end on a block's edge, inside one, before the first block
	// is full, and songs whose reading fails part way.
	const struct {
		int64 songFrames;
		int64 failAt;
	} kCases[] = {
		{44100 * 3, -1},
		{44100 * 3 + 4321, -1},
		{3000, -1},
		{44100 * 3, 44100 * 2 + 100},
		{44100 * 3, 1500},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(
			std::to_string(c.songFrames) + " frames, failing at " + std::to_string(c.failAt));
		FrameRun alone = ReadAll(c.songFrames, c.failAt, 1);
		EXPECT_GT(alone.rows.size(), 0u);
		for (int32 jobs : {2, 3, 8}) {
			FrameRun pooled = ReadAll(c.songFrames, c.failAt, jobs);
			EXPECT_EQ(pooled.end, alone.end) << jobs << " jobs";
			EXPECT_EQ(pooled.error, alone.error) << jobs << " jobs";
			EXPECT_EQ(pooled.times, alone.times) << jobs << " jobs";
			ASSERT_EQ(pooled.rows.size(), alone.rows.size()) << jobs << " jobs";
			for (size_t i = 0; i < alone.rows.size(); i++)
				ASSERT_TRUE(pooled.rows[i] == alone.rows[i]) << jobs << " jobs, frame " << i;
		}
		if (c.failAt >= 0) {
			EXPECT_EQ(alone.end, B_IO_ERROR);
			EXPECT_EQ(alone.error, "chirps: cannot be read further");
		} else {
			EXPECT_EQ(alone.end, B_OK);
		}
	}
}

TEST(FrameInputTest, AFilesFrameShowsTheSoundAtItsTime)
{
	// Silence, then from frame k's time a tone at -10 dBFS: a low bar's in
	// the left channel, which the long window shows, a high bar's in the
	// right, which the short one does. The windows are centred on the
	// frame's time, reaching as far past it as before, so frame k holds half
	// of the tone's power, 3 dB below its level, and the frame before less.
	const int32 rate = 44100;
	const int32 lowBar = 2;
	const int32 highBar = 14;
	const int64 k = 40;
	FrameTimeline timeline(60);
	const int64 onset = timeline.SampleOfFrame(k, rate);
	const int64 songFrames = onset + rate;
	auto center = [&](int32 bar) {
		return sqrt(SpectrumBands::Edge(3 * bar, rate) * SpectrumBands::Edge(3 * bar + 3, rate));
	};
	const double amplitude = pow(10.0, -10 / 20.0);
	std::vector<int16> samples(2 * songFrames, 0);
	for (int64 i = onset; i < songFrames; i++) {
		for (int32 channel = 0; channel < 2; channel++) {
			double frequency = center(channel == 0 ? lowBar : highBar);
			samples[2 * i + channel] =
				(int16)lrint(32767 * amplitude * sin(2 * M_PI * frequency * (i - onset) / rate));
		}
	}
	TempFolder folder;
	WriteWavSamples(folder / "onset.wav", rate, 2, samples);

	const float half = 255.0f * (70 - 10 - 3.01f) / 70;
	for (int32 jobs : {1, 3}) {
		SCOPED_TRACE(testing::Message() << jobs << " jobs");
		AudioFile file;
		ASSERT_EQ(file.Open((folder / "onset.wav").c_str()), B_OK) << file.ErrorMessage();
		AudioFrameBuilder builder(rate, 2);
		ASSERT_EQ(builder.InitCheck(), B_OK);
		AudioFrameInput input(&file, &builder, timeline, jobs);
		// Each channel's own bar, as the add-on shows it: the mean of its
		// three bins.
		std::vector<std::vector<float>> bars;
		for (int64 frame = 0; frame <= k; frame++) {
			const VisAudioInfoStruct* info = NULL;
			ASSERT_EQ(input.Next(frame, timeline.TimeOfFrame(frame), &info), B_OK);
			ASSERT_NE(info, nullptr);
			std::vector<float> shown;
			for (int32 channel = 0; channel < 2; channel++) {
				const uint8* bins = info->spectrumRows + (size_t)channel * VIS_SPECTRUM_BINS
					+ 3 * (channel == 0 ? lowBar : highBar);
				shown.push_back((bins[0] + bins[1] + bins[2]) / 3.0f);
			}
			bars.push_back(shown);
		}
		for (int32 channel = 0; channel < 2; channel++) {
			SCOPED_TRACE(channel == 0 ? "low bar" : "high bar");
			EXPECT_EQ(bars[0][channel], 0);
			EXPECT_NEAR(bars[k][channel], half, 4.0f);
			// The long window's frame before differs from frame k by a few
			// units only; the short window's by far more.
			EXPECT_LT(bars[k - 1][channel], bars[k][channel] - (channel == 0 ? 0 : 40));
		}
	}
}
