#include <AudioFile.h>
#include <AudioFormats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Ffmpeg.h"
#include "Files.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "Wav.h"

namespace {

// Every fixture is silence for its first second and then a tone for one
// more: 1 kHz in the first channel, 1.5 kHz in the second, at half scale.
const double kSilentSeconds = 1.0;
const double kSeconds = 2.0;
const double kLeftTone = 1000;
const double kRightTone = 1500;
const char* const kTone = "aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*1000*t)\\,0)"
						  "|if(gte(t\\,1)\\,0.5*sin(2*PI*1500*t)\\,0):s=%d:d=2";

struct Format {
	const char* name;
	const char* fileName;
	const char* encoder; // as ffmpeg names it
	std::vector<std::string> arguments;
	int32 rate; // as decoded
	bool tags;
	bool lossy;
	bool video; // a picture track before the sound
	// How far a seek may land from its frame: Vorbis in Ogg stamps the
	// first packets after a seek only to within a block, Matroska keeps
	// milliseconds. Elsewhere seeks are exact.
	int32 seekSlack;
};

// ffmpeg has no Monkey's Audio encoder: that fixture is a 16-bit WAV from
// ffmpeg compressed by jmac, with an APEv2 tag of its own.
const char* const kJmac = "jmac";

// Names the format in test listings, instead of its bytes, so that the
// tests' names are the same in every build.
void PrintTo(const Format& format, std::ostream* out)
{
	*out << format.name;
}

const Format kFormats[] = {
	{"AacM4a", "song.m4a", "aac", {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart"}, 44100,
		true, true, false, 0},
	{"AlacM4a", "song.m4a", "alac", {"-c:a", "alac", "-movflags", "+faststart"}, 44100, true, false,
		false, 0},
	{"WavPack", "song.wv", "wavpack", {"-c:a", "wavpack"}, 44100, true, false, false, 0},
	{"MonkeysAudio", "song.ape", kJmac, {}, 44100, true, false, false, 0},
	{"Flac", "song.flac", "flac", {"-c:a", "flac"}, 44100, true, false, false, 0},
	{"Vorbis", "song.ogg", "libvorbis", {"-c:a", "libvorbis"}, 44100, true, true, false, 1024},
	{"Opus", "song.opus", "libopus", {"-c:a", "libopus", "-b:a", "128k"}, 48000, true, true, false,
		0},
	{"Mp3", "song.mp3", "libmp3lame", {"-c:a", "libmp3lame", "-b:a", "192k"}, 44100, true, true,
		false, 0},
	{"Wav", "song.wav", "pcm_s16le", {"-c:a", "pcm_s16le"}, 44100, true, false, false, 0},
	{"Aiff", "song.aiff", "pcm_s16be", {"-c:a", "pcm_s16be", "-write_id3v2", "1"}, 44100, true,
		false, false, 0},
	{"Mp4Video", "clip.mp4", "aac", {"-c:v", "mpeg4", "-c:a", "aac"}, 48000, false, true, true, 0},
	{"MkvVideo", "clip.mkv", "flac", {"-c:v", "mpeg4", "-c:a", "flac"}, 32000, false, false, true,
		48},
};

// Whether the ffmpeg found has `encoder`.
bool HasEncoder(const std::string& ffmpeg, const std::string& encoder)
{
	RunResult result = RunProgram({ffmpeg, "-hide_banner", "-encoders"});
	return result.out.find(" " + encoder + " ") != std::string::npos;
}

void PutLittle32(std::vector<uint8>& bytes, uint32 value)
{
	for (int shift = 0; shift < 32; shift += 8)
		bytes.push_back(uint8(value >> shift));
}

// An APEv2 tag of `items`, as Monkey's Audio files end with one: the items,
// then a footer that gives their size and count.
std::vector<uint8> ApeTag(const std::vector<std::pair<std::string, std::string>>& items)
{
	std::vector<uint8> body;
	for (const auto& [key, value] : items) {
		PutLittle32(body, (uint32)value.size());
		PutLittle32(body, 0); // a UTF-8 text item
		body.insert(body.end(), key.begin(), key.end());
		body.push_back(0);
		body.insert(body.end(), value.begin(), value.end());
	}
	const uint32 kFooterSize = 32;
	std::vector<uint8> footer = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
	PutLittle32(footer, 2000);
	PutLittle32(footer, (uint32)body.size() + kFooterSize);
	PutLittle32(footer, (uint32)items.size());
	PutLittle32(footer, 0); // no header, and this is the footer
	footer.resize(kFooterSize, 0);
	body.insert(body.end(), footer.begin(), footer.end());
	return body;
}

// Compresses `wav` into `path` with jmac and tags it; "" when jmac fails.
std::string CompressWithJmac(const std::string& path, const std::string& wav, bool tags)
{
	RunResult result = RunProgram({FindProgram(kJmac), "c2", wav, path});
	EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
	std::vector<uint8> bytes = ReadFile(path);
	EXPECT_FALSE(bytes.empty()) << "jmac wrote nothing to " << path;
	if (result.exitCode != 0 || bytes.empty())
		return std::string();
	if (tags) {
		std::vector<uint8> tag =
			ApeTag({{"Title", "Tïtle ☃"}, {"Artist", "Ärtist"}, {"Track", "3/12"}});
		bytes.insert(bytes.end(), tag.begin(), tag.end());
		WriteFile(path, bytes);
	}
	return path;
}

std::string ToneSource(int32 rate)
{
	char text[256];
	snprintf(text, sizeof(text), kTone, rate);
	return text;
}

// Makes `format`'s fixture in `folder`; "" with `skip` saying why when this
// ffmpeg cannot.
std::string MakeFixture(const TempFolder& folder, const Format& format, std::string* skip)
{
	std::string ffmpeg = FindFfmpeg();
	if (ffmpeg.empty()) {
		*skip = "no ffmpeg to make the fixture";
		return std::string();
	}
	const bool jmac = format.encoder == kJmac;
	if (jmac ? FindProgram(kJmac).empty() : !HasEncoder(ffmpeg, format.encoder)) {
		*skip = jmac ? std::string("no jmac to make the fixture")
					 : std::string("this ffmpeg has no ") + format.encoder + " encoder";
		return std::string();
	}
	std::string path = folder / format.fileName;
	if (jmac)
		path += ".wav";
	std::vector<std::string> argv = {ffmpeg, "-v", "error", "-y"};
	if (format.video) {
		for (const char* argument : {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10"})
			argv.push_back(argument);
	}
	std::string source = ToneSource(format.rate);
	// 16-bit samples, so that every lossless format holds the same ones.
	source += ",aformat=sample_fmts=s16";
	for (const std::string& argument : {std::string("-f"), std::string("lavfi"), std::string("-i"),
			 source, std::string("-t"), std::to_string(kSeconds)}) {
		argv.push_back(argument);
	}
	argv.insert(argv.end(), format.arguments.begin(), format.arguments.end());
	if (format.tags && !jmac) {
		for (const char* argument : {"-metadata", "title=Tïtle ☃", "-metadata", "artist=Ärtist",
				 "-metadata", "track=3/12"}) {
			argv.push_back(argument);
		}
	}
	argv.push_back(path);
	RunResult result = RunProgram(argv);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	if (jmac)
		return CompressWithJmac(folder / format.fileName, path, format.tags);
	return path;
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

// The RMS of channel `channel` from `from` to `to` seconds.
double Rms(const std::vector<float>& samples, int32 channels, int32 rate, int32 channel,
	double from, double to)
{
	size_t first = (size_t)(from * rate) * channels + channel;
	size_t last = std::min(samples.size(), (size_t)(to * rate) * channels);
	double sum = 0;
	size_t count = 0;
	for (size_t i = first; i < last; i += channels, count++)
		sum += (double)samples[i] * samples[i];
	return count > 0 ? sqrt(sum / count) : 0;
}

// The power of `frequency` in channel `channel` from `from` to `to` seconds
// (Goertzel's filter).
double Power(const std::vector<float>& samples, int32 channels, int32 rate, int32 channel,
	double from, double to, double frequency)
{
	double coefficient = 2 * cos(2 * M_PI * frequency / rate);
	double previous = 0, before = 0;
	size_t last = std::min(samples.size(), (size_t)(to * rate) * channels);
	for (size_t i = (size_t)(from * rate) * channels + channel; i < last; i += channels) {
		double value = samples[i] + coefficient * previous - before;
		before = previous;
		previous = value;
	}
	return previous * previous + before * before - coefficient * previous * before;
}

// "0:01" for `frames` at `rate`: the whole seconds, as the player's lines
// say a time under a minute.
std::string ClockTime(int64 frames, int32 rate)
{
	char text[16];
	snprintf(text, sizeof(text), "0:%02d", (int)(frames / rate));
	return text;
}

class AudioFileFormatTest : public testing::TestWithParam<Format> {
protected:
	void SetUp() override
	{
		std::string skip;
		fPath = MakeFixture(fFolder, GetParam(), &skip);
		if (fPath.empty())
			GTEST_SKIP() << skip;
	}

	TempFolder fFolder;
	std::string fPath;
};

} // namespace

TEST_P(AudioFileFormatTest, DecodesTheToneWhereItIs)
{
	const Format& format = GetParam();
	AudioFile file;
	ASSERT_EQ(file.Open(fPath.c_str()), B_OK) << file.ErrorMessage();
	EXPECT_EQ(file.SampleRate(), format.rate);
	ASSERT_EQ(file.ChannelCount(), 2);
	const int64 frames = (int64)(kSeconds * format.rate);
	// Encoders pad to whole frames of theirs: a frame or so either way.
	const int64 slack = format.rate / 20;
	EXPECT_NEAR(file.FrameCount(), frames, slack);
	EXPECT_STREQ(file.Title(), format.tags ? "Tïtle ☃" : "");
	EXPECT_STREQ(file.Artist(), format.tags ? "Ärtist" : "");
	EXPECT_EQ(file.TrackNumber(), format.tags ? 3 : 0);
	EXPECT_EQ(file.TrackCount(), format.tags ? 12 : 0);
	EXPECT_STREQ(file.Path(), fPath.c_str());

	std::vector<float> samples = ReadAll(file);
	const int64 read = (int64)samples.size() / 2;
	EXPECT_NEAR(read, frames, slack);
	EXPECT_TRUE(file.FrameCountIsExact());
	EXPECT_EQ(file.FrameCount(), read);
	EXPECT_EQ(file.Position(), read);
	EXPECT_EQ(file.WarningMessage(), "");

	if (!format.lossy) {
		// Lossless: the very samples of the same tone in a 16-bit WAV.
		Format wav = kFormats[8];
		ASSERT_STREQ(wav.name, "Wav");
		wav.rate = format.rate;
		wav.fileName = "reference.wav";
		std::string skip;
		std::string reference = MakeFixture(fFolder, wav, &skip);
		ASSERT_FALSE(reference.empty()) << skip;
		AudioFile referenceFile;
		ASSERT_EQ(referenceFile.Open(reference.c_str()), B_OK) << referenceFile.ErrorMessage();
		EXPECT_TRUE(ReadAll(referenceFile) == samples);
	}

	const int32 rate = file.SampleRate();
	for (int32 channel = 0; channel < 2; channel++) {
		SCOPED_TRACE(channel);
		EXPECT_LT(Rms(samples, 2, rate, channel, 0.1, kSilentSeconds - 0.1), 0.01);
		EXPECT_NEAR(Rms(samples, 2, rate, channel, kSilentSeconds + 0.1, kSeconds - 0.1),
			0.5 / sqrt(2), 0.05);
		double own =
			Power(samples, 2, rate, channel, 1.1, 1.9, channel == 0 ? kLeftTone : kRightTone);
		double other =
			Power(samples, 2, rate, channel, 1.1, 1.9, channel == 0 ? kRightTone : kLeftTone);
		EXPECT_GT(own, 100 * other);
	}
}

TEST_P(AudioFileFormatTest, SeeksToAFrame)
{
	const Format& format = GetParam();
	AudioFile file;
	ASSERT_EQ(file.Open(fPath.c_str()), B_OK) << file.ErrorMessage();
	std::vector<float> whole = ReadAll(file);

	const int32 rate = file.SampleRate();
	for (int64 frame : {(int64)(1.5 * rate), (int64)(1.2 * rate), (int64)0}) {
		SCOPED_TRACE(frame);
		ASSERT_EQ(file.SeekToFrame(frame), B_OK) << file.ErrorMessage();
		EXPECT_EQ(file.Position(), frame);
		std::vector<float> part((size_t)(rate / 10) * 2);
		ASSERT_EQ(file.ReadFrames(part.data(), rate / 10), rate / 10);
		// The best match within the format's slack must be as close as the
		// codec allows.
		double best = INFINITY;
		for (int64 shift = -format.seekSlack; shift <= format.seekSlack; shift++) {
			if (frame + shift < 0)
				continue;
			double largest = 0, error = 0, signal = 0;
			for (size_t i = 0; i < part.size(); i++) {
				double expected = whole[(size_t)(frame + shift) * 2 + i];
				largest = std::max(largest, fabs(part[i] - expected));
				error += (part[i] - expected) * (part[i] - expected);
				signal += expected * expected;
			}
			best = std::min(best, format.lossy && signal > 0 ? sqrt(error / signal) : largest);
		}
		EXPECT_LE(best, format.lossy ? 0.1 : 0.0);
	}
	EXPECT_EQ(file.SeekToFrame(file.FrameCount() + 1), B_BAD_VALUE);
	EXPECT_EQ(file.SeekToFrame(-1), B_BAD_VALUE);
}

TEST_P(AudioFileFormatTest, CutOffFilePlaysWhatIsThereAndSaysWhere)
{
	const Format& format = GetParam();
	if (format.video)
		GTEST_SKIP() << "a video's sound is spread between its pictures";
	std::vector<uint8> bytes = ReadFile(fPath);
	ASSERT_FALSE(bytes.empty());
	// The cut falls in the tone, after the second's silence.
	bytes.resize(bytes.size() * 3 / 4);
	std::string cut = fFolder / (std::string("cut-") + format.fileName);
	WriteFile(cut, bytes);

	AudioFile file;
	ASSERT_EQ(file.Open(cut.c_str()), B_OK) << file.ErrorMessage();
	std::vector<float> samples = ReadAll(file);
	const int64 read = (int64)samples.size() / 2;
	EXPECT_GT(read, (int64)(0.9 * kSilentSeconds * file.SampleRate()));
	EXPECT_LT(read, (int64)(kSeconds * file.SampleRate() * 0.95));
	EXPECT_EQ(file.FrameCount(), read);
	// Said at the last whole second that played: Ogg loses the page the
	// cut falls in, which in these small files is most of the tone.
	EXPECT_EQ(file.WarningMessage().find(cut + ": damaged after "
				  + ClockTime(read, file.SampleRate()) + "; played what could be read ("),
		0u)
		<< file.WarningMessage();
	EXPECT_EQ(file.WarningMessage().find('\n'), std::string::npos);
	EXPECT_EQ(file.ReadFrames(samples.data(), 1), 0);
}

// The names end up in the tests' names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, AudioFileFormatTest, testing::ValuesIn(kFormats),
	[](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

namespace {

class OggEndTest : public AudioFileFormatTest {};

// Where the last "OggS" of `bytes` starts: the last page's start in a file
// ffmpeg wrote.
size_t LastPageStart(const std::vector<uint8>& bytes)
{
	static const uint8 kCapture[] = {'O', 'g', 'g', 'S'};
	auto found = std::find_end(bytes.begin(), bytes.end(), kCapture, kCapture + 4);
	EXPECT_NE(found, bytes.end());
	return (size_t)(found - bytes.begin());
}

} // namespace

TEST_P(OggEndTest, CutIsToldFromWholeByTheLastPage)
{
	// The demuxer measures an Ogg song by its last page there is: cut off
	// between pages, the file reads as a whole shorter song, and only the
	// end-of-stream mark on a whole file's last page tells the two apart.
	std::vector<uint8> whole = ReadFile(fPath);
	ASSERT_FALSE(whole.empty());
	const size_t last = LastPageStart(whole);
	ASSERT_GT(last, 0u);
	std::mt19937 random(1);
	std::vector<uint8> noise(3000);
	for (uint8& byte : noise)
		byte = (uint8)random();
	auto join = [](std::vector<uint8> first, const std::vector<uint8>& second) {
		first.insert(first.end(), second.begin(), second.end());
		return first;
	};
	// A chain's links are streams of serial numbers of their own, as ffmpeg
	// picks them for each file it writes.
	Format other = GetParam();
	const std::string otherName = std::string("other-") + other.fileName;
	other.fileName = otherName.c_str();
	std::string skip;
	std::vector<uint8> next = ReadFile(MakeFixture(fFolder, other, &skip));
	ASSERT_GT(next.size(), 18u);
	ASSERT_FALSE(std::equal(next.begin() + 14, next.begin() + 18, whole.begin() + 14));
	// The start of a page cut off in its header, after the whole file.
	std::vector<uint8> pageStart = {'O', 'g', 'g', 'S', 0, 0};
	pageStart.resize(40, 0x11);

	const struct {
		const char* name;
		std::vector<uint8> bytes;
		bool cut;
	} cases[] = {
		{"whole", whole, false},
		{"chained", join(whole, next), false},
		{"noise after", join(whole, noise), false},
		{"a cut page after", join(whole, pageStart), false},
		{"between pages", std::vector<uint8>(whole.begin(), whole.begin() + last), true},
		{"in the last page", std::vector<uint8>(whole.begin(), whole.end() - 20), true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = fFolder / (std::string(c.name) + "-" + GetParam().fileName);
		WriteFile(path, c.bytes);
		AudioFile file, memory;
		ASSERT_EQ(file.Open(path.c_str()), B_OK) << file.ErrorMessage();
		ASSERT_EQ(memory.OpenMemory(c.bytes.data(), c.bytes.size(), path.c_str()), B_OK)
			<< memory.ErrorMessage();
		const int64 read = (int64)ReadAll(file).size() / 2;
		EXPECT_EQ((int64)ReadAll(memory).size() / 2, read);
		EXPECT_GT(read, (int64)(0.9 * kSilentSeconds * file.SampleRate()));
		const std::string message = file.WarningMessage();
		if (c.cut) {
			EXPECT_EQ(message.find(path + ": damaged after " + ClockTime(read, file.SampleRate())
						  + "; played what could be read ("),
				0u)
				<< message;
			EXPECT_EQ(message.find('\n'), std::string::npos) << message;
		} else {
			EXPECT_EQ(message, "");
		}
		EXPECT_EQ(memory.WarningMessage(), message);
	}
}

INSTANTIATE_TEST_SUITE_P(Ogg, OggEndTest, testing::Values(kFormats[5], kFormats[6]),
	[](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

TEST(AudioFileTest, SixteenBitSamplesAreExactFractions)
{
	// What the spectrum and the pictures are made of: a 16-bit sample s is
	// s / 32768, whatever the decoder.
	TempFolder folder;
	std::vector<int16> given = {0, 1, -1, 32767, -32768, 12345, -23456, 7};
	WriteWavSamples(folder / "exact.wav", 8000, 1, given);
	AudioFile file;
	ASSERT_EQ(file.Open((folder / "exact.wav").c_str()), B_OK) << file.ErrorMessage();
	ASSERT_EQ(file.ChannelCount(), 1);
	std::vector<float> read = ReadAll(file);
	ASSERT_EQ(read.size(), given.size());
	for (size_t i = 0; i < given.size(); i++)
		EXPECT_EQ(read[i], given[i] / 32768.0f) << i;
}

TEST(AudioFileTest, OpeningAnotherFileForgetsTheFirst)
{
	TempFolder folder;
	std::string skip;
	std::string first = MakeFixture(folder, kFormats[4], &skip);
	if (first.empty())
		GTEST_SKIP() << skip;
	WriteWav(folder / "second.wav", 800, 8000, 1);

	AudioFile file;
	ASSERT_EQ(file.Open(first.c_str()), B_OK) << file.ErrorMessage();
	ASSERT_EQ(file.Open((folder / "second.wav").c_str()), B_OK) << file.ErrorMessage();
	EXPECT_EQ(file.ChannelCount(), 1);
	EXPECT_EQ(file.SampleRate(), 8000);
	EXPECT_STREQ(file.Title(), "");
	EXPECT_STREQ(file.Artist(), "");
	EXPECT_EQ(file.TrackNumber(), 0);

	EXPECT_NE(file.Open((folder / "none.wav").c_str()), B_OK);
	EXPECT_EQ(file.FrameCount(), 0);
	EXPECT_EQ(file.ChannelCount(), 0);
}

TEST(AudioFileTest, DamageInsideTheDataIsSkippedAndSaid)
{
	// A FLAC file with its middle overwritten: the header and the end are
	// intact, so only decoding finds the damage.
	TempFolder folder;
	std::string skip;
	std::string path = MakeFixture(folder, kFormats[4], &skip);
	if (path.empty())
		GTEST_SKIP() << skip;
	std::vector<uint8> bytes = ReadFile(path);
	std::fill(bytes.begin() + bytes.size() * 6 / 10, bytes.begin() + bytes.size() * 7 / 10, 0x55);
	WriteFile(path, bytes);

	AudioFile file;
	ASSERT_EQ(file.Open(path.c_str()), B_OK) << file.ErrorMessage();
	std::vector<float> samples = ReadAll(file);
	EXPECT_GT(samples.size(), 0u);
	std::string message = file.WarningMessage();
	EXPECT_EQ(message.find(path + ": damaged "), 0u) << message;
	EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

namespace {

// The bytes of a RIFF WAV header for `channels` at `rate`, 16-bit, with
// `dataBytes` of silence after it.
std::vector<uint8> WavHeader(uint16 channels, uint32 rate, uint32 dataBytes)
{
	auto put32 = [](std::vector<uint8>& out, uint32 value) {
		for (int i = 0; i < 4; i++)
			out.push_back((uint8)(value >> (8 * i)));
	};
	auto put16 = [](std::vector<uint8>& out, uint16 value) {
		out.push_back((uint8)value);
		out.push_back((uint8)(value >> 8));
	};
	std::vector<uint8> out = {'R', 'I', 'F', 'F'};
	put32(out, 36 + dataBytes);
	for (char c : std::string("WAVEfmt "))
		out.push_back((uint8)c);
	put32(out, 16);
	put16(out, 1);
	put16(out, channels);
	put32(out, rate);
	put32(out, (uint32)((uint64)rate * channels * 2));
	put16(out, (uint16)(channels * 2));
	put16(out, 16);
	for (char c : std::string("data"))
		out.push_back((uint8)c);
	put32(out, dataBytes);
	out.resize(out.size() + dataBytes, 0);
	return out;
}

std::vector<uint8> Bytes(const std::string& text)
{
	return std::vector<uint8>(text.begin(), text.end());
}

} // namespace

TEST(AudioFileTest, InputsThatAreNotPlayableEndWithOneLine)
{
	TempFolder folder;
	std::mt19937 random(1);
	std::vector<uint8> noise(20000);
	for (uint8& byte : noise)
		byte = (uint8)random();
	WriteFile(folder / "noise.wav", noise);
	WriteFile(folder / "empty.flac", {});
	WriteText(folder / "notes.mp3", "These are not the sounds you are looking for.\n");
	WriteFile(folder / "sub/keep", {});
	// An ID3 tag in front of a RIFF header cut off in its format chunk.
	std::vector<uint8> tagged = Bytes(std::string("ID3\x03\x00\x00\x00\x00\x00\x0a", 10));
	tagged.resize(20, 0);
	std::vector<uint8> riff = WavHeader(2, 44100, 0);
	tagged.insert(tagged.end(), riff.begin(), riff.begin() + 40);
	ASSERT_EQ(tagged.size(), 60u);
	WriteFile(folder / "tagged.wav", tagged);
	// Headers whose word would have the player allocate without bound.
	WriteFile(folder / "wide.wav", WavHeader(1024, 0x7fffffff, 350000));
	WriteFile(folder / "fast.wav", WavHeader(2, 0x7fffffff, 4000));
	// The starts of real files of other formats, cut off in their headers.
	WriteFile(folder / "cut.flac", Bytes(std::string("fLaC\0\0\0\x22\x10\0\x10\0", 12)));
	WriteFile(folder / "cut.ogg", Bytes(std::string("OggS\0\x02\0\0\0\0\0\0\0\0", 14)));
	WriteFile(folder / "cut.m4a",
		Bytes(std::string("\0\0\0\x20"
						  "ftypM4A \0\0\x02\0M4A ",
			20)));
	WriteFile(folder / "cut.wv", Bytes(std::string("wvpk\x40\0\0\0", 8)));
	// A pipe whose writer (this test) never writes.
	std::string silent = folder / "silent.fifo";
	ASSERT_EQ(mkfifo(silent.c_str(), 0600), 0);
	int writer = open(silent.c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_GE(writer, 0);
	// And one nobody holds open: it ends at once.
	std::string closed = folder / "closed.fifo";
	ASSERT_EQ(mkfifo(closed.c_str(), 0600), 0);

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
		{folder / "tagged.wav", B_BAD_TYPE, "not an audio file"},
		{folder / "wide.wav", B_BAD_DATA, "1024 channels at 2147483647 Hz"},
		{folder / "fast.wav", B_BAD_DATA, "2147483647 Hz"},
		{folder / "cut.flac", B_BAD_DATA, ""},
		{folder / "cut.ogg", B_BAD_TYPE, ""},
		{folder / "cut.m4a", B_BAD_TYPE, ""},
		{folder / "cut.wv", B_BAD_TYPE, ""},
		{silent, B_TIMED_OUT, "no data came for 0.3 s"},
		{closed, B_BAD_TYPE, "not an audio file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		AudioFile file;
		file.SetStallTimeout(300000);
		status_t status = file.Open(c.path.c_str());
		std::string message = file.ErrorMessage();
		EXPECT_NE(status, B_OK);
		if (c.reason[0] != '\0') {
			EXPECT_EQ(status, c.status) << message;
			EXPECT_NE(message.find(c.reason), std::string::npos) << message;
		}
		EXPECT_EQ(message.find(c.path + ": "), 0u) << message;
		EXPECT_EQ(message.find('\n'), std::string::npos) << message;
		EXPECT_FALSE(file.IsOpen());

		float frame[2];
		EXPECT_EQ(file.ReadFrames(frame, 1), B_NO_INIT);
	}
	close(writer);
}

TEST(AudioFileTest, BytesInMemoryDecodeAsTheFileDoes)
{
	TempFolder folder;
	std::string skip;
	std::string path = MakeFixture(folder, kFormats[4], &skip);
	if (path.empty())
		GTEST_SKIP() << skip;
	std::vector<uint8> bytes = ReadFile(path);
	AudioFile fromFile, fromMemory;
	ASSERT_EQ(fromFile.Open(path.c_str()), B_OK) << fromFile.ErrorMessage();
	ASSERT_EQ(fromMemory.OpenMemory(bytes.data(), bytes.size(), "memory"), B_OK)
		<< fromMemory.ErrorMessage();
	EXPECT_STREQ(fromMemory.Path(), "");
	EXPECT_EQ(fromMemory.Name(), "memory");
	EXPECT_EQ(ReadAll(fromMemory), ReadAll(fromFile));
}

TEST(AudioFileTest, PipeThatStopsGivingEndsTheSong)
{
	// A WAV header and two seconds through a pipe whose writer (this test)
	// then goes quiet without closing it. What the libraries were in the
	// middle of reading when the data stopped is lost; what they had read
	// plays.
	TempFolder folder;
	WriteWav(folder / "song.wav", 16000, 8000, 1);
	std::vector<uint8> bytes = ReadFile(folder / "song.wav");
	std::string pipe = folder / "song.fifo";
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	int writer = open(pipe.c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_GE(writer, 0);
	ASSERT_EQ(write(writer, bytes.data(), bytes.size()), (ssize_t)bytes.size());

	AudioFile file;
	file.SetStallTimeout(300000);
	ASSERT_EQ(file.Open(pipe.c_str()), B_OK) << file.ErrorMessage();
	EXPECT_STREQ(file.Path(), pipe.c_str());
	std::vector<float> samples = ReadAll(file);
	EXPECT_GT(samples.size(), 0u);
	EXPECT_LE(samples.size(), 16000u);
	EXPECT_EQ(file.WarningMessage(),
		pipe + ": stopped after 0:00: no data came for 0.3 s; played what had come");
	// It cannot go back, only on.
	EXPECT_EQ(file.SeekToFrame(0), B_NOT_ALLOWED);
	EXPECT_NE(file.ErrorMessage().find("read only once"), std::string::npos);
	close(writer);
}
