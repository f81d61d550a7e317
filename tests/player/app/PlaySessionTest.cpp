#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <KitTesting.h>

#include "AppTestSupport.h"
#include "FakeClock.h"
#include "PlayCommand.h"
#include "WaitFor.h"

namespace {

const int32 kFps = 50;
const bigtime_t kFrameTime = 1000000 / kFps;

class Watcher : public PlayObserver {
public:
	void FrameRendered(bigtime_t mediaTime) override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fTimes.push_back(mediaTime);
	}

	void PauseChanged(bool paused) override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fPaused = paused;
	}

	void EventHandled(PlayerEvent) override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fEvents++;
	}

	size_t Frames()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fTimes.size();
	}

	bigtime_t LastTime()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fTimes.empty() ? -1 : fTimes.back();
	}

	bool Paused()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fPaused;
	}

	int32 Events()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fEvents;
	}

private:
	std::mutex fMutex;
	std::vector<bigtime_t> fTimes;
	bool fPaused = false;
	int32 fEvents = 0;
};

/* The play command on a thread of its own, on the headless display, with
   the real add-on, silent, and its time in the test's hands. */
class PlaySessionTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(kit::SetDisplay("headless"), B_OK);
		WriteWav(fFolder / "song.wav", 12 * 48000);
		PlayOptions options;
		options.paths = {fFolder / "song.wav"};
		options.addonPath = ZEV_AVEDEDER_PATH;
		options.framesPerSecond = kFps;
		options.noAudio = true;
		fCommand.reset(new PlayCommand(options, &fClock, &fWatcher));
		fThread = std::thread([this] { fStatus = fCommand->Run(); });
		ASSERT_TRUE(WaitFor([] { return kit::CountWindows() == 1; }));
	}

	void TearDown() override
	{
		if (fThread.joinable()) {
			Press("q", 'q');
			fThread.join();
		}
		EXPECT_EQ(kit::CountWindows(), 0);
	}

	// Lets the time run to each next frame, `count` times.
	void Step(int32 count)
	{
		for (int32 i = 0; i < count; i++) {
			// While the player waits, it renders nothing.
			ASSERT_TRUE(fClock.WaitForWaiter());
			size_t before = fWatcher.Frames();
			fClock.AdvanceTo(fClock.Deadline());
			ASSERT_TRUE(WaitFor([&] { return fWatcher.Frames() > before; }));
		}
	}

	// A key pressed in the add-on's window, once the player has acted on it.
	void Press(const char* bytes, int32 rawChar)
	{
		int32 before = fWatcher.Events();
		BWindow* window = kit::WindowAt(0);
		ASSERT_NE(window, nullptr);
		ASSERT_EQ(kit::DeliverKey(window, B_KEY_DOWN, bytes, 0, 0, rawChar), B_OK);
		ASSERT_TRUE(WaitFor([&] { return fWatcher.Events() > before; }));
	}

	void Finish(int expectedStatus)
	{
		fThread.join();
		EXPECT_EQ(fStatus, expectedStatus);
	}

	TempFolder fFolder;
	FakeClock fClock;
	Watcher fWatcher;
	std::unique_ptr<PlayCommand> fCommand;
	std::thread fThread;
	int fStatus = -1;
};

const char kLeft[] = {B_LEFT_ARROW, 0};
const char kRight[] = {B_RIGHT_ARROW, 0};

}

TEST_F(PlaySessionTest, FramesFollowTheClockExactly)
{
	Step(50);
	// Frame k of a song is rendered at k / fps seconds into it.
	EXPECT_EQ(fWatcher.Frames(), 51u);
	EXPECT_EQ(fWatcher.LastTime(), 50 * kFrameTime);
	// A frame missed by far is skipped, not caught up with.
	ASSERT_TRUE(fClock.WaitForWaiter());
	fClock.Advance(10 * kFrameTime + kFrameTime / 2);
	ASSERT_TRUE(WaitFor([&] { return fWatcher.Frames() == 52u; }));
	Step(1);
	EXPECT_EQ(fWatcher.Frames(), 53u);
	EXPECT_EQ(fWatcher.LastTime(), 61 * kFrameTime);
}

TEST_F(PlaySessionTest, PauseHoldsTheSongWhereItIs)
{
	Step(50);
	const bigtime_t before = fWatcher.LastTime();
	Press(" ", ' ');
	EXPECT_TRUE(fWatcher.Paused());
	size_t frames = fWatcher.Frames();
	// Three seconds pass; nothing is rendered and the song stands still.
	fClock.Advance(3000000);
	Press(" ", ' ');
	EXPECT_FALSE(fWatcher.Paused());
	ASSERT_TRUE(WaitFor([&] { return fWatcher.Frames() > frames; }));
	EXPECT_EQ(fWatcher.Frames(), frames + 1);
	EXPECT_EQ(fWatcher.LastTime(), before);
	Step(1);
	EXPECT_EQ(fWatcher.LastTime(), before + kFrameTime);
}

TEST_F(PlaySessionTest, ArrowsSeekFiveSecondsWithinTheSong)
{
	Step(50);
	Press(kRight, B_RIGHT_ARROW);
	Step(1);
	EXPECT_EQ(fWatcher.LastTime(), 6020000);
	Press(kLeft, B_LEFT_ARROW);
	Step(1);
	EXPECT_EQ(fWatcher.LastTime(), 1040000);
	// Back past the start: the start.
	Press(kLeft, B_LEFT_ARROW);
	Step(1);
	EXPECT_EQ(fWatcher.LastTime(), kFrameTime);
	// On past the end: the end, where the song and the playlist finish.
	for (int32 i = 0; i < 3; i++)
		Press(kRight, B_RIGHT_ARROW);
	Finish(0);
}

TEST_F(PlaySessionTest, ClosingTheWindowEndsThePlayback)
{
	Step(5);
	ASSERT_EQ(kit::DeliverCloseRequest(kit::WindowAt(0)), B_OK);
	Finish(0);
	EXPECT_EQ(kit::CountWindows(), 0);
}
