#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <AudioFrameBuilder.h>
#include <TestSource.h>
#include <FrameInput.h>
#include <FrameTimeline.h>

/* A song's frames made by the analysis pool are the frames one thread
   makes, in blocks or not, to the song's end or to a read error. */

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
