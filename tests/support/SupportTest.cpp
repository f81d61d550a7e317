/*
 * Exercises the test helpers with shell commands, temporary files, process settings and
 * independent decoders. Several tests walk a table of inputs with their expected results, and a
 * trace or message names the case that failed. Failures are checked as well as successes: a
 * missing program, a write past the size limit, a file that is no PNG.
 */
#include "Files.h"
#include "Png.h"
#include "RunProgram.h"
#include "Scoped.h"
#include "TempFolder.h"
#include "Wav.h"

#include <gtest/gtest.h>

#include <AudioFile.h>

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

// The helpers other tests rely on to tell the truth: a helper that hides a
// failure makes every test built on it pass for nothing.

TEST(RunProgramTest, ReportsExitStatusAndBothStreams)
{
	TempFolder folder;
	const std::string input = folder / "input";
	WriteText(input, "line one\nline two\n");
	struct Case {
		const char* what;
		std::vector<std::string> argv;
		std::map<std::string, std::string> environment;
		std::string input;
		int exitCode;
		std::string out;
		std::string err;
	};
	// In the second case printf repeats its format for each argument, so each comes back followed
	// by a bar, the empty one included. A shell in between would have expanded the substitution
	// and the star.
	const Case cases[] = {
		{"status and streams", {"sh", "-c", "echo out; echo err >&2; exit 3"}, {}, "", 3, "out\n",
			"err\n"},
		{"arguments unchanged", {"printf", "%s|", "a b", "$(touch x)", "*", ""}, {}, "", 0,
			"a b|$(touch x)|*||", ""},
		{"standard input from a file", {"cat"}, {}, input, 0, "line one\nline two\n", ""},
		{"no input is an empty one", {"cat"}, {}, "", 0, "", ""},
		{"variables added", {"sh", "-c", "echo \"$ZEDIZAZI_PROBE\""}, {{"ZEDIZAZI_PROBE", "a=b c"}},
			"", 0, "a=b c\n", ""},
		{"variables removed", {"sh", "-c", "echo \"${HOME-unset}\""}, {{"HOME", ""}}, "", 0,
			"unset\n", ""},
		{"ended by a signal", {"sh", "-c", "kill -KILL $$"}, {}, "", -1, "", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		RunResult result = RunProgram(c.argv, c.environment, c.input);
		EXPECT_EQ(result.exitCode, c.exitCode);
		EXPECT_EQ(result.out, c.out);
		EXPECT_EQ(result.err, c.err);
	}
	// This file would be here if a shell had run the $(touch x) argument.
	EXPECT_FALSE(Exists("x"));
}

TEST(RunProgramTest, MuchOutputOnBothStreamsDoesNotBlock)
{
	// Both amounts are far beyond a usual 64 KiB pipe buffer, and standard output is written in
	// full before standard error begins. With pipes, a reader that drained one stream to its end
	// before the other would leave the shell stuck.
	RunResult result = RunProgram(
		{"sh", "-c", "head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; exit 0"});
	EXPECT_EQ(result.exitCode, 0);
	EXPECT_EQ(result.out.size(), 3000000u);
	EXPECT_EQ(result.err.size(), 2000000u);
}

TEST(RunProgramTest, MissingProgramIsReported)
{
	RunResult result = RunProgram({"zedizazi-no-such-program"});
	// A program ended by a signal gives -1 too, so the error text has to name the missing program.
	EXPECT_EQ(result.exitCode, -1);
	EXPECT_NE(result.err.find("zedizazi-no-such-program"), std::string::npos) << result.err;
}

TEST(RunProgramTest, FindProgramTakesTheFirstExecutableFile)
{
	TempFolder first, second, third;
	// Neither a folder nor a file that cannot be run is the program.
	ASSERT_EQ(mkdir((first / "tool").c_str(), 0755), 0);
	WriteText(second / "tool", "");
	WriteText(third / "tool", "#!/bin/sh\n");
	ASSERT_EQ(chmod((third / "tool").c_str(), 0755), 0);
	// The search meets a folder called tool, an empty entry from the double colon, a file without
	// execute permission, and only then the right one.
	const std::string path = first.Path() + "::" + second.Path() + ":" + third.Path();
	EXPECT_EQ(FindProgram("tool", path.c_str()), third / "tool");
	EXPECT_EQ(FindProgram("tool", first.Path().c_str()), "");
	EXPECT_EQ(FindProgram("tool", ""), "");
}

TEST(TempFolderTest, RemovesEverythingItHolds)
{
	std::string path;
	{
		TempFolder folder;
		path = folder.Path();
		ASSERT_TRUE(Exists(path));
		WriteText(folder / "b/inner/file", "x");
		WriteText(folder / "a", "x");
		ASSERT_EQ(symlink("/", (folder / "link").c_str()), 0);
		// A folder a test locked is emptied too.
		ASSERT_EQ(chmod((folder / "b/inner").c_str(), 0500), 0);
		// Mode 0500 lacks the write permission an ordinary user needs to remove entries, so the
		// cleanup has to give it back first.
		ASSERT_EQ(chmod((folder / "b").c_str(), 0500), 0);
		// Names are expected sorted and from the top level only: b/inner does not appear.
		EXPECT_EQ(folder.Names(), std::vector<std::string>({"a", "b", "link"}));
	}
	EXPECT_FALSE(Exists(path));
	// The link to / must be removed as a link; a cleanup that followed it would reach the real
	// root folder.
	EXPECT_TRUE(Exists("/bin"));
}

TEST(FilesTest, WritesReadsAndSplitsLines)
{
	TempFolder folder;
	// The zero, the 0xff and the newline show that bytes pass through unchanged, with no treatment
	// as text.
	const std::vector<uint8> bytes = {0, 1, 0xff, '\n', 'x'};
	WriteFile(folder / "deep/er/bytes", bytes);
	EXPECT_EQ(ReadFile(folder / "deep/er/bytes"), bytes);
	EXPECT_TRUE(ReadFile(folder / "missing").empty());

	const struct {
		const char* text;
		std::vector<std::string> lines;
	} cases[] = {
		{"", {}},
		{"one", {"one"}},
		{"one\n", {"one"}},
		{"one\n\nthree\n", {"one", "", "three"}},
		{"\n", {""}},
	};
	// A final newline ends a line and does not begin another, so "one" and "one\n" read alike,
	// while "\n" alone is one empty line.
	for (const auto& c : cases) {
		WriteText(folder / "text", c.text);
		EXPECT_EQ(ReadLines(folder / "text"), c.lines) << c.text;
	}
}

TEST(ScopedTest, EnvironmentComesBackAsItWas)
{
	// Beginning with the variable unset makes the outer object restore an absence and the inner
	// one a value.
	unsetenv("ZEDIZAZI_SCOPED");
	{
		ScopedEnvironment outer("ZEDIZAZI_SCOPED", "outer");
		{
			ScopedEnvironment inner("ZEDIZAZI_SCOPED", "inner");
			EXPECT_STREQ(getenv("ZEDIZAZI_SCOPED"), "inner");
		}
		EXPECT_STREQ(getenv("ZEDIZAZI_SCOPED"), "outer");
	}
	EXPECT_EQ(getenv("ZEDIZAZI_SCOPED"), nullptr);
}

TEST(ScopedTest, FileSizeLimitMakesLargeWritesFail)
{
	TempFolder folder;
	std::vector<char> block(8192, 'x');
	auto write = [&](const std::string& path) {
		FILE* file = fopen(path.c_str(), "wb");
		if (file == nullptr)
			return false;
		bool written = fwrite(block.data(), 1, block.size(), file) == block.size();
		// fclose comes first so that the file is closed even after a short write; it can also be
		// the call that reports the failure, when the bytes were still buffered.
		return fclose(file) == 0 && written;
	};
	{
		ScopedFileSizeLimit limit(4096);
		EXPECT_FALSE(write(folder / "limited"));
	}
	// The same 8192 bytes, twice the limit, must go through once the limit's scope has ended.
	EXPECT_TRUE(write(folder / "free"));
}

TEST(WavTest, OtherReadersSeeTheFramesWritten)
{
	TempFolder folder;
	struct Case {
		int64 frames;
		int32 rate;
		int32 channels;
	};
	const Case cases[] = {{48000, 48000, 2}, {1, 8000, 1}, {44101, 44100, 6}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.channels << " channels");
		const std::string path = folder / "tone.wav";
		WriteWav(path, c.frames, c.rate, c.channels, 1000);
		// The header says 16-bit PCM; the player's decoder reads it.
		std::vector<uint8> bytes = ReadFile(path);
		ASSERT_GE(bytes.size(), 44u);
		// In the standard 44-byte WAV header, bytes 20 and 21 hold the format, 1 for PCM, and
		// bytes 34 and 35 the bits per sample, low byte first.
		EXPECT_EQ(bytes[20] | (bytes[21] << 8), 1);
		EXPECT_EQ(bytes[34] | (bytes[35] << 8), 16);
		AudioFile file;
		ASSERT_EQ(file.Open(path.c_str()), B_OK) << file.ErrorMessage();
		EXPECT_EQ(file.FrameCount(), c.frames);
		EXPECT_EQ(file.SampleRate(), c.rate);
		EXPECT_EQ(file.ChannelCount(), c.channels);
		std::vector<float> samples(size_t(c.frames * c.channels));
		EXPECT_EQ(file.ReadFrames(samples.data(), c.frames), c.frames);
		// The tone rises from a tenth to nine tenths of full scale, in every
		// channel alike; the reader scales by 1/32768 where the writer took
		// 32767 as full scale.
		float peak = 0;
		for (int64 i = 0; i < c.frames; i++) {
			// The first frame gets 0.1 and the last 0.9. With a single frame the divisor is 1,
			// which avoids dividing zero by zero.
			float level = 0.1f + 0.8f * float(i) / float(c.frames > 1 ? c.frames - 1 : 1);
			float expected = level * float(sin(2 * M_PI * 1000 * double(i) / c.rate));
			for (int32 channel = 0; channel < c.channels; channel++) {
				// Two 16-bit steps of tolerance leave room for rounding and for the two different
				// scales.
				ASSERT_NEAR(samples[size_t(i * c.channels + channel)], expected, 2.0 / 32767)
					<< "frame " << i;
			}
			peak = std::max(peak, fabsf(samples[size_t(i * c.channels)]));
		}
		// The one-frame case has no peak to measure: its only sample is sin(0), which is 0.
		if (c.frames > 1000) {
			EXPECT_GT(peak, 0.85f);
		}
	}

	// Six samples in three channels make two frames, and both ends of the 16-bit range are among
	// them.
	const std::vector<int16> given = {0, 1, -1, 32767, -32768, 1234};
	WriteWavSamples(folder / "given.wav", 22050, 3, given);
	AudioFile file;
	ASSERT_EQ(file.Open((folder / "given.wav").c_str()), B_OK) << file.ErrorMessage();
	EXPECT_EQ(file.FrameCount(), 2);
	EXPECT_EQ(file.ChannelCount(), 3);
	std::vector<float> samples(given.size());
	EXPECT_EQ(file.ReadFrames(samples.data(), 2), 2);
	std::vector<int16> read;
	// Undoes the reader's scaling exactly, since a float holds every 16-bit value over 32768
	// without loss: -32768 is read as -1.0 and comes back as -32768.
	for (float sample : samples)
		read.push_back((int16)lrintf(sample * 32768.0f));
	EXPECT_EQ(std::vector<int16>(read.begin(), read.end()), given);
}

TEST(PngTest, WrittenPicturesReadBackAndSplitIntoChunks)
{
	TempFolder folder;
	Picture picture;
	picture.width = 7;
	picture.height = 3;
	// 7 x 3 pixels, all different; the largest, 20 times the factor, still fits into 24 bits.
	for (uint32 i = 0; i < 21; i++)
		picture.pixels.push_back(i * 0x0b1d2f);
	ASSERT_TRUE(WritePng(folder / "p.png", picture));
	Picture back;
	ASSERT_TRUE(ReadPng(folder / "p.png", &back));
	EXPECT_EQ(back.width, 7);
	EXPECT_EQ(back.height, 3);
	EXPECT_EQ(back.pixels, picture.pixels);
	// Column 6 of row 2 is index 2 * 7 + 6 = 20, the last pixel, so a mix-up of x and y would
	// show.
	EXPECT_EQ(back.At(6, 2), picture.pixels[20]);

	std::vector<PngChunk> chunks = ReadPngChunks(folder / "p.png");
	ASSERT_GE(chunks.size(), 3u);
	EXPECT_EQ(chunks.front().type, "IHDR");
	// IHDR begins with the width and the height, four bytes each, high byte first.
	EXPECT_EQ(Big32(&chunks.front().data[0]), 7u);
	EXPECT_EQ(Big32(&chunks.front().data[4]), 3u);
	EXPECT_EQ(chunks.back().type, "IEND");

	// A file with a GIF signature and a file that does not exist must both be refused.
	WriteText(folder / "not.png", "GIF89a");
	EXPECT_FALSE(ReadPng(folder / "not.png", &back));
	EXPECT_FALSE(ReadPng(folder / "missing.png", &back));
}
