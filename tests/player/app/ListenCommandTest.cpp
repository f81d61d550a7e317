#include <gtest/gtest.h>

#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "Ffmpeg.h"
#include "BusMediaPlayer.h"
#include "ChildProcess.h"
#include "SoundServer.h"
#include "WaitFor.h"

namespace {

const int32 kRate = 44100;

/* Each test's own sound server and session bus, and a folder for its files. */
class ListenTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string error;
		ASSERT_TRUE(fServer.Start(&error, kRate, 2)) << error;
		ASSERT_TRUE(fBus.Start(&error)) << error;
		fEnvironment = fServer.Environment();
		fEnvironment["DBUS_SESSION_BUS_ADDRESS"] = fBus.Address();
		fEnvironment["ZEDIZAZI_TEST_ADDON_LOG"] = fFolder / "addon.log";
	}

	// Starts `listen` live and headless with the test add-on and `script`.
	void StartLive(ChildProcess* child, const std::string& script = std::string(),
		const std::vector<std::string>& more = {})
	{
		std::vector<std::string> argv = {ZEDIZAZI_PATH, "listen", "--display", "headless", "--fps",
			"60", "--addon", TEST_ADDON_PATH};
		argv.insert(argv.end(), more.begin(), more.end());
		std::map<std::string, std::string> environment = fEnvironment;
		environment["ZEDIZAZI_TEST_ADDON_SCRIPT"] = script;
		std::string error;
		ASSERT_TRUE(child->Start(argv, environment, fFolder / "out", fFolder / "err", &error))
			<< error;
	}

	std::vector<std::string> Log() const { return ReadLines(fFolder / "addon.log"); }

	int32 Renders() const
	{
		std::vector<std::string> log = Log();
		return (int32)std::count_if(log.begin(), log.end(),
			[](const std::string& line) { return line.rfind("render ", 0) == 0; });
	}

	bool Logged(const std::string& line) const
	{
		std::vector<std::string> log = Log();
		return std::find(log.begin(), log.end(), line) != log.end();
	}

	// Whether the add-on logged `line` after `first`.
	bool LoggedAfter(const std::string& first, const std::string& line) const
	{
		std::vector<std::string> log = Log();
		auto after = std::find(log.begin(), log.end(), first);
		return after != log.end() && std::find(after, log.end(), line) != log.end();
	}

	// Has `player` play "Artist A - First" on the test's bus, then starts
	// `listen` live, until that name has reached the add-on.
	void StartLiveWithAPlayer(BusMediaPlayer* player, ChildProcess* listen)
	{
		std::string error;
		ASSERT_TRUE(player->Start(fBus.Address(), "testplayer", "Artist A", "First", true, &error))
			<< error;
		ASSERT_NO_FATAL_FAILURE(StartLive(listen));
		ASSERT_TRUE(WaitFor([&] { return Logged("songinfo Artist A - First"); }))
			<< ReadText(fFolder / "err");
	}

	// A window of time kept by the sound server's clock: a second of
	// digital silence played to its end.
	void ServerSecond()
	{
		std::string silence = fFolder / "silence.wav";
		if (!Exists(silence))
			WriteWavSamples(silence, kRate, 2, std::vector<int16>(kRate * 2, 0));
		RunResult played = fServer.Run({"paplay", silence});
		ASSERT_EQ(played.exitCode, 0) << played.err;
	}

	std::unique_ptr<ChildProcess> PlayTone(double frequency)
	{
		std::string path = fFolder / ("tone-" + std::to_string((int)frequency) + ".wav");
		if (!Exists(path))
			WriteWav(path, kRate * 60, kRate, 2, frequency);
		std::unique_ptr<ChildProcess> player = fServer.PlayInBackground(path);
		EXPECT_NE(player, nullptr);
		// Heard once the server has its stream.
		EXPECT_TRUE(WaitFor([&] {
			RunResult inputs = fServer.Run({"pactl", "list", "short", "sink-inputs"});
			return !inputs.out.empty();
		}));
		return player;
	}

	RunResult Listen(const std::vector<std::string>& arguments)
	{
		std::vector<std::string> all = {"listen"};
		all.insert(all.end(), arguments.begin(), arguments.end());
		return RunPlayer(all, fEnvironment);
	}

	TempFolder fFolder;
	SoundServer fServer;
	SessionBus fBus;
	std::map<std::string, std::string> fEnvironment;
};

// The column where the bars reach highest, and that height, in a frame of
// the analyzer: the bars' interiors are its bright blue.
struct Tallest {
	int32 column = -1;
	int32 height = 0;
	std::vector<int32> heights;
};

Tallest TallestBar(const Picture& picture)
{
	Tallest tallest;
	tallest.heights.assign((size_t)picture.width, 0);
	for (int32 x = 0; x < picture.width; x++) {
		for (int32 y = 0; y < picture.height; y++) {
			uint32 pixel = picture.At(x, y);
			int32 red = (int32)(pixel >> 16), blue = (int32)(pixel & 0xff);
			if (blue >= 200 && red < 150)
				tallest.heights[(size_t)x]++;
		}
		if (tallest.heights[(size_t)x] > tallest.height) {
			tallest.height = tallest.heights[(size_t)x];
			tallest.column = x;
		}
	}
	return tallest;
}

std::string OneLine(const std::string& text)
{
	return text.empty() || text.find('\n') != text.size() - 1 ? "not one line: " + text : text;
}

}

TEST_F(ListenTest, AToneLightsTheBarItLightsInARender)
{
	const double kTones[] = {200, 1000, 5000};
	std::vector<int32> columns;
	for (double frequency : kTones) {
		SCOPED_TRACE(std::to_string((int)frequency) + " Hz");
		// The same tone rendered from its file shows where its bar is.
		std::unique_ptr<ChildProcess> player = PlayTone(frequency);
		std::string wav = fFolder / ("tone-" + std::to_string((int)frequency) + ".wav");
		RunResult rendered = RunPlayer({"render", wav, "-o", fFolder / "render.png", "--at", "1",
			"--song-name", "", "--quiet", "-y"});
		ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
		Picture expected;
		ASSERT_TRUE(ReadPng(fFolder / "render.png", &expected));
		Tallest reference = TallestBar(expected);
		ASSERT_GT(reference.height, 0);

		RunResult heard = Listen({"-o", fFolder / "listen.png", "--duration", "1.5", "-y"});
		ASSERT_EQ(heard.exitCode, 0) << heard.err;
		Picture actual;
		ASSERT_TRUE(ReadPng(fFolder / "listen.png", &actual));
		Tallest tallest = TallestBar(actual);
		EXPECT_LE(abs(tallest.column - reference.column), 4)
			<< "listen's tallest bar at x " << tallest.column << ", the render's at x "
			<< reference.column;
		// The tone's bar stands out: every column two bars away or more is
		// less than half as tall.
		for (int32 x = 0; x < actual.width; x++) {
			if (abs(x - tallest.column) > actual.width / 10) {
				EXPECT_LT(tallest.heights[(size_t)x] * 2, tallest.height) << "x " << x;
			}
		}
		columns.push_back(tallest.column);
	}
	// Three tones, three bars.
	EXPECT_LT(columns[0], columns[1]);
	EXPECT_LT(columns[1], columns[2]);
}

TEST_F(ListenTest, RecordsFramesOfTheCapturedStreamsMediaTime)
{
	mkdir((fFolder / "frames").c_str(), 0755);
	RunResult heard = Listen({"-o", fFolder / "frames/", "--duration", "0.5", "--fps", "30"});
	ASSERT_EQ(heard.exitCode, 0) << heard.err;
	// Half a second at 30 fps, whatever the time the run took.
	int32 frames = 0;
	for (;; frames++) {
		char name[32];
		snprintf(name, sizeof(name), "frames/frame-%06d.png", frames + 1);
		if (!Exists(fFolder / name))
			break;
	}
	EXPECT_EQ(frames, 15);
}

// A video recording carries what was heard: its sound track holds the tone,
// as long as the frames.
TEST_F(ListenTest, AVideoRecordingHasTheSoundItHeard)
{
	std::unique_ptr<ChildProcess> tone = PlayTone(1000);
	RunResult heard = Listen({"-o", fFolder / "heard.mkv", "--duration", "1", "--fps", "30"});
	ASSERT_EQ(heard.exitCode, 0) << heard.err;
	std::vector<std::map<std::string, std::string>> streams = ProbeStreams(fFolder / "heard.mkv");
	ASSERT_EQ(streams.size(), 2u);
	EXPECT_EQ(streams[0]["codec_type"], "video");
	EXPECT_EQ(streams[0]["nb_read_frames"], "30");
	EXPECT_EQ(streams[1]["codec_type"], "audio");

	// The sound decoded to one channel at 8 kHz: about a second, and loud.
	RunResult decoded = RunProgram({FindFfmpeg(), "-v", "error", "-i", fFolder / "heard.mkv",
		"-map", "0:a:0", "-ac", "1", "-ar", "8000", "-f", "f32le", fFolder / "heard.raw"});
	ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
	std::vector<uint8> bytes = ReadFile(fFolder / "heard.raw");
	const size_t count = bytes.size() / sizeof(float);
	EXPECT_NEAR((double)count, 8000.0, 400.0);
	double energy = 0;
	for (size_t i = 0; i < count; i++) {
		float sample;
		memcpy(&sample, bytes.data() + i * sizeof(float), sizeof(float));
		energy += (double)sample * sample;
	}
	// The tone starts at a tenth of full scale (an RMS of 0.07); silence
	// would be 0.
	EXPECT_GT(count > 0 ? sqrt(energy / (double)count) : 0.0, 0.02);
}

TEST_F(ListenTest, TheSongsNameComesFromThePlayingMediaPlayer)
{
	BusMediaPlayer player;
	ChildProcess listen;
	ASSERT_NO_FATAL_FAILURE(StartLiveWithAPlayer(&player, &listen));
	player.SetTrack("Artist B", "Second", true);
	ASSERT_TRUE(WaitFor([&] { return Logged("songinfo Artist B - Second"); }));
	// Paused: no name.
	player.SetTrack("Artist B", "Second", false);
	ASSERT_TRUE(WaitFor([&] { return LoggedAfter("songinfo Artist B - Second", "songinfo "); }));
	EXPECT_TRUE(listen.Running());
	listen.Signal(SIGTERM);
	int status;
	EXPECT_TRUE(listen.Wait(&status));
}

// --player keeps to the player asked for when another begins to play, which
// would otherwise be the one shown; a latency offset is taken alongside.
TEST_F(ListenTest, PlayerKeepsToThePlayerAskedFor)
{
	BusMediaPlayer alpha, beta;
	std::string error;
	ASSERT_TRUE(alpha.Start(fBus.Address(), "alpha", "A", "Alpha song", true, &error)) << error;
	ASSERT_TRUE(beta.Start(fBus.Address(), "beta", "B", "Beta song", false, &error)) << error;
	ChildProcess listen;
	StartLive(&listen, std::string(), {"--player", "alpha", "--latency-offset", "-120.5"});
	ASSERT_TRUE(WaitFor([&] { return Logged("songinfo A - Alpha song"); }))
		<< ReadText(fFolder / "err");
	// Beta begins last; alpha's next track is asked for with beta's state.
	beta.SetTrack("B", "Beta song", true);
	alpha.SetTrack("A", "Alpha again", true);
	ASSERT_TRUE(WaitFor([&] { return Logged("songinfo A - Alpha again"); }));
	EXPECT_FALSE(Logged("songinfo B - Beta song"));
	EXPECT_GT(Renders(), 0);
	EXPECT_TRUE(listen.Running());
	listen.Signal(SIGTERM);
	int status;
	EXPECT_TRUE(listen.Wait(&status));
	EXPECT_EQ(ReadText(fFolder / "err"), "");
}

TEST_F(ListenTest, QuietWhenSilentAndAwakeWhenSoundComes)
{
	ChildProcess listen;
	StartLive(&listen);
	ASSERT_TRUE(WaitFor([&] { return Renders() > 0; })) << ReadText(fFolder / "err");
	// Nothing plays: the frames stop once the peaks are at rest, within a
	// generous number of the server's seconds.
	bool resting = false;
	for (int32 second = 0; second < 60 && !resting; second++) {
		int32 before = Renders();
		ServerSecond();
		resting = Renders() == before;
	}
	ASSERT_TRUE(resting) << "the frames never stopped";

	// At rest, over two of the server's seconds: no frame, and next to no
	// time on a CPU.
	int32 renders = Renders();
	long long idleStart = listen.CpuNanoseconds();
	ServerSecond();
	ServerSecond();
	long long idle = listen.CpuNanoseconds() - idleStart;
	EXPECT_EQ(Renders(), renders);

	// Sound wakes it; the same two seconds rendering take far more.
	std::unique_ptr<ChildProcess> tone = PlayTone(1000);
	ASSERT_TRUE(WaitFor([&] { return Renders() > renders; }));
	long long busyStart = listen.CpuNanoseconds();
	ServerSecond();
	ServerSecond();
	long long busy = listen.CpuNanoseconds() - busyStart;
	EXPECT_GT(Renders(), renders + 30);
	EXPECT_LT(idle * 10, busy) << "idle " << idle << " ns, rendering " << busy << " ns";
	EXPECT_TRUE(listen.Running());
	listen.Signal(SIGTERM);
	int status;
	EXPECT_TRUE(listen.Wait(&status));
}

TEST_F(ListenTest, TheKeysAndTheCloseEndTheRunAsInPlay)
{
	const char* kScripts[] = {
		"init:window;3:key:q", "init:window;3:key:esc", "init:window;3:close"};
	for (const char* script : kScripts) {
		SCOPED_TRACE(script);
		unlink((fFolder / "addon.log").c_str());
		std::map<std::string, std::string> environment = fEnvironment;
		environment["ZEDIZAZI_TEST_ADDON_SCRIPT"] = script;
		RunResult result =
			RunPlayer({"listen", "--display", "headless", "--addon", TEST_ADDON_PATH}, environment);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_GE(Renders(), 3);
		EXPECT_TRUE(Logged("cleanup"));
	}
}

TEST_F(ListenTest, SpaceFreezesThePicture)
{
	std::unique_ptr<ChildProcess> tone = PlayTone(1000);
	ChildProcess listen;
	StartLive(&listen, "init:window;3:key:space");
	ASSERT_TRUE(WaitFor([&] { return Renders() >= 3; })) << ReadText(fFolder / "err");
	ServerSecond();
	int32 frozen = Renders();
	ServerSecond();
	// While a tone plays, the frames would go on at 60 a second.
	EXPECT_EQ(Renders(), frozen);
	EXPECT_LT(frozen, 3 + 30);
	EXPECT_TRUE(listen.Running());
	listen.Signal(SIGTERM);
	int status;
	EXPECT_TRUE(listen.Wait(&status));
}

TEST_F(ListenTest, FollowsTheDefaultOutput)
{
	std::unique_ptr<ChildProcess> tone = PlayTone(1000);
	ChildProcess listen;
	StartLive(&listen);
	auto renderedAt = [&](int32 rate) {
		for (const std::string& line : Log()) {
			long long time;
			int sampleRate;
			if (sscanf(line.c_str(), "render %lld %d", &time, &sampleRate) == 2
				&& sampleRate == rate)
				return true;
		}
		return false;
	};
	ASSERT_TRUE(WaitFor([&] { return renderedAt(kRate); })) << ReadText(fFolder / "err");
	RunResult load =
		fServer.Run({"pactl", "load-module", "module-null-sink", "sink_name=other", "rate=22050"});
	ASSERT_EQ(load.exitCode, 0) << load.err;
	ASSERT_EQ(fServer.Run({"pactl", "set-default-sink", "other"}).exitCode, 0);
	EXPECT_TRUE(WaitFor([&] { return renderedAt(22050); })) << ReadText(fFolder / "err");
	EXPECT_TRUE(listen.Running());
	listen.Signal(SIGTERM);
	int status;
	EXPECT_TRUE(listen.Wait(&status));
}

TEST_F(ListenTest, AServerThatGoesAwayEndsTheRunWithOneLine)
{
	ChildProcess listen;
	StartLive(&listen);
	ASSERT_TRUE(WaitFor([&] { return Renders() > 0; })) << ReadText(fFolder / "err");
	fServer.Kill();
	int status = 0;
	ASSERT_TRUE(listen.Wait(&status));
	EXPECT_EQ(status, 1);
	std::string err = ReadText(fFolder / "err");
	EXPECT_EQ(OneLine(err).rfind("zedizazi: the sound server went away", 0), 0u) << err;
}

// The session bus going away takes the song's name with it, in one line;
// the spectrum goes on.
TEST_F(ListenTest, ALostSessionBusClearsTheNameAndTheSpectrumGoesOn)
{
	std::unique_ptr<ChildProcess> tone = PlayTone(1000);
	BusMediaPlayer player;
	ChildProcess listen;
	ASSERT_NO_FATAL_FAILURE(StartLiveWithAPlayer(&player, &listen));
	fBus.Stop();
	ASSERT_TRUE(WaitFor([&] { return LoggedAfter("songinfo Artist A - First", "songinfo "); }))
		<< ReadText(fFolder / "err");
	EXPECT_TRUE(WaitFor([&] { return !ReadText(fFolder / "err").empty(); }));
	EXPECT_EQ(OneLine(ReadText(fFolder / "err")),
		"zedizazi: lost the session bus for the song's name; the spectrum shows without it\n");
	int32 renders = Renders();
	EXPECT_TRUE(WaitFor([&] { return Renders() > renders + 10; }));
	EXPECT_TRUE(listen.Running());
	listen.Signal(SIGTERM);
	int status;
	EXPECT_TRUE(listen.Wait(&status));
}

TEST_F(ListenTest, WhatCannotBeListenedToIsOneLine)
{
	TempFolder nowhere;
	const struct {
		std::vector<std::string> arguments;
		std::string server;
		int status;
		std::string starts;
	} kCases[] = {
		{{}, "unix:" + nowhere / "nothing", 1, "zedizazi: cannot reach the sound server"},
		{{"--list-sources"}, "unix:" + nowhere / "nothing", 1,
			"zedizazi: cannot reach the sound server"},
		{{"--source", "nosuch"}, "", 1, "zedizazi: the sound server has no source nosuch"},
		{{"-o", fFolder / "x.png", "--duration", "1", "--source", "nosuch"}, "", 1,
			"zedizazi: the sound server has no source nosuch"},
		{{"-o", fFolder / "x.unknown", "--duration", "1"}, "", 2, "zedizazi: "},
		// The command line is read before the server is reached. Live, the
		// window takes play's scales; a recording takes render's.
		{{"--scale", "12"}, "unix:" + nowhere / "nothing", 2,
			"zedizazi: --scale: 12 is out of range (1 to 8)\n"},
		{{"-o", fFolder / "x.png", "--duration", "1", "--scale", "17"}, "", 2,
			"zedizazi: --scale: 17 is out of range (1 to 16)\n"},
		{{"--latency-offset", "nan"}, "unix:" + nowhere / "nothing", 2,
			"zedizazi: --latency-offset: 'nan' is not a number\n"},
		{{"--latency-offset", "-20000"}, "unix:" + nowhere / "nothing", 2,
			"zedizazi: --latency-offset: -20000 is out of range (-10000 to 10000)\n"},
		{{"--latency-offset", "1e999"}, "unix:" + nowhere / "nothing", 2,
			"zedizazi: --latency-offset: '1e999' is out of range (-10000 to 10000)\n"},
	};
	for (const auto& item : kCases) {
		SCOPED_TRACE(item.starts);
		std::map<std::string, std::string> environment = fEnvironment;
		if (!item.server.empty())
			environment["PULSE_SERVER"] = item.server;
		std::vector<std::string> argv = {"listen", "--display", "headless"};
		argv.insert(argv.end(), item.arguments.begin(), item.arguments.end());
		RunResult result = RunPlayer(argv, environment);
		EXPECT_EQ(result.exitCode, item.status);
		EXPECT_EQ(OneLine(result.err).rfind(item.starts, 0), 0u) << result.err;
		EXPECT_FALSE(Exists(fFolder / "x.png"));
	}
}

// A recording is headless and sized as render's pictures: it takes
// render's scales, past what a display takes.
TEST_F(ListenTest, ARecordingTakesRendersScales)
{
	Picture pictures[2];
	const char* kScales[] = {"1", "9"};
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(kScales[i]);
		std::string path = fFolder / (std::string("scale-") + kScales[i] + ".png");
		RunResult heard = Listen({"-o", path, "--duration", "0.2", "--scale", kScales[i]});
		ASSERT_EQ(heard.exitCode, 0) << heard.err;
		ASSERT_TRUE(ReadPng(path, &pictures[i]));
	}
	EXPECT_EQ(pictures[1].width, pictures[0].width * 9);
	EXPECT_EQ(pictures[1].height, pictures[0].height * 9);
}

TEST_F(ListenTest, ListsTheSourcesWithTheirDescriptions)
{
	RunResult result = Listen({"--list-sources"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::string monitor = std::string(SoundServer::kSinkName) + ".monitor\t";
	EXPECT_EQ(result.out.rfind(monitor, 0), 0u) << result.out;
	EXPECT_GT(result.out.size(), monitor.size() + 1) << "no description";
}
