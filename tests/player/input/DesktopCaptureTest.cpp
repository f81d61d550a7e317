/*
 * Runs a real capture against a private sound server that each test starts for itself, and checks
 * what its owner can see: source, format, position, quiet, wakes and errors. A test starts the
 * server, sets a waker if it counts wakes, then calls Connect and Start in that order. From there
 * the capture advances by itself, so the tests poll with WaitFor instead of expecting a state at
 * once. Sinks, sources and suspension are changed from outside with pactl, as a user's desktop
 * would change them.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <vector>

#include <DesktopCapture.h>

#include "Scoped.h"
#include "SoundServer.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "Wav.h"

namespace {

// In microseconds, so two seconds: 88200 frames at 44100 Hz, far more than the 2048-frame windows
// the tests copy out.
const bigtime_t kHistory = 2000000;

// A server of the test's own, this process pointed at it.
struct Server {
	SoundServer server;
	// A constructor cannot use a fatal ASSERT, so the result is kept here and each test asserts it
	// before it connects. Without that a test would go on against whatever server the process
	// pointed at before.
	bool started = false;

	explicit Server(int rate = 44100, int channels = 2)
	{
		std::string error;
		started = server.Start(&error, rate, channels);
		EXPECT_TRUE(started) << error;
		if (started)
			server.UseInThisProcess();
	}
};

// True if a sample of any channel passes 0.01 of full scale, about -40 dBFS. The threshold lets
// faint noise count as silence, while a playing tone passes it within one window.
bool HasSound(const std::vector<float>& samples)
{
	for (float sample : samples) {
		if (fabsf(sample) > 0.01f)
			return true;
	}
	return false;
}

}

TEST(DesktopCaptureTest, RecordsTheDefaultOutputsMonitorInItsOwnFormat)
{
	// The cases differ in both rate and channel count, so a capture that assumed a fixed format
	// would fail at least one of them.
	const struct {
		int rate;
		int channels;
	} kCases[] = {{44100, 2}, {48000, 1}, {22050, 6}};
	for (const auto& format : kCases) {
		SCOPED_TRACE(std::to_string(format.rate) + " Hz, " + std::to_string(format.channels));
		// Declared before the capture, so that the capture is destroyed first, while its server
		// still runs.
		Server server(format.rate, format.channels);
		ASSERT_TRUE(server.started);
		DesktopCapture capture;
		ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
		// An empty name asks for the monitor of the default output.
		ASSERT_EQ(capture.Start("", kHistory), B_OK) << capture.ErrorMessage();
		EXPECT_EQ(capture.SourceName(), std::string(SoundServer::kSinkName) + ".monitor");
		EXPECT_EQ(capture.SampleRate(), format.rate);
		EXPECT_EQ(capture.ChannelCount(), format.channels);
		// The stream runs: a tenth of a second of frames arrives.
		EXPECT_TRUE(WaitFor([&] { return capture.Captured() >= format.rate / 10; }));
		EXPECT_LE(capture.HeardPosition(), capture.Captured());
	}
}

TEST(DesktopCaptureTest, ListsTheMonitorAmongTheSources)
{
	Server server;
	ASSERT_TRUE(server.started);
	DesktopCapture capture;
	ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
	std::vector<CaptureSource> sources;
	ASSERT_EQ(capture.ListSources(&sources), B_OK) << capture.ErrorMessage();
	bool found = false;
	for (const CaptureSource& source : sources) {
		if (source.name == std::string(SoundServer::kSinkName) + ".monitor") {
			found = true;
			EXPECT_TRUE(source.monitor);
			EXPECT_FALSE(source.description.empty());
		}
	}
	EXPECT_TRUE(found);
}

TEST(DesktopCaptureTest, QuietInSilenceAndNotWhileAToneplays)
{
	Server server;
	ASSERT_TRUE(server.started);
	TempFolder folder;
	WriteWav(folder / "tone.wav", 44100 * 30, 44100, 2, 1000);
	DesktopCapture capture;
	// Atomic, so the count can be read here whichever thread the waker runs on.
	std::atomic<int> wakes(0);
	capture.SetWaker([&] { wakes++; });
	ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
	ASSERT_EQ(capture.Start("", kHistory), B_OK) << capture.ErrorMessage();

	// Nothing plays: after a second of digital silence the capture is quiet.
	ASSERT_TRUE(WaitFor([&] { return capture.Quiet(); }));
	// A second at this server's 44100 Hz: quiet must come from silence that was really recorded,
	// not from having received nothing yet.
	EXPECT_GE(capture.Captured(), 44100);
	capture.SetIdle(true);
	capture.WakeOnSound(true);
	// Taken before the tone starts, so wakes from connecting or from the silence do not count as
	// the tone's.
	int before = wakes;

	std::unique_ptr<ChildProcess> tone = server.server.PlayInBackground(folder / "tone.wav");
	ASSERT_NE(tone, nullptr);
	// The tone ends the quiet, wakes the owner, and is in the window heard.
	ASSERT_TRUE(WaitFor([&] { return !capture.Quiet(); }));
	EXPECT_GT(wakes, before);
	capture.SetIdle(false);
	std::vector<float> window(2048 * 2);
	// The position heard can trail the one captured, so the tone may not be in the first window.
	// Each try reads the position anew and copies again.
	ASSERT_TRUE(WaitFor([&] {
		capture.CopyWindow(capture.HeardPosition(), 2048, window.data());
		return HasSound(window);
	}));

	// Dropping the handle ends the player long before the 30 seconds of the file are over, and the
	// capture has to find its way back to quiet.
	tone.reset();
	EXPECT_TRUE(WaitFor([&] { return capture.Quiet(); }));
}

// While the server has the source suspended no sound comes at all, so no
// silence can be counted: the server's word alone makes the capture quiet,
// and its resuming wakes the owner, though a tone plays all along.
TEST(DesktopCaptureTest, QuietWhileTheServerSuspendsTheSource)
{
	Server server;
	ASSERT_TRUE(server.started);
	TempFolder folder;
	// A minute long, so the same tone still plays after the resume.
	WriteWav(folder / "tone.wav", 44100 * 60, 44100, 2, 1000);
	std::unique_ptr<ChildProcess> tone = server.server.PlayInBackground(folder / "tone.wav");
	ASSERT_NE(tone, nullptr);
	DesktopCapture capture;
	std::atomic<int> wakes(0);
	capture.SetWaker([&] { wakes++; });
	ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
	ASSERT_EQ(capture.Start("", kHistory), B_OK) << capture.ErrorMessage();
	std::vector<float> window(2048 * 2);
	// The tone must have arrived before the source is suspended. Otherwise the quiet seen later
	// could be that of the silence before it.
	ASSERT_TRUE(WaitFor([&] {
		capture.CopyWindow(capture.Captured(), 2048, window.data());
		return HasSound(window);
	}));
	EXPECT_FALSE(capture.Quiet());

	const std::string sink = SoundServer::kSinkName;
	RunResult suspend = server.server.Run({"pactl", "suspend-sink", sink, "1"});
	ASSERT_EQ(suspend.exitCode, 0) << suspend.err;
	ASSERT_TRUE(WaitFor([&] { return capture.Quiet(); }));
	// Kept to show at the end that recording went on, not just that the quiet flag was cleared.
	const int64 captured = capture.Captured();

	capture.SetIdle(true);
	capture.WakeOnSound(true);
	int before = wakes;
	RunResult resume = server.server.Run({"pactl", "suspend-sink", sink, "0"});
	ASSERT_EQ(resume.exitCode, 0) << resume.err;
	ASSERT_TRUE(WaitFor([&] { return !capture.Quiet(); }));
	EXPECT_TRUE(WaitFor([&] { return wakes > before; }));
	capture.SetIdle(false);
	EXPECT_TRUE(WaitFor([&] { return capture.Captured() > captured; }));
}

TEST(DesktopCaptureTest, WakesOnceTheFramesAskedForAreCaptured)
{
	Server server;
	ASSERT_TRUE(server.started);
	DesktopCapture capture;
	std::atomic<int> wakes(0);
	capture.SetWaker([&] { wakes++; });
	ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
	ASSERT_EQ(capture.Start("", kHistory), B_OK) << capture.ErrorMessage();
	// A fifth of a second ahead, 8820 frames. A wake that came earlier for another reason would
	// fail the last check.
	int64 target = capture.Captured() + 44100 / 5;
	capture.WakeAt(target);
	ASSERT_TRUE(WaitFor([&] { return wakes > 0; }));
	EXPECT_GE(capture.Captured(), target);
}

TEST(DesktopCaptureTest, FollowsTheDefaultOutput)
{
	Server server;
	ASSERT_TRUE(server.started);
	DesktopCapture capture;
	std::atomic<int> wakes(0);
	capture.SetWaker([&] { wakes++; });
	ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
	ASSERT_EQ(capture.Start("", kHistory), B_OK) << capture.ErrorMessage();
	EXPECT_FALSE(capture.SourceChanged());

	// Half the rate and one channel instead of two, so the format after the restart cannot be a
	// leftover of the first source.
	RunResult load = server.server.Run({"pactl", "load-module", "module-null-sink",
		"sink_name=other", "rate=22050", "channels=1"});
	ASSERT_EQ(load.exitCode, 0) << load.err;
	RunResult change = server.server.Run({"pactl", "set-default-sink", "other"});
	ASSERT_EQ(change.exitCode, 0) << change.err;
	// The capture reports the change and its owner calls Restart to follow it. Rate and channel
	// count may differ afterwards, so whatever was sized by them must be set up again.
	ASSERT_TRUE(WaitFor([&] { return capture.SourceChanged(); }));
	EXPECT_GT(wakes, 0);
	ASSERT_EQ(capture.Restart(), B_OK) << capture.ErrorMessage();
	EXPECT_EQ(capture.SourceName(), "other.monitor");
	EXPECT_EQ(capture.SampleRate(), 22050);
	EXPECT_EQ(capture.ChannelCount(), 1);
	EXPECT_FALSE(capture.SourceChanged());
	EXPECT_TRUE(WaitFor([&] { return capture.Captured() > 0; }));
}

TEST(DesktopCaptureTest, AFailedServerOrSourceIsOneLine)
{
	// A server that goes away while it records.
	{
		Server server;
		ASSERT_TRUE(server.started);
		DesktopCapture capture;
		std::atomic<int> wakes(0);
		capture.SetWaker([&] { wakes++; });
		ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
		ASSERT_EQ(capture.Start("", kHistory), B_OK) << capture.ErrorMessage();
		server.server.Kill();
		ASSERT_TRUE(WaitFor([&] { return capture.Error() != B_OK; }));
		EXPECT_GT(wakes, 0);
		EXPECT_NE(capture.ErrorMessage().find("sound server went away"), std::string::npos)
			<< capture.ErrorMessage();
	}
	// A source asked for that goes away.
	{
		Server server;
		ASSERT_TRUE(server.started);
		RunResult load =
			server.server.Run({"pactl", "load-module", "module-null-sink", "sink_name=gone"});
		ASSERT_EQ(load.exitCode, 0) << load.err;
		DesktopCapture capture;
		ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
		// Asked for by name, so its loss is an error, unlike a change of the default output, which
		// can be followed.
		ASSERT_EQ(capture.Start("gone.monitor", kHistory), B_OK) << capture.ErrorMessage();
		// pactl prints the new module's index and a newline; "17\n" becomes "17", which
		// unload-module takes.
		std::string module = load.out.substr(0, load.out.find('\n'));
		ASSERT_EQ(server.server.Run({"pactl", "unload-module", module}).exitCode, 0);
		ASSERT_TRUE(WaitFor([&] { return capture.Error() != B_OK; }));
		EXPECT_EQ(capture.ErrorMessage(), "the source gone.monitor went away");
	}
	// A source the server does not have, and a server nobody runs.
	{
		Server server;
		ASSERT_TRUE(server.started);
		DesktopCapture capture;
		ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
		// A missing source fails in Start itself, whereas a loss during recording shows up later
		// through Error.
		EXPECT_EQ(capture.Start("nosuch", kHistory), B_NAME_NOT_FOUND);
		EXPECT_NE(capture.ErrorMessage().find("nosuch"), std::string::npos);
	}
	TempFolder folder;
	// The slash binds before the plus, so this is "unix:" followed by a path in the fresh folder,
	// where no server listens.
	ScopedEnvironment nowhere("PULSE_SERVER", ("unix:" + folder / "nothing").c_str());
	DesktopCapture capture;
	EXPECT_EQ(capture.Connect(), B_IO_ERROR);
	// Searching backwards from position 0 can only match at the start, so this checks the prefix.
	EXPECT_EQ(capture.ErrorMessage().rfind("cannot reach the sound server", 0), 0u)
		<< capture.ErrorMessage();
	EXPECT_EQ(capture.ErrorMessage().find('\n'), std::string::npos);
}

TEST(DesktopCaptureTest, TheFrameHeardFollowsTheLatencyOffset)
{
	Server server;
	ASSERT_TRUE(server.started);
	DesktopCapture capture;
	ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
	ASSERT_EQ(capture.Start("", kHistory), B_OK) << capture.ErrorMessage();
	// One and a half seconds, 66150 frames, is more than the largest offset below, 44100 frames,
	// so the position heard stays within what was recorded.
	ASSERT_TRUE(WaitFor([&] { return capture.Captured() >= 44100 * 3 / 2; }));

	// Without an offset the frame heard is the stream's latency behind
	// what was read (a monitor's sound is read before it is heard): well
	// within a frame of 60 fps.
	int64 behind = capture.Captured() - capture.HeardPosition();
	EXPECT_GE(behind, 0);
	// 735 frames.
	EXPECT_LT(behind, 44100 / 60);
	const bigtime_t kOffsets[] = {50000, 300000, 1000000};
	for (bigtime_t offset : kOffsets) {
		SCOPED_TRACE(std::to_string(offset / 1000) + " ms");
		capture.SetLatencyOffset(offset);
		int64 later = capture.Captured() - capture.HeardPosition();
		capture.SetLatencyOffset(0);
		int64 now = capture.Captured() - capture.HeardPosition();
		// The offset, give or take a fragment read in between.
		int64 expected = offset * 44100 / 1000000;
		// Both distances contain the stream's own latency, which cancels out in the difference and
		// leaves the offset: 2205 frames for 50 ms, 13230 for 300 ms. The tolerance is 441 frames,
		// 10 ms.
		EXPECT_NEAR((double)(later - now), (double)expected, 44100 * 0.01);
	}
}

TEST(DesktopCaptureTest, NeverTheMicrophoneUnlessAsked)
{
	Server server;
	ASSERT_TRUE(server.started);
	// A source that is no monitor, made the default, as a microphone is.
	RunResult load =
		server.server.Run({"pactl", "load-module", "module-null-source", "source_name=mic"});
	ASSERT_EQ(load.exitCode, 0) << load.err;
	ASSERT_EQ(server.server.Run({"pactl", "set-default-source", "mic"}).exitCode, 0);
	// With the microphone as the server's default source, an empty name must still give the
	// output's monitor; only its own name selects the microphone.
	const struct {
		const char* asked;
		std::string used;
	} kCases[] = {
		{"", std::string(SoundServer::kSinkName) + ".monitor"},
		{"mic", "mic"},
	};
	for (const auto& item : kCases) {
		SCOPED_TRACE(item.asked);
		DesktopCapture capture;
		ASSERT_EQ(capture.Connect(), B_OK) << capture.ErrorMessage();
		ASSERT_EQ(capture.Start(item.asked, kHistory), B_OK) << capture.ErrorMessage();
		EXPECT_EQ(capture.SourceName(), item.used);
	}
}
