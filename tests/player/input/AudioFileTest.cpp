/*
 * Checks AudioFile against files the tests write themselves with libsndfile. The parameterized
 * tests run for each entry of kFormats: SetUp skips a format that cannot be handled, or else makes
 * a signal of known tones and encodes it, and the test decodes the file and compares. The plain
 * tests cover files that are not audio, one AudioFile opened several times and damage that shows
 * only while reading. Samples are interleaved floats throughout, so a sample's index is frame *
 * channels + channel.
 */
#include <AudioFile.h>
#include <AudioFormats.h>

#include <gtest/gtest.h>

#include <math.h>
#include <sndfile.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Files.h"
#include "TempFolder.h"

namespace {

// One row of the table: how to write a file and what must come back from it. An empty title or
// artist is not written and must read back as empty; without a track tag, the number and the count
// must both read back as 0.
struct Format {
	const char* name;
	const char* extension;
	int format;
	int32 rate;
	int32 channels;
	const char* title;
	const char* artist;
	// "3/12" must read back as number 3 and count 12; a tag without a slash, such as "5", as
	// number 5 and count 0.
	const char* trackTag;
	int32 trackNumber; // as read back
	int32 trackCount;
	bool lossy;
	// 1.5f / 32768 is one and a half steps of a 16-bit sample, about 0.000046, which leaves room
	// for rounding floats to integers. 0.0f demands that float samples come back exactly.
	float tolerance; // largest sample error, or for lossy codecs the
					 // RMS error relative to the signal's
};

// Names the format in test listings, instead of its bytes, so that the
// tests' names are the same in every build.
void PrintTo(const Format& format, std::ostream* out)
{
	*out << format.name;
}

// The MP3 writer stores tags as Latin-1 whatever they hold, so its tags are
// plain ASCII; AIFF has no field for a track number.
const Format kFormats[] = {
	{"Wav16", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, "Título ☃", "Ärtist", "3/12", 3,
		12, false, 1.5f / 32768},
	{"WavFloatMono", "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1, "Float", "Someone", "5", 5,
		0, false, 0.0f},
	{"WavSixChannels", "wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 8000, 6, "Surround", "", "", 0, 0,
		false, 1e-6f},
	{"Aiff", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 2, "Ĝis", "Ĉu", NULL, 0, 0, false,
		1e-6f},
	{"Flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 32000, 2, "Flac ♫", "Ŧest", "7/9", 7, 9,
		false, 1.5f / 32768},
	{"Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, "Vörbis", "Ärtist", "2", 2, 0,
		true, 0.05f},
	{"Opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 2, "Øpus", "Ärtist", "4/4", 4, 4, true,
		0.05f},
	{"Mp3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, "Layer Three", "Plain",
		"1/2", 1, 2, true, 0.1f},
};

const int32 kSeconds = 1;

// A different tone in every channel, with a little of the one beside it.
std::vector<float> Signal(int32 rate, int32 channels)
{
	int64 frames = (int64)rate * kSeconds;
	std::vector<float> samples(frames * channels);
	for (int64 i = 0; i < frames; i++) {
		for (int32 c = 0; c < channels; c++) {
			double t = (double)i / rate;
			// Channel 0 is 300 Hz at 0.5 plus 500 Hz at 0.1, channel 1 is 500 Hz at 0.5 plus 700
			// Hz at 0.1, so swapped channels give a large difference. The sum stays within 0.6,
			// clear of clipping in the integer formats.
			samples[i * channels + c] = (float)(0.5 * sin(2 * M_PI * (300 + 200 * c) * t)
				+ 0.1 * sin(2 * M_PI * (500 + 200 * c) * t));
		}
	}
	return samples;
}

bool CanWrite(const Format& format)
{
	SF_INFO info = {};
	info.samplerate = format.rate;
	info.channels = format.channels;
	info.format = format.format;
	// Both sides must know the format: libsndfile has to accept this combination of rate, channels
	// and encoding for writing, and AudioFormats has to count the extension as audio.
	return sf_format_check(&info)
		&& AudioFormats::IsAudioFileName((std::string("x.") + format.extension).c_str());
}

void WriteAudio(const std::string& path, const Format& format, const std::vector<float>& samples)
{
	SF_INFO info = {};
	info.samplerate = format.rate;
	info.channels = format.channels;
	info.format = format.format;
	SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
	ASSERT_NE(file, nullptr) << sf_strerror(NULL);
	if ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
		// The library's variable-rate MP3 writer leaves a wrong seek index
		// behind, with which no decoder can seek exactly.
		int mode = SF_BITRATE_MODE_CONSTANT;
		sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof(mode));
	}
	// The tags go in before the samples, because formats such as FLAC and Ogg keep them in headers
	// at the front of the file.
	if (format.title[0] != '\0')
		sf_set_string(file, SF_STR_TITLE, format.title);
	if (format.artist[0] != '\0')
		sf_set_string(file, SF_STR_ARTIST, format.artist);
	if (format.trackTag != NULL && format.trackTag[0] != '\0')
		sf_set_string(file, SF_STR_TRACKNUMBER, format.trackTag);
	// The call counts frames, not samples: 88200 samples in two channels are 44100 frames.
	EXPECT_EQ(sf_writef_float(file, samples.data(), samples.size() / format.channels),
		(sf_count_t)(samples.size() / format.channels));
	// Closing writes out what is still buffered and completes the header, so the file can be read
	// back only after this.
	sf_close(file);
}

// Decodes from the current position to the end, 1000 frames at a time. The loop stops on 0 as well
// as on a negative status, and the check after it tells the end of the file from an error.
std::vector<float> ReadAll(AudioFile& file)
{
	std::vector<float> samples;
	std::vector<float> buffer(1000 * file.ChannelCount());
	int64 count;
	while ((count = file.ReadFrames(buffer.data(), 1000)) > 0)
		samples.insert(samples.end(), buffer.begin(), buffer.begin() + count * file.ChannelCount());
	EXPECT_EQ(count, 0) << file.ErrorMessage();
	return samples;
}

// How far `actual` is from `expected`: the largest difference for lossless
// formats; for lossy ones the RMS of the difference relative to the
// signal's, away from the ends where encoders fade in and out.
float Difference(const std::vector<float>& expected, const std::vector<float>& actual, bool lossy)
{
	// Only the common length is compared, so a caller that cares about missing or extra samples
	// must check the sizes itself.
	size_t size = std::min(expected.size(), actual.size());
	// A tenth is left out at each end: of 88200 samples, those from 8820 up to 79380 count.
	size_t from = lossy ? size / 10 : 0;
	size_t to = lossy ? size - size / 10 : size;
	double largest = 0;
	double error = 0;
	double signal = 0;
	for (size_t i = from; i < to; i++) {
		double difference = (double)actual[i] - expected[i];
		largest = std::max(largest, fabs(difference));
		error += difference * difference;
		signal += (double)expected[i] * expected[i];
	}
	// For a lossy format, 0.05 means that the error's RMS is a twentieth of the signal's.
	return (float)(lossy ? sqrt(error / signal) : largest);
}

class AudioFileFormatTest : public testing::TestWithParam<Format> {
protected:
	void SetUp() override
	{
		// Skipping in SetUp also keeps the test's body from running, so the tests need no check of
		// their own.
		if (!CanWrite(GetParam()))
			GTEST_SKIP() << "the decoding library does not handle " << GetParam().name;
		fPath = fFolder / (std::string("song.") + GetParam().extension);
		fSamples = Signal(GetParam().rate, GetParam().channels);
		WriteAudio(fPath, GetParam(), fSamples);
	}

	TempFolder fFolder;
	std::string fPath;
	std::vector<float> fSamples;
};

} // namespace

TEST_P(AudioFileFormatTest, ReadsBackWhatWasWritten)
{
	const Format& format = GetParam();
	AudioFile file;
	ASSERT_EQ(file.Open(fPath.c_str()), B_OK) << file.ErrorMessage();
	EXPECT_EQ(file.SampleRate(), format.rate);
	EXPECT_EQ(file.ChannelCount(), format.channels);
	// Exact for the lossy formats too: their encoders work in blocks and pad the ends, and that
	// padding must not be counted.
	EXPECT_EQ(file.FrameCount(), (int64)format.rate * kSeconds);
	EXPECT_STREQ(file.Title(), format.title);
	EXPECT_STREQ(file.Artist(), format.artist);
	EXPECT_EQ(file.TrackNumber(), format.trackNumber);
	EXPECT_EQ(file.TrackCount(), format.trackCount);
	EXPECT_STREQ(file.Path(), fPath.c_str());

	std::vector<float> samples = ReadAll(file);
	EXPECT_EQ(samples.size(), fSamples.size());
	EXPECT_LE(Difference(fSamples, samples, format.lossy), format.tolerance);
	EXPECT_EQ(file.Position(), file.FrameCount());
}

TEST_P(AudioFileFormatTest, SeeksToAFrame)
{
	const Format& format = GetParam();
	AudioFile file;
	ASSERT_EQ(file.Open(fPath.c_str()), B_OK) << file.ErrorMessage();
	// The part read after the seek is compared with this decode rather than with fSamples, so that
	// the codec's own loss does not count. Reading to the end first also makes the seek go
	// backwards.
	std::vector<float> whole = ReadAll(file);

	const int64 frame = format.rate / 2;
	ASSERT_EQ(file.SeekToFrame(frame), B_OK) << file.ErrorMessage();
	EXPECT_EQ(file.Position(), frame);
	std::vector<float> part(format.rate / 10 * format.channels);
	ASSERT_EQ(file.ReadFrames(part.data(), format.rate / 10), format.rate / 10);
	// At 44100 Hz in stereo, frame 22050 starts at sample 44100, and the part holds 4410 frames,
	// or 8820 samples.
	std::vector<float> expected(whole.begin() + frame * format.channels,
		whole.begin() + frame * format.channels + part.size());
	EXPECT_LE(Difference(expected, part, format.lossy), format.tolerance);

	EXPECT_EQ(file.SeekToFrame(file.FrameCount() + 1), B_BAD_VALUE);
	EXPECT_EQ(file.SeekToFrame(-1), B_BAD_VALUE);
}

TEST_P(AudioFileFormatTest, TruncatedFileIsAnError)
{
	std::vector<uint8> bytes = ReadFile(fPath);
	ASSERT_FALSE(bytes.empty());
	// The first half keeps the start of the file, so the damage must be reported by Open as a
	// truncation, not as an unknown type.
	bytes.resize(bytes.size() / 2);
	std::string half = fFolder / (std::string("half.") + GetParam().extension);
	WriteFile(half, bytes);

	AudioFile file;
	status_t status = file.Open(half.c_str());
	EXPECT_EQ(status, B_BAD_DATA);
	EXPECT_NE(file.ErrorMessage().find(half), std::string::npos) << file.ErrorMessage();
	EXPECT_NE(file.ErrorMessage().find("truncated"), std::string::npos) << file.ErrorMessage();
	EXPECT_FALSE(file.IsOpen());
}

// The names end up in the tests' names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, AudioFileFormatTest, testing::ValuesIn(kFormats),
	[](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

TEST(AudioFileTest, ReportsFilesThatAreNotAudio)
{
	TempFolder folder;
	// The fixed seed makes the noise the same in every run.
	std::mt19937 random(1);
	std::vector<uint8> noise(20000);
	for (uint8& byte : noise)
		byte = (uint8)random();
	WriteFile(folder / "noise.wav", noise);
	WriteFile(folder / "empty.flac", {});
	const char* text = "These are not the sounds you are looking for.\n";
	WriteFile(folder / "notes.mp3", std::vector<uint8>(text, text + strlen(text)));
	WriteFile(folder / "sub/keep", {});

	// The last case goes through a regular file as if it were a folder. The system has a separate
	// error for that, yet it must be reported like a missing file.
	const struct {
		std::string path;
		status_t status;
		const char* reason;
	} cases[] = {
		{folder / "missing.wav", B_NAME_NOT_FOUND, "no such file"},
		{folder / "noise.wav", B_BAD_TYPE, "not an audio file"},
		{folder / "empty.flac", B_BAD_DATA, "empty"},
		{folder / "notes.mp3", B_BAD_TYPE, "not an audio file"},
		{folder / "sub", B_BAD_TYPE, "folder"},
		{folder / "noise.wav/inside", B_NAME_NOT_FOUND, "no such file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		AudioFile file;
		EXPECT_EQ(file.Open(c.path.c_str()), c.status);
		std::string message = file.ErrorMessage();
		EXPECT_EQ(message.find(c.path + ": "), 0u) << message;
		EXPECT_NE(message.find(c.reason), std::string::npos) << message;
		EXPECT_FALSE(file.IsOpen());

		float frame[2];
		EXPECT_EQ(file.ReadFrames(frame, 1), B_NO_INIT);
	}
}

TEST(AudioFileTest, OpeningAnotherFileForgetsTheFirst)
{
	TempFolder folder;
	Format format = kFormats[0];
	WriteAudio(folder / "first.wav", format, Signal(format.rate, format.channels));
	// Whatever the second file lacks is what the first one had, so a stale title, artist, track
	// number or channel count would show.
	format.title = "";
	format.artist = "";
	format.trackTag = "";
	format.channels = 1;
	WriteAudio(folder / "second.wav", format, Signal(format.rate, 1));

	AudioFile file;
	ASSERT_EQ(file.Open((folder / "first.wav").c_str()), B_OK);
	ASSERT_EQ(file.Open((folder / "second.wav").c_str()), B_OK);
	EXPECT_EQ(file.ChannelCount(), 1);
	EXPECT_STREQ(file.Title(), "");
	EXPECT_STREQ(file.Artist(), "");
	EXPECT_EQ(file.TrackNumber(), 0);

	// A failed Open must also drop the file that was open before it.
	EXPECT_NE(file.Open((folder / "none.wav").c_str()), B_OK);
	EXPECT_EQ(file.FrameCount(), 0);
	EXPECT_EQ(file.ChannelCount(), 0);
}

TEST(AudioFileTest, DamageInsideTheDataFailsTheRead)
{
	// A FLAC file with its middle overwritten: the header and the end are
	// intact, so only reading finds the damage.
	const Format& format = kFormats[4];
	// The format is picked by its position in the table, so this catches a change in the table's
	// order.
	ASSERT_STREQ(format.name, "Flac");
	if (!CanWrite(format))
		GTEST_SKIP() << "the decoding library does not handle FLAC";
	TempFolder folder;
	std::string path = folder / "damaged.flac";
	WriteAudio(path, format, Signal(format.rate, format.channels));
	std::vector<uint8> bytes = ReadFile(path);
	// Of 100000 bytes, those from 40000 up to 60000 become zero; the file's length stays the same.
	std::fill(bytes.begin() + bytes.size() * 4 / 10, bytes.begin() + bytes.size() * 6 / 10, 0);
	WriteFile(path, bytes);

	AudioFile file;
	ASSERT_EQ(file.Open(path.c_str()), B_OK) << file.ErrorMessage();
	std::vector<float> buffer(1000 * format.channels);
	int64 frames = 0;
	int64 result;
	while ((result = file.ReadFrames(buffer.data(), 1000)) > 0)
		frames += result;
	EXPECT_EQ(result, B_BAD_DATA);
	EXPECT_LT(frames, file.FrameCount());
	// The frames before the damage must still be delivered.
	EXPECT_GT(frames, 0);
	std::string message = file.ErrorMessage();
	EXPECT_EQ(message.find(path + ": "), 0u) << message;
	EXPECT_NE(message.find("corrupt"), std::string::npos) << message;
	// The error must last: another read may not carry on behind the damage.
	EXPECT_EQ(file.ReadFrames(buffer.data(), 1000), B_BAD_DATA);
}
