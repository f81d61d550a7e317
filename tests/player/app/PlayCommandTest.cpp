#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <KitTesting.h>

#include "AppTestSupport.h"
#include "FakeClock.h"
#include "PlayCommand.h"

namespace {

// 0.3 s of audio: 60 frames at 200 fps.
const int64 kSongFrames = 14400;
const int32 kFps = 200;
const bigtime_t kSongTime = 300000;
const bigtime_t kFrameTime = 1000000 / kFps;

struct Logged {
	RunResult result;
	std::vector<std::string> log;

	int32 Count(const std::string& line) const
	{
		return (int32)std::count(log.begin(), log.end(), line);
	}

	std::vector<std::string> Songs() const
	{
		std::vector<std::string> songs;
		for (const std::string& line : log) {
			if (line.rfind("songinfo ", 0) == 0)
				songs.push_back(line.substr(9));
		}
		return songs;
	}

	std::vector<int64> Timestamps() const
	{
		std::vector<int64> times;
		for (const std::string& line : log) {
			if (line.rfind("render ", 0) == 0)
				times.push_back(atoll(line.c_str() + 7));
		}
		return times;
	}
};

// Plays `files` headless and silent with the test add-on and `script`.
Logged PlayWithTestAddon(
	const TempFolder& folder, const std::vector<std::string>& files, const std::string& script)
{
	std::vector<std::string> arguments = {
		"play", "--no-audio", "--display", "headless", "--fps", "200", "--addon", TEST_ADDON_PATH};
	arguments.insert(arguments.end(), files.begin(), files.end());
	std::string log = folder / "addon.log";
	unlink(log.c_str());
	Logged logged;
	logged.result = RunPlayer(
		arguments, {{"ZEDIZAZI_TEST_ADDON_LOG", log}, {"ZEDIZAZI_TEST_ADDON_SCRIPT", script}});
	logged.log = ReadLines(log);
	return logged;
}

// Standard error goes to a file until Finish, which gives what was written.
class StderrCapture {
public:
	explicit StderrCapture(const std::string& path) : fPath(path)
	{
		fflush(stderr);
		fSaved = dup(STDERR_FILENO);
		int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(file, STDERR_FILENO);
		close(file);
	}

	~StderrCapture() { Finish(); }

	std::string Finish()
	{
		if (fSaved >= 0) {
			fflush(stderr);
			dup2(fSaved, STDERR_FILENO);
			close(fSaved);
			fSaved = -1;
		}
		std::vector<uint8> bytes = ReadFile(fPath);
		return std::string(bytes.begin(), bytes.end());
	}

private:
	std::string fPath;
	int fSaved = -1;
};

/* The same run as PlayWithTestAddon, in this process on the headless
   display, its time on a fake clock that the test moves to each deadline
   the player waits for: the frames come exactly on time, whatever the
   machine's load, so that bounds on media time are exact. */
Logged PlayOnFakeClock(
	const TempFolder& folder, const std::vector<std::string>& files, const std::string& script)
{
	EXPECT_EQ(kit::SetDisplay("headless"), B_OK);
	std::string log = folder / "addon.log";
	unlink(log.c_str());
	setenv("ZEDIZAZI_TEST_ADDON_LOG", log.c_str(), 1);
	setenv("ZEDIZAZI_TEST_ADDON_SCRIPT", script.c_str(), 1);
	PlayOptions options;
	options.paths = files;
	options.addonPath = TEST_ADDON_PATH;
	options.framesPerSecond = kFps;
	options.noAudio = true;

	Logged logged;
	FakeClock clock;
	StderrCapture errors(folder / "stderr");
	std::thread player([&] {
		logged.result.exitCode = PlayCommand(options, &clock).Run();
		clock.Stop();
	});
	while (clock.WaitForWaiter()) {
		// What the add-on posts in a Render (a key, a close notice) reaches
		// the player through the host's looper, on another thread: time
		// moves on only once every looper is through with what it was sent
		// and the player waits still, or again, after that.
		int64 waits = clock.Waits();
		EXPECT_TRUE(kit::WaitForLoopersIdle(30000000));
		if (!clock.WaitForWaiter())
			break;
		if (clock.Waits() != waits)
			continue;
		// Nothing here pauses: every wait is for a frame.
		EXPECT_NE(clock.Deadline(), B_INFINITE_TIMEOUT);
		if (clock.Deadline() == B_INFINITE_TIMEOUT)
			break;
		clock.AdvanceTo(clock.Deadline());
	}
	player.join();
	logged.result.err = errors.Finish();
	unsetenv("ZEDIZAZI_TEST_ADDON_LOG");
	unsetenv("ZEDIZAZI_TEST_ADDON_SCRIPT");
	logged.log = ReadLines(log);
	return logged;
}

}

TEST(PlayCommandTest, PlaysAShortFileToTheEndSilently)
{
	TempFolder folder;
	WriteWav(folder / "short.wav", kSongFrames);
	RunResult result =
		RunPlayer({folder / "short.wav", "--no-audio", "--display", "headless", "--fps", "240"});
	EXPECT_EQ(result.exitCode, 0);
	EXPECT_EQ(result.err, "");
}

TEST(PlayCommandTest, SaysOnceThatAudioIsOffWithoutASoundServer)
{
	TempFolder folder;
	WriteWav(folder / "a.wav", kSongFrames / 2);
	WriteWav(folder / "b.wav", kSongFrames / 2);
	RunResult result =
		RunPlayer({folder / "a.wav", folder / "b.wav", "--display", "headless", "--fps", "200"});
	EXPECT_EQ(result.exitCode, 0);
	EXPECT_EQ(result.err.rfind("zedizazi: audio is off: ", 0), 0u) << result.err;
	EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST(PlayCommandTest, DrivesTheAddOnThroughEachSong)
{
	TempFolder folder;
	WriteWav(folder / "a.wav", kSongFrames, 44100, 1);
	WriteWav(folder / "b.wav", kSongFrames, 48000, 2);
	Logged run = PlayOnFakeClock(folder, {folder / "a.wav", folder / "b.wav"}, "");
	EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
	EXPECT_EQ(run.result.err, "");
	EXPECT_EQ(run.Songs(), (std::vector<std::string>{"a", "b"}));
	ASSERT_GE(run.log.size(), 4u);
	EXPECT_EQ(run.log[0], "new");
	EXPECT_EQ(run.log[1], "init");
	EXPECT_EQ(run.log[run.log.size() - 2], "cleanup");
	EXPECT_EQ(run.log.back(), "delete");
	// Rows are one per channel, of 76 bins, at the song's rate.
	bool sawMono = false;
	bool sawStereo = false;
	for (const std::string& line : run.log) {
		sawMono |= line.find(" 44100 1 76") != std::string::npos;
		sawStereo |= line.find(" 48000 2 76") != std::string::npos;
	}
	EXPECT_TRUE(sawMono);
	EXPECT_TRUE(sawStereo);
	// Media time goes forward within each song, a frame at a time, up to
	// its last frame.
	std::vector<int64> times = run.Timestamps();
	ASSERT_FALSE(times.empty());
	int32 backwards = 0;
	for (size_t i = 1; i < times.size(); i++) {
		if (times[i] < times[i - 1]) {
			backwards++;
			EXPECT_EQ(times[i], 0);
		} else {
			// Media time is the sample heard: within a sample's length
			// (23 us at 44.1 kHz) of the frame's time.
			EXPECT_NEAR(times[i] - times[i - 1], kFrameTime, 23) << "frame " << i;
		}
	}
	EXPECT_EQ(backwards, 1);
	EXPECT_LT(times.back(), kSongTime);
	EXPECT_GE(times.back(), kSongTime - kFrameTime);
}

TEST(PlayCommandTest, KeysAndCloseNoticesActAsTheyShould)
{
	TempFolder folder;
	WriteWav(folder / "a.wav", kSongFrames);
	WriteWav(folder / "b.wav", kSongFrames);
	const struct {
		const char* script;
		std::vector<std::string> songs;
		bool playsToTheEnd;
	} kCases[] = {
		{"3:close", {"a"}, false},
		{"3:key:q", {"a"}, false},
		{"3:key:Q", {"a"}, false},
		{"3:key:esc", {"a"}, false},
		{"3:key:n", {"a", "b"}, true},
		{"3:key:n;6:key:p", {"a", "b", "a", "b"}, true},
		{"3:key:p", {"a", "a", "b"}, true},
		// A close notice for some other object, and keys that mean nothing.
		{"3:foreign;4:key:x", {"a", "b"}, true},
	};
	for (const auto& c : kCases) {
		Logged run = PlayOnFakeClock(folder, {folder / "a.wav", folder / "b.wav"}, c.script);
		EXPECT_EQ(run.result.exitCode, 0) << c.script << ": " << run.result.err;
		EXPECT_EQ(run.result.err, "") << c.script;
		EXPECT_EQ(run.Songs(), c.songs) << c.script;
		EXPECT_EQ(run.Count("cleanup"), 1) << c.script;
		EXPECT_EQ(run.Count("delete"), 1) << c.script;
		ASSERT_GE(run.log.size(), 2u);
		EXPECT_EQ(run.log.back(), "delete") << c.script;
		// Stopped, the second song never starts; played out, the last one
		// got to its last frame.
		std::vector<int64> times = run.Timestamps();
		ASSERT_FALSE(times.empty()) << c.script;
		if (c.playsToTheEnd) {
			EXPECT_GE(times.back(), kSongTime - kFrameTime) << c.script;
			EXPECT_LT(times.back(), kSongTime) << c.script;
		}
	}
}

TEST(PlayCommandTest, AFileThatCannotBeReadIsSkippedAndFailsTheRun)
{
	TempFolder folder;
	WriteWav(folder / "good.wav", kSongFrames);
	WriteFile(folder / "bad.wav", {'n', 'o', 'p', 'e'});
	Logged run = PlayWithTestAddon(
		folder, {folder / "bad.wav", folder / "missing.wav", folder / "good.wav"}, "");
	EXPECT_EQ(run.result.exitCode, 1);
	EXPECT_EQ(run.Songs(), std::vector<std::string>{"good"});
	EXPECT_NE(run.result.err.find("bad.wav"), std::string::npos) << run.result.err;
	EXPECT_NE(run.result.err.find("missing.wav"), std::string::npos) << run.result.err;
	EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), 2) << run.result.err;
	EXPECT_EQ(run.Count("cleanup"), 1);
}

TEST(PlayCommandTest, AnAddOnThatCannotBeLoadedEndsTheRunAtOnce)
{
	TempFolder folder;
	WriteWav(folder / "a.wav", kSongFrames);
	Logged run = PlayWithTestAddon(folder, {folder / "a.wav"}, "init:fail");
	EXPECT_EQ(run.result.exitCode, 2);
	EXPECT_NE(run.result.err.find("Init failed"), std::string::npos) << run.result.err;
	EXPECT_EQ(run.log, (std::vector<std::string>{"new", "init failed", "delete"}));

	RunResult result = RunPlayer(
		{folder / "a.wav", "--no-audio", "--display", "headless", "--addon", NO_ENTRY_ADDON_PATH});
	EXPECT_EQ(result.exitCode, 2);
	EXPECT_NE(result.err.find(NO_ENTRY_ADDON_PATH), std::string::npos) << result.err;

	result = RunPlayer({folder / "a.wav", "--display", "nowhere"});
	EXPECT_EQ(result.exitCode, 2);
	EXPECT_NE(result.err.find("--display"), std::string::npos) << result.err;
}
