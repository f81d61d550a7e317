#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "AppTestSupport.h"

namespace {

const int32 kBins = 76;
const int32 kWidth = 250;
const int32 kHeight = 100;

// Raw rows: `frames` frames of `rows` rows, byte value(frame, row, bin).
std::vector<uint8> Rows(
	int32 frames, int32 rows, const std::function<uint8(int32, int32, int32)>& value)
{
	std::vector<uint8> bytes;
	for (int32 f = 0; f < frames; f++) {
		for (int32 r = 0; r < rows; r++) {
			for (int32 b = 0; b < kBins; b++)
				bytes.push_back(value(f, r, b));
		}
	}
	return bytes;
}

std::vector<std::string> Frames(const TempFolder& folder, const std::string& sub)
{
	std::vector<std::string> names;
	for (int32 n = 1;; n++) {
		char name[32];
		snprintf(name, sizeof(name), "/frame-%06d.png", n);
		std::string path = folder / sub + name;
		if (!Exists(path))
			break;
		names.push_back(path);
	}
	return names;
}

RunResult Render(const std::vector<std::string>& arguments)
{
	std::vector<std::string> all = {"render"};
	all.insert(all.end(), arguments.begin(), arguments.end());
	all.push_back("--quiet");
	return RunPlayer(all);
}

// The top row of bar 0's peak marker, or -1.
int32 MarkerRow(const Picture& picture)
{
	const int32 kColumn = 8;
	for (int32 y = 0; y < picture.height; y++) {
		uint32 pixel = picture.At(kColumn, y);
		if ((pixel >> 16) > 200 && ((pixel >> 8) & 0xff) < 100 && (pixel & 0xff) < 100)
			return y;
	}
	return -1;
}

}

TEST(RenderCommandTest, GoldenFramesFromRawRows)
{
	TempFolder folder;
	WriteFile(folder / "rows", Rows(4, 2, [](int32 f, int32 r, int32 b) {
		return (uint8)((b * 5 + f * 60 + r * 30) % 256);
	}));
	mkdir((folder / "out").c_str(), 0755);
	RunResult result = Render({"--spectrum", folder / "rows", "--rows", "2", "--fps", "30",
		"--song-name", "Golden frames", "-o", folder / "out/"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::vector<std::string> frames = Frames(folder, "out");
	ASSERT_EQ(frames.size(), 4u);

	bool update = getenv("ZEDIZAZI_UPDATE_GOLDEN") != NULL;
	for (size_t i = 0; i < frames.size(); i++) {
		std::string name = frames[i].substr(frames[i].rfind('/') + 1);
		std::string golden = std::string(GOLDEN_DIR) + "/" + name;
		Picture actual;
		ASSERT_TRUE(ReadPng(frames[i], &actual));
		if (update) {
			ASSERT_TRUE(WritePng(golden, actual));
			continue;
		}
		Picture expected;
		ASSERT_TRUE(ReadPng(golden, &expected))
			<< golden << " is missing; tools/regenerate-golden writes it";
		ASSERT_EQ(actual.width, expected.width);
		ASSERT_EQ(actual.height, expected.height);
		int64 differing = 0;
		Picture diff = actual;
		for (size_t p = 0; p < actual.pixels.size(); p++) {
			bool same = actual.pixels[p] == expected.pixels[p];
			differing += !same;
			diff.pixels[p] = same ? (actual.pixels[p] >> 2) & 0x3f3f3f : 0xff00ff;
		}
		if (differing != 0)
			WritePng(std::string(DIFF_DIR) + "/diff-" + name, diff);
		EXPECT_EQ(differing, 0) << name << " differs from " << golden << "; the differences are "
								<< "marked in " << DIFF_DIR << "/diff-" << name;
	}
}

TEST(RenderCommandTest, FrameCountFollowsTheAudiosLengthAndTheRate)
{
	const struct {
		int64 frames;
		int32 rate;
		int32 fps;
		size_t pictures;
	} kCases[] = {
		{72000, 48000, 24, 36}, // 1.5 s at 24 fps
		{66150, 44100, 24, 36},
		{66151, 44100, 24, 37},
		{48000, 48000, 60, 60},
		{800, 48000, 60, 1},
		{801, 48000, 60, 2},
		{1, 22050, 60, 1},
	};
	for (const auto& c : kCases) {
		TempFolder folder;
		WriteWav(folder / "a.wav", c.frames, c.rate, 2);
		mkdir((folder / "out").c_str(), 0755);
		RunResult result =
			Render({folder / "a.wav", "--fps", std::to_string(c.fps), "-o", folder / "out"});
		ASSERT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(Frames(folder, "out").size(), c.pictures)
			<< c.frames << " frames at " << c.rate << " Hz, " << c.fps << " fps";
	}
}

TEST(RenderCommandTest, TheSameInputGivesTheSameBytes)
{
	TempFolder folder;
	WriteWav(folder / "a.wav", 48000, 48000, 2, 440);
	for (const char* name : {"one.apng", "two.apng"}) {
		RunResult result = Render({folder / "a.wav", "--fps", "30", "-o", folder / name});
		ASSERT_EQ(result.exitCode, 0) << result.err;
	}
	std::vector<uint8> one = ReadFile(folder / "one.apng");
	EXPECT_GT(one.size(), 1000u);
	EXPECT_TRUE(one == ReadFile(folder / "two.apng"));

	// However many threads analyse, a song of several blocks of frames (and
	// a part block at its end) gives the same frames as one thread alone.
	WriteWav(folder / "b.wav", 4 * 48000 + 777, 48000, 2, 1234);
	const char* const kJobs[] = {"1", "2", "5", "16"};
	std::vector<uint8> first;
	for (const char* jobs : kJobs) {
		std::string name = folder / (std::string("jobs") + jobs + ".apng");
		RunResult result = Render({folder / "b.wav", "--jobs", jobs, "-o", name});
		ASSERT_EQ(result.exitCode, 0) << result.err;
		if (first.empty())
			first = ReadFile(name);
		else
			EXPECT_TRUE(ReadFile(name) == first) << "--jobs " << jobs;
	}
	EXPECT_GT(first.size(), 1000u);
	RunResult byDefault = Render({folder / "b.wav", "-o", folder / "default.apng"});
	ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
	EXPECT_TRUE(ReadFile(folder / "default.apng") == first);

	// The demo tune's still, twice.
	for (const char* name : {"one.png", "two.png"}) {
		RunResult result = Render({"--at", "3", "-o", folder / name});
		ASSERT_EQ(result.exitCode, 0) << result.err;
	}
	EXPECT_TRUE(ReadFile(folder / "one.png") == ReadFile(folder / "two.png"));
}

TEST(RenderCommandTest, PeakHoldsForItsTimeThenFallsFasterAndFaster)
{
	TempFolder folder;
	// Where the marker stands for each peak: frames whose bars rise one unit
	// at a time, so that each frame's peak is its value.
	WriteFile(folder / "steps", Rows(256, 1, [](int32 f, int32, int32) { return (uint8)f; }));
	mkdir((folder / "steps-out").c_str(), 0755);
	RunResult result = Render(
		{"--spectrum", folder / "steps", "--rows", "1", "--fps", "60", "-o", folder / "steps-out"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::vector<std::string> steps = Frames(folder, "steps-out");
	ASSERT_EQ(steps.size(), 256u);
	std::vector<int32> rowOfPeak;
	for (const std::string& path : steps) {
		Picture picture;
		ASSERT_TRUE(ReadPng(path, &picture));
		rowOfPeak.push_back(MarkerRow(picture));
	}
	ASSERT_NE(rowOfPeak[255], rowOfPeak[0]);

	// One frame at full level, then silence, at 60 fps.
	const int32 kFrames = 400;
	WriteFile(folder / "drop",
		Rows(kFrames, 1, [](int32 f, int32, int32) { return (uint8)(f == 0 ? 255 : 0); }));
	mkdir((folder / "drop-out").c_str(), 0755);
	result = Render(
		{"--spectrum", folder / "drop", "--rows", "1", "--fps", "60", "-o", folder / "drop-out"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::vector<std::string> drop = Frames(folder, "drop-out");
	ASSERT_EQ(drop.size(), (size_t)kFrames);

	// The peak by the rule, in media time: frame k is at k * 1000000 / 60
	// microseconds; a peak falls by one at the first frame more than its hold
	// after it was set or last fell, and its hold then halves.
	int64 peak = 255;
	int64 hold = 300000;
	int64 since = 0;
	int32 firstFall = -1;
	for (int32 k = 0; k < kFrames; k++) {
		int64 time = (int64)k * 1000000 / 60;
		if (k > 0 && peak > 0 && time - since > hold) {
			peak--;
			hold /= 2;
			since = time;
			if (firstFall < 0)
				firstFall = k;
		}
		Picture picture;
		ASSERT_TRUE(ReadPng(drop[k], &picture));
		ASSERT_EQ(MarkerRow(picture), rowOfPeak[peak]) << "frame " << k << ", peak " << peak;
	}
	// Frame 18 is exactly 0.3 s after frame 0, so it still holds.
	EXPECT_EQ(firstFall, 19);
	EXPECT_EQ(peak, 0);
}

TEST(RenderCommandTest, EachOutputKindIsWritten)
{
	TempFolder folder;
	WriteWav(folder / "a.wav", 24000, 48000, 2, 440); // 0.5 s: 15 frames at 30 fps

	RunResult result =
		Render({folder / "a.wav", "--fps", "30", "--scale", "2", "-o", folder / "a.png"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	Picture still;
	ASSERT_TRUE(ReadPng(folder / "a.png", &still));
	EXPECT_EQ(still.width, 2 * kWidth);
	EXPECT_EQ(still.height, 2 * kHeight);

	result = Render({folder / "a.wav", "--fps", "30", "-o", folder / "a.apng"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::vector<uint8> apng = ReadFile(folder / "a.apng");
	ASSERT_GT(apng.size(), 33u + 20u);
	EXPECT_EQ(std::string(apng.begin() + 1, apng.begin() + 4), "PNG");
	// IHDR first, then acTL with the frame count.
	EXPECT_EQ(std::string(apng.begin() + 12, apng.begin() + 16), "IHDR");
	EXPECT_EQ(apng[16 + 2] << 8 | apng[16 + 3], kWidth);
	EXPECT_EQ(std::string(apng.begin() + 37, apng.begin() + 41), "acTL");
	EXPECT_EQ(apng[41 + 3], 15);

	result = Render({folder / "a.wav", "--fps", "30", "-o", folder / "a.gif"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::vector<uint8> gif = ReadFile(folder / "a.gif");
	ASSERT_GT(gif.size(), 13u);
	EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
	EXPECT_EQ(gif[6] | gif[7] << 8, kWidth);
	EXPECT_EQ(gif[8] | gif[9] << 8, kHeight);

	mkdir((folder / "frames").c_str(), 0755);
	result = Render({folder / "a.wav", "--fps", "30", "-o", folder / "frames"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(Frames(folder, "frames").size(), 15u);
	// A still of a moment is that moment's frame: 0.2 s is frame 6 at 30 fps.
	result = Render({folder / "a.wav", "--fps", "30", "--at", "0.2", "-o", folder / "at.png"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	EXPECT_TRUE(ReadFile(folder / "at.png") == ReadFile(folder / "frames/frame-000007.png"));
	EXPECT_FALSE(ReadFile(folder / "at.png") == ReadFile(folder / "frames/frame-000008.png"));

	result = Render({folder / "a.wav", "--fps", "30", "-o", "null"});
	ASSERT_EQ(result.exitCode, 0) << result.err;

	if (RunProgram({"/bin/sh", "-c", "command -v ffprobe"}).exitCode != 0)
		GTEST_SKIP() << "ffprobe is not installed";
	result = Render({folder / "a.wav", "--fps", "30", "-o", folder / "a.mp4"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	RunResult probe = RunProgram({"/bin/sh", "-c",
		"ffprobe -v error -count_frames "
		"-show_entries stream=codec_type,width,height,nb_read_frames -of compact=p=0 '"
			+ folder / "a.mp4" + "'"});
	ASSERT_EQ(probe.exitCode, 0) << probe.err;
	// Videos are twice the window's size unless told.
	EXPECT_NE(probe.out.find("codec_type=video|width=500|height=200|nb_read_frames=15"),
		std::string::npos)
		<< probe.out;
	EXPECT_NE(probe.out.find("codec_type=audio"), std::string::npos) << probe.out;
}

TEST(RenderCommandTest, BadInputsFailWithOneLineAndLeaveNothingBehind)
{
	TempFolder folder;
	WriteFile(folder / "empty", {});
	WriteFile(folder / "partial1", std::vector<uint8>(76 * 3 + 40, 9));
	WriteFile(folder / "partial2", std::vector<uint8>(152 + 40, 9));
	WriteFile(folder / "text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
	WriteWav(folder / "a.wav", 4800, 48000, 2);
	const std::string out = folder / "out";
	mkdir(out.c_str(), 0755);
	const std::string wav = folder / "a.wav";

	const struct {
		std::vector<std::string> arguments;
		int exitCode;
		std::string message;
	} kCases[] = {
		{{wav, "-o", out + "/a.xyz"}, 2, "cannot tell what to write"},
		{{wav, "-o", out + "/no/such/folder/a.png"}, 1, "a.png"},
		{{"--spectrum", folder / "empty", "--rows", "1", "-o", out + "/a.png"}, 1, "is empty"},
		{{"--spectrum", folder / "partial1", "--rows", "1", "-o", out + "/a.gif"}, 1,
			"ends with 40 bytes, not a whole frame of 76"},
		{{"--spectrum", folder / "partial2", "--rows", "2", "-o", out + "/"}, 1,
			"ends with 40 bytes, not a whole frame of 152"},
		{{"--spectrum", folder / "missing", "--rows", "2", "-o", out + "/a.png"}, 1, "missing"},
		{{folder / "missing.wav", "-o", out + "/a.png"}, 1, "missing.wav"},
		{{folder / "text.wav", "-o", out + "/a.apng"}, 1, "text.wav"},
		{{wav, "-o", out + "/a.png", "--addon", folder / "text.wav"}, 2, "cannot be loaded"},
		{{wav, "-o", out + "/a.png", "--addon", folder / "missing.so"}, 2, "missing.so"},
		{{wav, "-o", out + "/a.png", "--addon", folder.Path()}, 2, "is a folder"},
		{{wav, "-o", out + "/a.png", "--addon", NO_ENTRY_ADDON_PATH}, 2, "has no NewPlugin"},
		{{wav, "-o", out + "/a.png", "--addon", TEST_ADDON_PATH}, 1, "opened no window"},
		{{wav, "-o", out + "/a.gif", "--at", "1"}, 2, "--at"},
		{{wav, "--spectrum", folder / "partial2", "--rows", "2", "-o", out + "/a.png"}, 2,
			"not both"},
		{{"--rows", "2", "-o", out + "/a.png"}, 2, "--rows"},
		{{wav, "--fps", "0", "-o", out + "/a.png"}, 2, "--fps"},
		{{wav, "--fps", "1001", "-o", out + "/a.png"}, 2, "--fps"},
		{{wav, "--scale", "0", "-o", out + "/a.png"}, 2, "--scale"},
		{{wav}, 2, "--output"},
		{{wav, wav, "-o", out + "/a.png"}, 2, "a.wav"},
	};
	for (const auto& c : kCases) {
		std::string command;
		for (const std::string& argument : c.arguments)
			command += " " + argument;
		RunResult result = Render(c.arguments);
		EXPECT_EQ(result.exitCode, c.exitCode) << command << ": " << result.err;
		EXPECT_EQ(result.err.rfind("zedizazi: ", 0), 0u) << command << ": " << result.err;
		EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << command << ": " << result.err;
		EXPECT_NE(result.err.find(c.message), std::string::npos) << command << ": " << result.err;
		EXPECT_TRUE(result.out.empty()) << command;
		EXPECT_EQ(RunProgram({"/bin/ls", "-A", out}).out, "") << command;
	}
	if (Exists(M32_ADDON_PATH)) {
		RunResult result = Render({wav, "-o", out + "/a.png", "--addon", M32_ADDON_PATH});
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_NE(result.err.find("ELFCLASS32"), std::string::npos) << result.err;
		EXPECT_NE(result.err.find(M32_ADDON_PATH), std::string::npos) << result.err;
	}
	// An Init that fails is reported as the add-on's failure.
	RunResult result = RunPlayer({"render", wav, "-o", out + "/a.png", "--addon", TEST_ADDON_PATH},
		{{"ZEDIZAZI_TEST_ADDON_SCRIPT", "init:fail"}});
	EXPECT_EQ(result.exitCode, 2);
	EXPECT_NE(result.err.find("Init failed"), std::string::npos) << result.err;

	// A video without the encoder to make it.
	result =
		RunPlayer({"render", wav, "-o", out + "/a.mp4", "--quiet"}, {{"PATH", "/nonexistent"}});
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.err.find("ffmpeg not found"), std::string::npos) << result.err;
	EXPECT_EQ(RunProgram({"/bin/ls", "-A", out}).out, "");
}

TEST(RenderCommandTest, ReadsRowsFromStandardInputAndNamesTheSong)
{
	TempFolder folder;
	WriteFile(folder / "rows", Rows(3, 1, [](int32, int32, int32 b) { return (uint8)(b * 3); }));
	for (const char* name : {"file.png", "stdin.png"}) {
		bool fromStdin = std::string(name) == "stdin.png";
		RunResult result = RunPlayer(
			{"render", "--spectrum", fromStdin ? "-" : folder / "rows", "--rows", "1",
				"--song-name", "\xc3\xa9t\xc3\xa9 " + std::string(200, 'x'), "-o", folder / name},
			{}, fromStdin ? folder / "rows" : "");
		ASSERT_EQ(result.exitCode, 0) << result.err;
		// Not a terminal: no progress line.
		EXPECT_EQ(result.err, "");
	}
	EXPECT_TRUE(ReadFile(folder / "file.png") == ReadFile(folder / "stdin.png"));
	// A name shows: the still differs from the one without it.
	RunResult result =
		Render({"--spectrum", folder / "rows", "--rows", "1", "-o", folder / "nameless.png"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	EXPECT_FALSE(ReadFile(folder / "file.png") == ReadFile(folder / "nameless.png"));
}
