#include "TempFile.h"
#include "TempWav.h"

#include <AudioSource.h>

#include "Files.h"
#include "Scoped.h"
#include "TempFolder.h"
#include "Wav.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

namespace {

// A song of given samples, as any decoded file gives them.
class SampleSource : public AudioSource {
public:
	SampleSource(int32 rate, int32 channels, std::vector<float> samples)
		: fRate(rate), fChannels(channels), fSamples(std::move(samples))
	{
	}

	int32 SampleRate() const override { return fRate; }
	int32 ChannelCount() const override { return fChannels; }
	int64 FrameCount() const override { return int64(fSamples.size()) / fChannels; }
	int64 ReadFrames(float* buffer, int64 frameCount) override
	{
		const int64 count = std::min(frameCount, FrameCount() - fPosition);
		memcpy(buffer, &fSamples[size_t(fPosition * fChannels)],
			size_t(count * fChannels) * sizeof(float));
		fPosition += count;
		return count;
	}
	status_t SeekToFrame(int64 frame) override
	{
		fPosition = frame;
		return B_OK;
	}
	int64 Position() const override { return fPosition; }
	const char* Path() const override { return ""; }
	const char* Title() const override { return ""; }
	const char* Artist() const override { return ""; }
	int32 TrackNumber() const override { return 0; }
	int32 TrackCount() const override { return 0; }
	const std::string& ErrorMessage() const override { return fError; }

private:
	int32 fRate;
	int32 fChannels;
	std::vector<float> fSamples;
	int64 fPosition = 0;
	std::string fError;
};

} // namespace

// The sound file is the canonical 16-bit WAV of the song: samples beyond full
// scale are clipped, NaN is silence, and a song longer than one chunk of
// reading comes out whole. The source is back at its start afterwards.
TEST(TempWavTest, WritesTheSongAsA16BitWav)
{
	TempFolder folder;
	ScopedEnvironment tmpdir("TMPDIR", folder.Path().c_str());
	const std::vector<float> edges = {
		0, 0.5f, -0.5f, 1, -1, 1.5f, -7, NAN, INFINITY, -INFINITY, 1e30f, 0.25f};
	const std::vector<int16> edgesAsPcm = {
		0, 16384, -16384, 32767, -32767, 32767, -32767, 0, 32767, -32767, 32767, 8192};
	std::vector<float> longSong;
	std::vector<int16> longSongAsPcm;
	for (int i = 0; i < 3 * 8192 * 2 + 6; i++) {
		longSong.push_back(float(i % 200 - 100) / 100.0f);
		longSongAsPcm.push_back(int16(lrintf(float(i % 200 - 100) / 100.0f * 32767.0f)));
	}
	const struct {
		const char* what;
		int32 rate;
		int32 channels;
		std::vector<float> samples;
		std::vector<int16> pcm;
	} cases[] = {
		{"edges, mono", 8000, 1, edges, edgesAsPcm},
		{"edges, stereo", 44100, 2, edges, edgesAsPcm},
		{"longer than a chunk", 48000, 2, longSong, longSongAsPcm},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		SampleSource source(c.rate, c.channels, c.samples);
		source.SeekToFrame(1);
		std::string path;
		{
			TempWav sound;
			ASSERT_EQ(sound.Write(&source), B_OK) << sound.ErrorMessage();
			path = sound.Path();
			EXPECT_EQ(FolderOf(path), folder.Path());
			WriteWavSamples(folder / "expected.wav", c.rate, c.channels, c.pcm);
			EXPECT_TRUE(ReadFile(path) == ReadFile(folder / "expected.wav"));
			EXPECT_EQ(source.Position(), 0);
		}
		// The file goes with the object.
		EXPECT_FALSE(Exists(path));
	}
}
