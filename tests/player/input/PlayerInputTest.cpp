// The player program on songs that are damaged, cut off, not songs at all, or
// never arrive: each ends in one line of the player's own, and the next song
// plays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "Ffmpeg.h"
#include "Files.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "Wav.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

// Every line the player wrote is one of its own.
void ExpectOnlyOwnLines(const std::string& err)
{
	for (const std::string& line : Lines(err))
		EXPECT_EQ(line.rfind("zedizazi: ", 0), 0u) << "a line not the player's: " << line;
}

// A sine of `seconds` as an MP3 made by ffmpeg; "" when there is no ffmpeg.
std::string MakeMp3(const TempFolder& folder, const std::string& name, int seconds)
{
	std::string ffmpeg = FindFfmpeg();
	if (ffmpeg.empty())
		return std::string();
	std::string path = folder / name;
	RunResult made = RunProgram({ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i",
		"sine=frequency=440:duration=" + std::to_string(seconds), "-c:a", "libmp3lame", "-b:a",
		"128k", path});
	EXPECT_EQ(made.exitCode, 0) << made.err;
	return path;
}

} // namespace

TEST(PlayerInputTest, DamagedSongsRenderAndPlayWhatDecodesAndSayWhere)
{
	TempFolder folder;
	std::string whole = MakeMp3(folder, "whole.mp3", 600);
	if (whole.empty())
		GTEST_SKIP() << "no ffmpeg to make the songs";
	std::vector<uint8> bytes = ReadFile(whole);
	ASSERT_GT(bytes.size(), 4000000u);
	// Cut off after about two minutes of its ten (128 kbit/s).
	std::vector<uint8> cut(bytes.begin(), bytes.begin() + 2000000);
	WriteFile(folder / "cut.mp3", cut);
	// A shorter one with noise over a stretch 12 s in: the decoder skips it.
	std::vector<uint8> noisy = ReadFile(MakeMp3(folder, "noisy.mp3", 30));
	ASSERT_GT(noisy.size(), 300000u);
	std::mt19937 random(3);
	for (size_t i = noisy.size() * 4 / 10; i < noisy.size() * 45 / 100; i++)
		noisy[i] = (uint8)random();
	WriteFile(folder / "noisy.mp3", noisy);
	// Play goes in real time: a song that is short, cut off after 3 s of 6.
	std::vector<uint8> shortSong = ReadFile(MakeMp3(folder, "short.mp3", 6));
	ASSERT_GT(shortSong.size(), 60000u);
	shortSong.resize(shortSong.size() / 2);
	WriteFile(folder / "short-cut.mp3", shortSong);

	const struct {
		std::string path;
		std::string warning; // the start of the one line
		bool play;           // played too, to the same line
	} cases[] = {
		{folder / "cut.mp3", "zedizazi: " + folder / "cut.mp3" + ": damaged after 2:0", false},
		{folder / "noisy.mp3", "zedizazi: " + folder / "noisy.mp3" + ": damaged at 0:1", false},
		{folder / "short-cut.mp3",
			"zedizazi: " + folder / "short-cut.mp3"
				+ ": damaged after 0:02; played what could be read",
			true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		RunResult result = RunProgram({ZEDIZAZI_PATH, "render", c.path, "-o", "null", "--quiet"});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		std::vector<std::string> lines = Lines(result.err);
		ASSERT_EQ(lines.size(), 1u) << result.err;
		EXPECT_EQ(lines[0].rfind(c.warning, 0), 0u) << lines[0];
		ExpectOnlyOwnLines(result.err);
		if (c.play) {
			RunResult played =
				RunProgram({ZEDIZAZI_PATH, "play", "--display", "headless", "--no-audio", c.path});
			EXPECT_EQ(played.exitCode, 0) << played.err;
			EXPECT_EQ(Lines(played.err), lines) << played.err;
		}
	}
}

TEST(PlayerInputTest, InputsThatGiveNoSongEndInOneLineAndTheNextPlays)
{
	TempFolder folder;
	// An ID3 tag in front of a RIFF header cut off in its format chunk:
	// 60 bytes in all.
	std::string tagged("ID3\x03\x00\x00\x00\x00\x00\x0a", 10);
	tagged.append(10, '\0');
	tagged += std::string("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00", 24);
	tagged.append(60 - tagged.size(), '\x11');
	WriteText(folder / "tagged.wav", tagged);
	std::mt19937 random(5);
	std::vector<uint8> noise(5000);
	for (uint8& byte : noise)
		byte = (uint8)random();
	WriteFile(folder / "noise.mp3", noise);
	WriteFile(folder / "empty.flac", {});
	WriteText(folder / "cut.flac", std::string("fLaC\0\0\0\x22\x10\0", 10));
	std::string silent = folder / "silent.fifo";
	ASSERT_EQ(mkfifo(silent.c_str(), 0600), 0);
	// The test holds the pipe open and never writes.
	int writer = open(silent.c_str(), O_RDWR | O_NONBLOCK);
	ASSERT_GE(writer, 0);
	WriteWav(folder / "good.wav", 4800, 48000, 2);

	std::vector<std::string> bad = {folder / "tagged.wav", folder / "noise.mp3",
		folder / "empty.flac", folder / "cut.flac", silent};
	std::vector<std::string> arguments = {
		ZEDIZAZI_PATH, "play", "--display", "headless", "--no-audio"};
	arguments.insert(arguments.end(), bad.begin(), bad.end());
	arguments.push_back(folder / "good.wav");
	RunResult played = RunProgram(arguments);
	// The run fails for the files that could not play, after playing the
	// one that could.
	EXPECT_EQ(played.exitCode, 1) << played.err;
	std::vector<std::string> lines = Lines(played.err);
	ASSERT_EQ(lines.size(), bad.size()) << played.err;
	for (size_t i = 0; i < bad.size(); i++)
		EXPECT_EQ(lines[i].rfind("zedizazi: " + bad[i] + ": ", 0), 0u) << lines[i];
	ExpectOnlyOwnLines(played.err);

	for (const std::string& path : bad) {
		SCOPED_TRACE(path);
		RunResult rendered = RunProgram({ZEDIZAZI_PATH, "render", path, "-o", "null", "--quiet"});
		EXPECT_EQ(rendered.exitCode, 1);
		ASSERT_EQ(Lines(rendered.err).size(), 1u) << rendered.err;
		EXPECT_EQ(rendered.err.rfind("zedizazi: " + path + ": ", 0), 0u) << rendered.err;
	}
	close(writer);
}

TEST(PlayerInputTest, StandardInputIsASong)
{
	TempFolder folder;
	WriteWav(folder / "song.wav", 24000, 48000, 2);
	RunResult result =
		RunProgram({ZEDIZAZI_PATH, "render", "-", "-o", folder / "still.png", "--quiet"}, {},
			folder / "song.wav");
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.err, "");
	EXPECT_TRUE(Exists(folder / "still.png"));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEDIZAZI_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEDIZAZI_SANITIZED 1
#endif

TEST(PlayerInputTest, HeadersCannotMakeThePlayerAllocateWithoutBound)
{
#ifdef ZEDIZAZI_SANITIZED
	GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
	std::string prlimit = FindProgram("prlimit");
	if (prlimit.empty())
		GTEST_SKIP() << "no prlimit to limit the player's memory";
	TempFolder folder;
	// 350 KB of silence whose header says 1,024 channels at 2^31 - 1 Hz.
	std::string wide(
		"RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\0\x04\xff\xff\xff\x7f\0\0\0\0\0\x08\x10\0data", 40);
	const uint32 dataBytes = 350000;
	for (int i = 0; i < 4; i++)
		wide += (char)(dataBytes >> (8 * i));
	wide.append(dataBytes, '\0');
	WriteText(folder / "wide.wav", wide);
	WriteWav(folder / "plain.wav", 48000, 48000, 2);

	// Enough address space for the player and a song on one thread (each
	// thread adds a heap of its own), far too little for what that header
	// asks.
	const std::string limit = "--as=400000000";
	RunResult plain = RunProgram({prlimit, limit, ZEDIZAZI_PATH, "render", folder / "plain.wav",
		"-o", "null", "--jobs", "1"});
	EXPECT_EQ(plain.exitCode, 0) << plain.err;
	RunResult refused = RunProgram({prlimit, limit, ZEDIZAZI_PATH, "render", folder / "wide.wav",
		"-o", "null", "--jobs", "1"});
	EXPECT_EQ(refused.exitCode, 1) << refused.err;
	ASSERT_EQ(Lines(refused.err).size(), 1u) << refused.err;
	EXPECT_NE(refused.err.find(folder / "wide.wav" + ": the header asks for 1024 channels"),
		std::string::npos)
		<< refused.err;
}
