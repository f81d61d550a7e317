#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "GoldenPicture.h"

namespace {

// Bytes in one row, so a frame of two rows takes 152.
const int32 kBins = 76;
// The size of a picture at scale 1.
const int32 kWidth = 250;
const int32 kHeight = 100;

// Raw rows: `frames` frames of `rows` rows, byte value(frame, row, bin).
std::vector<uint8> Rows(
	int32 frames, int32 rows, const std::function<uint8(int32, int32, int32)>& value)
{
	// The byte for frame f, row r and bin b lands at (f * rows + r) * 76 + b: with two rows, frame
	// 1, row 1, bin 0 is byte 228.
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
	// Numbers start at 1 and the first one missing ends the search, so pictures after a gap are
	// not counted and an empty folder gives an empty list.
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

// Callers leave out the command name and --quiet. A test that needs an environment, standard input
// or the unquieted output calls RunPlayer itself.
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
	// A column that crosses bar 0.
	const int32 kColumn = 8;
	for (int32 y = 0; y < picture.height; y++) {
		uint32 pixel = picture.At(kColumn, y);
		// Pixels are 0xRRGGBB, and the marker is told by strong red with little green and blue:
		// 0xff3020 counts, 0xffc000 does not, its green being 192. Scanning downwards makes the
		// first hit the marker's top.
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

	for (const std::string& frame : frames) {
		Picture actual;
		ASSERT_TRUE(ReadPng(frame, &actual));
		ExpectGoldenPicture(actual, frame.substr(frame.rfind('/') + 1));
	}
}

TEST(RenderCommandTest, FrameCountFollowsTheAudiosLengthAndTheRate)
{
	// The count is frames * fps / rate, rounded up. 66150 * 24 / 44100 is exactly 36; one sample
	// more begins a 37th picture, and a single sample still gives one.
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
		// A new folder for each case, or pictures left by a longer case would be counted in a
		// shorter one.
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
	// Keeps two files with next to nothing in them from passing as equal.
	EXPECT_GT(one.size(), 1000u);
	EXPECT_TRUE(one == ReadFile(folder / "two.apng"));

	// However many threads analyse, a song of several blocks of frames (and
	// a part block at its end) gives the same frames as one thread alone.
	WriteWav(folder / "b.wav", 4 * 48000 + 777, 48000, 2, 1234);
	// The single thread must stay first: its file becomes the measure for the others.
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
	// Leaving --jobs out must not show in the bytes either.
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

// The first render gives a table from peak value to marker row. The second is then checked by
// working out each frame's peak and looking up its row, so the test needs no knowledge of how
// levels are scaled to pixels.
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
	// If the marker never moved, or was never found and gave -1 throughout, every later comparison
	// could pass without meaning anything.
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
	// Microseconds. Whole-number halving takes it through 150000, 75000, 37500 and 18750 down to
	// 9375 and on to 0.
	int64 hold = 300000;
	int64 since = 0;
	int32 firstFall = -1;
	for (int32 k = 0; k < kFrames; k++) {
		// Multiplying before dividing loses less than a microsecond: frame 19 is at 316666, where
		// 19 * 16666 would give 316654.
		int64 time = (int64)k * 1000000 / 60;
		// Falls come at frames 19, 29, 34, 37 and 39. By then the hold is 9375, shorter than the
		// 16666 between frames, so the peak drops at each frame from 40 on and reaches 0 at frame
		// 289.
		if (k > 0 && peak > 0 && time - since > hold) {
			peak--;
			hold /= 2;
			// The next hold counts from the frame that showed the fall, not from the moment the
			// last hold ran out: from 316666 rather than 300000.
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
	// Shows that the frames were enough to follow the peak all the way down.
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
	// Both sizes leave 40 bytes over: 268 is three frames of 76 and 40 more, 192 is one frame of
	// 152 and 40 more.
	WriteFile(folder / "partial1", std::vector<uint8>(76 * 3 + 40, 9));
	WriteFile(folder / "partial2", std::vector<uint8>(152 + 40, 9));
	WriteFile(folder / "text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
	WriteWav(folder / "a.wav", 4800, 48000, 2);
	// Holds outputs and nothing else, so that after a failure its listing must be empty.
	const std::string out = folder / "out";
	mkdir(out.c_str(), 0755);
	const std::string wav = folder / "a.wav";

	// Here 2 goes with arguments that are refused and add-ons that cannot be loaded, 1 with files
	// that cannot be read or written and with an add-on that loads but opens no window.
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
		// The first line break is also the last character, so there is exactly one line. Empty
		// text, for which both sides come to npos, fails at the prefix check before.
		EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << command << ": " << result.err;
		EXPECT_NE(result.err.find(c.message), std::string::npos) << command << ": " << result.err;
		EXPECT_TRUE(result.out.empty()) << command;
		// With -A hidden names are listed too, so a temporary file left behind would show.
		EXPECT_EQ(RunProgram({"/bin/ls", "-A", out}).out, "") << command;
	}
	// Tried only where this add-on exists; the message must name both the file and its ELF class.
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
	// PATH leads nowhere, so ffmpeg is not found even where it is installed.
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.err.find("ffmpeg not found"), std::string::npos) << result.err;
	EXPECT_EQ(RunProgram({"/bin/ls", "-A", out}).out, "");
}

TEST(RenderCommandTest, ReadsRowsFromStandardInputAndNamesTheSong)
{
	TempFolder folder;
	WriteFile(folder / "rows", Rows(3, 1, [](int32, int32, int32 b) { return (uint8)(b * 3); }));
	for (const char* name : {"file.png", "stdin.png"}) {
		// Render is bypassed because it passes no standard input, and because its --quiet would
		// keep the empty error text from saying anything about the progress line.
		bool fromStdin = std::string(name) == "stdin.png";
		RunResult result = RunPlayer(
			{"render", "--spectrum", fromStdin ? "-" : folder / "rows", "--rows", "1",
				"--song-name", "\xc3\xa9t\xc3\xa9 " + std::string(200, 'x'), "-o", folder / name},
			{}, fromStdin ? folder / "rows" : "");
		ASSERT_EQ(result.exitCode, 0) << result.err;
		// Not a terminal: no progress line.
		EXPECT_EQ(result.err, "");
	}
	// The two runs differ only in where the rows come from, so the stills must match byte for
	// byte.
	EXPECT_TRUE(ReadFile(folder / "file.png") == ReadFile(folder / "stdin.png"));
	// A name shows: the still differs from the one without it.
	RunResult result =
		Render({"--spectrum", folder / "rows", "--rows", "1", "-o", folder / "nameless.png"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	EXPECT_FALSE(ReadFile(folder / "file.png") == ReadFile(folder / "nameless.png"));
}

// A single picture keeps the frame of its moment, by default the most lit
// frame (the largest sum of the bars shown); --start and --duration render a
// clip of the frames from the start's on. Each picture is compared with the
// frames of the whole input rendered into a folder.
TEST(RenderCommandTest, MomentsPickTheStillsFrameAndTheClipsFrames)
{
	TempFolder folder;
	// 20 frames at 10 fps. Frames 12 and 17 are the most lit, as much, in
	// different pictures (17's bars are 250 and 150 by turns); frame 5 has
	// more in all its bins, but much of that in the bins from 60 up, which
	// no bar shows.
	const uint8 kLevel[20] = {
		0, 10, 20, 30, 40, 195, 60, 70, 80, 90, 100, 110, 200, 100, 150, 120, 90, 0, 50, 50};
	std::vector<uint8> rows = Rows(20, 1, [&](int32 f, int32, int32 b) {
		if (f == 17)
			return (uint8)(b / 3 % 2 == 0 ? 250 : 150);
		return (uint8)(f == 5 && b >= 60 ? 255 : kLevel[f]);
	});
	WriteFile(folder / "rows", rows);
	// The frames from 13 on alone, as a clip from there sees them: the
	// add-on starts afresh at its start.
	WriteFile(folder / "clip-rows", std::vector<uint8>(rows.begin() + 13 * kBins, rows.end()));
	auto render = [&](const std::vector<std::string>& options, const std::string& input,
					  const std::string& output) {
		std::vector<std::string> arguments = {"render", "--spectrum",
			input == "stdin" ? "-" : folder / input, "--rows", "1", "--fps", "10", "--quiet", "-o",
			output};
		arguments.insert(arguments.end(), options.begin(), options.end());
		return RunPlayer(arguments, {}, input == "stdin" ? folder / "rows" : "");
	};
	for (const char* input : {"rows", "clip-rows"}) {
		mkdir((folder / input + "-all").c_str(), 0755);
		RunResult result = render({}, input, folder / input + "-all/");
		ASSERT_EQ(result.exitCode, 0) << result.err;
	}
	auto frame = [&](const std::string& input, int32 index) {
		char name[32];
		snprintf(name, sizeof(name), "-all/frame-%06d.png", index + 1);
		return ReadFile(folder / input + name);
	};

	const struct {
		std::vector<std::string> options;
		// "rows", or the same rows through a pipe, which cannot be read twice.
		const char* input;
		// The frame the still is, of the whole input's frames, or of the
		// clip's for a clip from frame 13.
		const char* of;
		int32 frame;
	} kStills[] = {
		{{"--at", "0.5"}, "rows", "rows", 5},
		{{"--at", "0:00.5"}, "rows", "rows", 5},
		{{"--at", "1.99"}, "rows", "rows", 19},
		{{}, "rows", "rows", 12},
		{{}, "stdin", "rows", 12},
		{{"--start", "1.3"}, "rows", "clip-rows", 4},
		{{"--start", "1.3", "--duration", "0.4"}, "rows", "clip-rows", 1},
		{{"--start", "1.3", "--duration", "0.4"}, "stdin", "clip-rows", 1},
		{{"--duration", "0.5"}, "rows", "rows", 4},
	};
	for (const auto& c : kStills) {
		std::string name;
		for (const std::string& option : c.options)
			name += option;
		std::string output = folder / ("still" + name + c.input + ".png");
		RunResult result = render(c.options, c.input, output);
		ASSERT_EQ(result.exitCode, 0) << name << " " << c.input << ": " << result.err;
		std::vector<uint8> still = ReadFile(output);
		EXPECT_TRUE(still == frame(c.of, c.frame)) << name << " " << c.input;
	}

	mkdir((folder / "clip").c_str(), 0755);
	RunResult result = render({"--start", "1.3", "--duration", "0.4"}, "rows", folder / "clip/");
	ASSERT_EQ(result.exitCode, 0) << result.err;
	ASSERT_EQ(Frames(folder, "clip").size(), 4u);
	for (int32 i = 0; i < 4; i++)
		EXPECT_TRUE(ReadFile(Frames(folder, "clip")[i]) == frame("clip-rows", i)) << i;
	// The frames compared are pictures of their own.
	EXPECT_FALSE(frame("rows", 12) == frame("rows", 17));
	EXPECT_FALSE(frame("rows", 5) == frame("rows", 12));
	EXPECT_FALSE(frame("rows", 14) == frame("clip-rows", 1));

	// A song's most lit frame is found from its analysis: here where a
	// loud tone sounds (0.4 to 0.5 s, frames 12 to 15 at 30 fps, and the
	// frame after, whose window still holds some of it) in silence,
	// whatever the number of threads that analyse.
	std::vector<int16> samples(2 * 48000, 0);
	for (size_t i = 2 * 19200; i < 2 * 24000; i++)
		samples[i] = (int16)(30000 * sin(2 * M_PI * 1000 * (double)(i / 2) / 48000));
	WriteWavSamples(folder / "burst.wav", 48000, 2, samples);
	mkdir((folder / "burst").c_str(), 0755);
	result = Render({folder / "burst.wav", "--fps", "30", "-o", folder / "burst/"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::vector<std::string> burst = Frames(folder, "burst");
	ASSERT_EQ(burst.size(), 30u);
	for (const char* jobs : {"1", "3"}) {
		result = Render({folder / "burst.wav", "--fps", "30", "--jobs", jobs, "-y", "-o",
			folder / "burst.png"});
		ASSERT_EQ(result.exitCode, 0) << result.err;
		int32 found = -1;
		for (size_t i = 0; i < burst.size() && found < 0; i++) {
			if (ReadFile(burst[i]) == ReadFile(folder / "burst.png"))
				found = (int32)i;
		}
		EXPECT_GE(found, 12) << "--jobs " << jobs;
		EXPECT_LE(found, 16) << "--jobs " << jobs;
	}

	// Past the end: the input's length is said, also of a pipe's.
	const struct {
		std::vector<std::string> options;
		const char* input;
		const char* message;
	} kPast[] = {
		{{"--at", "2"}, "rows", "--at 0:02 is past the end: "},
		{{"--at", "1:40"}, "stdin", "--at 1:40 is past the end: standard input is 0:02 long"},
		{{"--start", "2.5"}, "rows", "--start 0:02.5 is past the end: "},
		{{"--start", "2.5"}, "stdin",
			"--start 0:02.5 is past the end: standard input is 0:02 long"},
	};
	for (const auto& c : kPast) {
		RunResult past = render(c.options, c.input, folder / "past.png");
		EXPECT_EQ(past.exitCode, 1) << c.options[0] << " " << c.input;
		EXPECT_EQ(past.err.rfind(std::string("zedizazi: ") + c.message, 0), 0u) << past.err;
		EXPECT_EQ(std::count(past.err.begin(), past.err.end(), '\n'), 1) << past.err;
		if (std::string(c.input) == "rows") {
			EXPECT_NE(past.err.find(folder / "rows is 0:02 long"), std::string::npos) << past.err;
		}
		EXPECT_FALSE(Exists(folder / "past.png"));
	}
}

// Raw rows are read as they are used: an endless input takes the memory
// of a frame, and a clip of it ends. A stream that ends inside a frame, or
// holds none, says so.
TEST(RenderCommandTest, RawRowsAreReadAsAStream)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address space limit";
#endif
	TempFolder folder;
	for (const char* output : {"null", "still.png"}) {
		// 10 s at 60 fps, within 1 GB of address space: before the rows were
		// read as a stream, all of /dev/zero was read first. The bound leaves
		// room for what each thread reserves (its stack, its malloc arena),
		// which a tighter one refuses to the later threads now and then.
		RunResult result = RunProgram({"prlimit", "--as=1000000000", ZEDIZAZI_PATH, "render",
			"--spectrum", "/dev/zero", "--rows", "1", "--duration", "10", "--quiet", "-o",
			std::string(output) == "null" ? "null" : folder / output});
		EXPECT_EQ(result.exitCode, 0) << output << ": " << result.err;
		EXPECT_EQ(result.err, "") << output;
	}
	EXPECT_TRUE(Exists(folder / "still.png"));

	WriteFile(folder / "partial", std::vector<uint8>(76 * 3 + 40, 9));
	WriteFile(folder / "empty", {});
	const struct {
		const char* input;
		const char* output;
		const char* message;
	} kCases[] = {
		{"partial", "a.gif", "standard input ends with 40 bytes, not a whole frame of 76"},
		{"partial", "a.png", "standard input ends with 40 bytes, not a whole frame of 76"},
		{"empty", "a.apng", "standard input is empty: there are no frames to render"},
	};
	for (const auto& c : kCases) {
		RunResult result = RunPlayer(
			{"render", "--spectrum", "-", "--rows", "1", "--quiet", "-o", folder / c.output}, {},
			folder / c.input);
		EXPECT_EQ(result.exitCode, 1) << c.input << " " << c.output;
		EXPECT_EQ(result.err, std::string("zedizazi: ") + c.message + "\n");
		EXPECT_FALSE(Exists(folder / c.output)) << c.output;
	}
}

TEST(RenderCommandTest, AClipsVideoHasTheClipsSound)
{
	if (RunProgram({"/bin/sh", "-c", "command -v ffprobe"}).exitCode != 0)
		GTEST_SKIP() << "ffprobe is not installed";
	TempFolder folder;
	WriteWav(folder / "a.wav", 3 * 48000, 48000, 2, 440);
	RunResult result = Render({folder / "a.wav", "--fps", "30", "--start", "0:01", "--duration",
		"1.5", "-o", folder / "clip.mkv"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	RunResult probe = RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
		"stream=codec_type,nb_read_frames:stream_tags=DURATION", "-of", "compact=p=0",
		folder / "clip.mkv"});
	ASSERT_EQ(probe.exitCode, 0) << probe.err;
	EXPECT_NE(probe.out.find("codec_type=video|nb_read_frames=45"), std::string::npos) << probe.out;
	// The sound lasts as long as the clip, not as the song.
	size_t audio = probe.out.find("codec_type=audio");
	ASSERT_NE(audio, std::string::npos) << probe.out;
	size_t duration = probe.out.find("DURATION=", audio);
	ASSERT_NE(duration, std::string::npos) << probe.out;
	EXPECT_EQ(probe.out.substr(duration + 9, 10), "00:00:01.5") << probe.out;
}

// Out of memory or threads, wherever it happens, the program ends with a
// line that says so and a failure, never with an exception that escapes.
TEST(RenderCommandTest, RunningOutOfMemoryEndsWithALineNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address space limit";
#endif
	TempFolder folder;
	WriteWav(folder / "a.wav", 48000, 48000, 2, 440);
	// A font cache of the test's own, filled by a render without a limit
	// first: other programs that share the user's cache replace it with
	// their own choice, and then fontconfig's configuration is read again,
	// which under a tight limit may crash inside fontconfig itself.
	const std::map<std::string, std::string> cache = {{"XDG_CACHE_HOME", folder / "cache"}};
	RunResult warm = RunProgram(
		{ZEDIZAZI_PATH, "render", folder / "a.wav", "--quiet", "-y", "-o", folder / "a.png"},
		cache);
	ASSERT_EQ(warm.exitCode, 0) << warm.err;
	int32 failures = 0;
	// From below what the program's libraries take to load to above what the
	// render needs, in steps small enough to land in each stage between.
	for (int64 megabytes = 128; megabytes <= 400; megabytes += 12) {
		RunResult result = RunProgram(
			{"prlimit", "--as=" + std::to_string(megabytes << 20), ZEDIZAZI_PATH, "render",
				folder / "a.wav", "--jobs", "3", "--quiet", "-y", "-o", folder / "a.png"},
			cache);
		// The loader itself may fail at the smallest limits (127). The FFT
		// library ends the process when its own allocation fails, which no
		// caller can catch: that abort, and only that one, is its own line.
		if (result.exitCode == 127)
			continue;
		if (result.exitCode == -1 && result.err.find("fftw: ") != std::string::npos)
			continue;
		ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1)
			<< megabytes << " MB: status " << result.exitCode << ": " << result.err;
		if (result.exitCode == 1) {
			failures++;
			std::string last = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
			EXPECT_EQ(last.rfind("zedizazi: ", 0), 0u) << megabytes << " MB: " << result.err;
		}
	}
	// The smaller limits are too small to render.
	EXPECT_GT(failures, 0);
}
