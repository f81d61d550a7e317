#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <KitHost.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

#include "AudioFrameBuilder.h"
#include "ControlQueue.h"
#include "Files.h"
#include "PluginSession.h"
#include "TempFolder.h"
#include "TestAddon.h"
#include "WindowCapture.h"

/* The render verb's capture: the session finds the window its add-on made,
   the window's own thread runs the add-on's Draw, and what is captured is
   that Render's frame, taken from the window rather than the screen. */

namespace {

// A window of the test's own, made before the add-on is loaded and shown
// after it, so that it comes first in the kit's list of windows and lies on
// top of the add-on's window on the screen: a capture that took the first
// window, or read the screen, would see it.
class Decoy {
public:
	Decoy()
	{
		fWindow = new BWindow(BRect(90, 90, 300, 300), "decoy", B_TITLED_WINDOW, 0);
		BView* view = new BView(fWindow->Bounds(), "decoy view", B_FOLLOW_ALL, B_WILL_DRAW);
		view->SetViewColor(255, 0, 255);
		fWindow->AddChild(view);
		fMessenger = BMessenger(fWindow);
	}

	~Decoy()
	{
		if (fMessenger.LockTarget())
			fWindow->Quit();
	}

	void Show() { fWindow->Show(); }

private:
	BWindow* fWindow;
	BMessenger fMessenger;
};

// What the test add-on's log says of its window's Draw calls: how many
// there were and the frame the last one drew. Each must have run on the
// window's own thread.
struct DrawLog {
	int32 draws = 0;
	int32 lastDrawn = -1;
};

DrawLog ReadDrawLog(const std::string& path)
{
	DrawLog log;
	for (const std::string& line : ReadLines(path)) {
		if (line.compare(0, 5, "draw ") != 0)
			continue;
		log.draws++;
		EXPECT_NE(line.find("on the window's thread"), std::string::npos) << line;
		log.lastDrawn = atoi(line.c_str() + 5);
	}
	return log;
}

class WindowCaptureTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(kit::SetDisplay("headless"), B_OK);
		setenv("ZEDIZAZI_TEST_ADDON_LOG", (fFolder / "log").c_str(), 1);
		setenv("ZEDIZAZI_TEST_ADDON_SCRIPT", "init:window", 1);
	}

	void TearDown() override
	{
		unsetenv("ZEDIZAZI_TEST_ADDON_LOG");
		unsetenv("ZEDIZAZI_TEST_ADDON_SCRIPT");
		kit::SetHandOffSpin(0);
	}

	std::string TitleOf(const BMessenger& window)
	{
		if (!window.LockTarget())
			return "";
		BLooper* looper = NULL;
		window.Target(&looper);
		std::string title = static_cast<BWindow*>(looper)->Title();
		looper->Unlock();
		return title;
	}

	TempFolder fFolder;
	ControlQueue fQueue;
};

}

TEST_F(WindowCaptureTest, TakesEachRendersFrameFromTheSessionsWindowDrawnOnItsThread)
{
	// The meeting with the window's thread works the same with the hand-off
	// spin off (play's waits) and on (render's, with cores to spare).
	const struct {
		bigtime_t spin;
		int32 frames;
	} kCases[] = {{0, 20}, {200, 500}};
	for (const auto& c : kCases) {
		SCOPED_TRACE("spin " + std::to_string(c.spin));
		remove((fFolder / "log").c_str());
		kit::SetHandOffSpin(c.spin);
		std::unique_ptr<Decoy> decoy(new Decoy);
		PluginSession session(&fQueue);
		ASSERT_EQ(session.Load(TEST_ADDON_PATH), B_OK) << session.ErrorMessage();
		decoy->Show();
		ASSERT_EQ(session.Windows().size(), 1u);
		EXPECT_EQ(TitleOf(session.Window()), TEST_ADDON_WINDOW_TITLE);

		WindowCapture capture;
		ASSERT_EQ(capture.Attach(session.Window(), false), B_OK) << capture.ErrorMessage();
		EXPECT_EQ(capture.Width(), kTestAddonWindowWidth);
		EXPECT_EQ(capture.Height(), kTestAddonWindowHeight);

		uint8 rows[VIS_SPECTRUM_BINS] = {};
		VisAudioInfoStruct info = AudioFrameBuilder::FromRows(0, 44100, 1, rows);
		for (int32 n = 1; n <= c.frames; n++) {
			session.Render(&info, n * 1000);
			const uint8* bits = NULL;
			int32 bytesPerRow = 0;
			ASSERT_EQ(capture.Capture(&bits, &bytesPerRow), B_OK) << capture.ErrorMessage();
			rgb_color want = TestAddonColor(n);
			// Blue, green, red: the corners and the middle.
			for (int32 y : {0, kTestAddonWindowHeight / 2, kTestAddonWindowHeight - 1}) {
				for (int32 x : {0, kTestAddonWindowWidth / 2, kTestAddonWindowWidth - 1}) {
					const uint8* pixel = bits + y * bytesPerRow + x * 4;
					ASSERT_EQ(pixel[2], want.red) << "frame " << n << " at " << x << "," << y;
					ASSERT_EQ(pixel[1], want.green) << "frame " << n;
					ASSERT_EQ(pixel[0], want.blue) << "frame " << n;
				}
			}
		}
		// The decoy's thread started after the add-on loaded; it ends first,
		// so that the unloading does not wait for it as for the add-on's.
		decoy.reset();
		session.Unload();

		// Every Draw ran on the window's own thread, and each Render's did.
		DrawLog log = ReadDrawLog(fFolder / "log");
		EXPECT_GE(log.draws, c.frames);
		EXPECT_EQ(log.lastDrawn, c.frames);
	}
}

namespace {

// A copy of a window's whole content, straight from the kit.
std::vector<uint8> ContentOf(const BMessenger& window)
{
	std::vector<uint8> copy;
	auto take = [](const kit::WindowContent& content, void* cookie) {
		auto* pixels = static_cast<std::vector<uint8>*>(cookie);
		for (int32 y = 0; y < content.height; y++) {
			const uint8* row = content.bits + (size_t)content.bytesPerRow * y;
			pixels->insert(pixels->end(), row, row + (size_t)content.width * 4);
		}
	};
	EXPECT_EQ(kit::CaptureWindow(window, take, &copy), B_OK);
	return copy;
}

bool IsFilledWith(const std::vector<uint8>& pixels, rgb_color color)
{
	for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
		if (pixels[i] != color.blue || pixels[i + 1] != color.green || pixels[i + 2] != color.red)
			return false;
	}
	return !pixels.empty();
}

}

TEST_F(WindowCaptureTest, WithoutPixelsTheAddOnsDrawRunsButDrawsNothingUntilACapture)
{
	PluginSession session(&fQueue);
	ASSERT_EQ(session.Load(TEST_ADDON_PATH), B_OK) << session.ErrorMessage();
	const BMessenger window = session.Window();
	WindowCapture capture;
	ASSERT_EQ(capture.Attach(window, false, false), B_OK) << capture.ErrorMessage();
	const std::vector<uint8> before = ContentOf(window);

	uint8 rows[VIS_SPECTRUM_BINS] = {};
	VisAudioInfoStruct info = AudioFrameBuilder::FromRows(0, 44100, 1, rows);
	const int32 kSkipped = 30;
	for (int32 n = 1; n <= kSkipped; n++) {
		session.Render(&info, n * 1000);
		ASSERT_EQ(capture.Update(), B_OK) << capture.ErrorMessage();
	}
	// The add-on drew frame after frame, and none of it reached the window.
	ASSERT_FALSE(IsFilledWith(before, TestAddonColor(kSkipped)));
	EXPECT_EQ(ContentOf(window), before);

	// A capture has the window draw again, whole: the last Render's frame,
	// and every one after it.
	for (int32 n = kSkipped + 1; n <= kSkipped + 3; n++) {
		session.Render(&info, n * 1000);
		const uint8* bits = NULL;
		int32 bytesPerRow = 0;
		ASSERT_EQ(capture.Capture(&bits, &bytesPerRow), B_OK) << capture.ErrorMessage();
		std::vector<uint8> pixels(bits, bits + (size_t)bytesPerRow * capture.Height());
		EXPECT_TRUE(IsFilledWith(pixels, TestAddonColor(n))) << "frame " << n;
	}
	session.Unload();

	DrawLog log = ReadDrawLog(fFolder / "log");
	EXPECT_GE(log.draws, kSkipped + 3);
	EXPECT_EQ(log.lastDrawn, kSkipped + 3);
}

TEST_F(WindowCaptureTest, AWindowThatQuitEndsTheCaptureWithAnError)
{
	PluginSession session(&fQueue);
	ASSERT_EQ(session.Load(TEST_ADDON_PATH), B_OK) << session.ErrorMessage();
	BMessenger window = session.Window();
	WindowCapture capture;
	ASSERT_EQ(capture.Attach(window, true), B_OK);
	ASSERT_TRUE(window.LockTarget());
	BLooper* looper = NULL;
	window.Target(&looper);
	looper->Quit();

	const uint8* bits;
	int32 bytesPerRow;
	EXPECT_NE(capture.Capture(&bits, &bytesPerRow), B_OK);
	EXPECT_NE(capture.ErrorMessage().find("closed"), std::string::npos) << capture.ErrorMessage();
	EXPECT_NE(kit::CaptureWindow(window, NULL, NULL), B_OK);
}

TEST_F(WindowCaptureTest, AnAddOnWithoutAWindowHasNothingToCapture)
{
	unsetenv("ZEDIZAZI_TEST_ADDON_SCRIPT");
	Decoy decoy;
	decoy.Show();
	PluginSession session(&fQueue);
	ASSERT_EQ(session.Load(TEST_ADDON_PATH), B_OK) << session.ErrorMessage();
	EXPECT_TRUE(session.Windows().empty());
	EXPECT_FALSE(session.Window().IsValid());
	WindowCapture capture;
	EXPECT_EQ(capture.Attach(session.Window(), false), B_NAME_NOT_FOUND);
	EXPECT_NE(capture.ErrorMessage().find("no window"), std::string::npos);
}
