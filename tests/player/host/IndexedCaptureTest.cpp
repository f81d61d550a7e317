#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <KitHost.h>

#include "AudioFrameBuilder.h"
#include "ControlQueue.h"
#include "DemoTune.h"
#include "Files.h"
#include "FrameInput.h"
#include "FrameTimeline.h"
#include "GifSink.h"
#include "PluginSession.h"
#include "TempFolder.h"
#include "TestAddon.h"
#include "WindowCapture.h"

/* A window whose content is one 8-bit bitmap is captured as its indices and
   goes to the sink as such; the GIF it makes is byte for byte the one its
   32-bit pixels make. Any other window is captured as pixels. */

namespace {

class IndexedCaptureTest : public testing::Test {
protected:
	void SetUp() override { ASSERT_EQ(kit::SetDisplay("headless"), B_OK); }

	TempFolder fFolder;
	ControlQueue fQueue;
};

}

TEST_F(IndexedCaptureTest, TheDemoTunesGifFromIndicesIsTheGifFromPixels)
{
	DemoTune tune;
	ASSERT_EQ(tune.ErrorMessage(), "");
	AudioFrameBuilder builder(tune.SampleRate(), tune.ChannelCount());
	ASSERT_EQ(builder.InitCheck(), B_OK);
	const FrameTimeline timeline(60);
	AudioFrameInput input(&tune, &builder, timeline);

	PluginSession session(&fQueue);
	session.UseMediaClock();
	ASSERT_EQ(session.Load(ZEV_AVEDEDER_PATH), B_OK) << session.ErrorMessage();
	SongInfoStruct song = SongInfoStruct();
	song.duration = timeline.TimeOfFrame(input.FrameCount());
	session.SetSong(song);
	WindowCapture capture;
	ASSERT_EQ(capture.Attach(session.Window(), false), B_OK) << capture.ErrorMessage();

	GifSink fromIndices(fFolder / "indices.gif");
	GifSink fromPixels(fFolder / "pixels.gif");
	SinkInfo info;
	info.width = capture.Width();
	info.height = capture.Height();
	info.framesPerSecond = 60;
	ASSERT_EQ(fromIndices.Begin(info), B_OK);
	ASSERT_EQ(fromPixels.Begin(info), B_OK);

	int64 frames = 0;
	int64 indexed = 0;
	for (int64 frame = 0;; frame++) {
		const bigtime_t time = timeline.TimeOfFrame(frame);
		const VisAudioInfoStruct* frameInfo = NULL;
		ASSERT_EQ(input.Next(frame, time, &frameInfo), B_OK) << input.ErrorMessage();
		if (frameInfo == NULL)
			break;
		session.Render(frameInfo, time);
		WindowCapture::Frame taken;
		ASSERT_EQ(capture.CaptureFrame(&taken), B_OK) << capture.ErrorMessage();
		if (taken.indices != NULL) {
			indexed++;
			ASSERT_EQ(
				fromIndices.WriteIndexedFrame(taken.indices, taken.indexBytesPerRow, taken.colors),
				B_OK);
		} else
			ASSERT_EQ(fromIndices.WriteFrame(taken.bits, taken.bytesPerRow), B_OK);

		// The same frame again, as pixels: no update is pending, so the
		// window hands over what it holds.
		const uint8* bits = NULL;
		int32 bytesPerRow = 0;
		ASSERT_EQ(capture.Capture(&bits, &bytesPerRow), B_OK) << capture.ErrorMessage();
		ASSERT_EQ(fromPixels.WriteFrame(bits, bytesPerRow), B_OK);
		frames++;
	}
	ASSERT_EQ(fromIndices.Finish(), B_OK) << fromIndices.ErrorMessage();
	ASSERT_EQ(fromPixels.Finish(), B_OK) << fromPixels.ErrorMessage();
	session.Unload();

	// The add-on's window shows one 8-bit bitmap drawn whole in every frame.
	EXPECT_GT(frames, 1000);
	EXPECT_EQ(indexed, frames);
	const std::vector<uint8> a = ReadFile(fFolder / "indices.gif");
	const std::vector<uint8> b = ReadFile(fFolder / "pixels.gif");
	ASSERT_FALSE(b.empty());
	EXPECT_TRUE(a == b) << a.size() << " bytes against " << b.size();
}

TEST_F(IndexedCaptureTest, AWindowThatIsNotOneBitmapIsCapturedAsPixels)
{
	// The test add-on's view fills its window with a colour a frame.
	setenv("ZEDIZAZI_TEST_ADDON_SCRIPT", "init:window", 1);
	PluginSession session(&fQueue);
	ASSERT_EQ(session.Load(TEST_ADDON_PATH), B_OK) << session.ErrorMessage();
	unsetenv("ZEDIZAZI_TEST_ADDON_SCRIPT");
	WindowCapture capture;
	ASSERT_EQ(capture.Attach(session.Window(), false), B_OK) << capture.ErrorMessage();
	uint8 rows[VIS_SPECTRUM_BINS] = {};
	VisAudioInfoStruct info = AudioFrameBuilder::FromRows(0, 44100, 1, rows);
	for (int32 n = 1; n <= 3; n++) {
		SCOPED_TRACE(n);
		session.Render(&info, n * 1000);
		WindowCapture::Frame taken;
		ASSERT_EQ(capture.CaptureFrame(&taken), B_OK) << capture.ErrorMessage();
		EXPECT_EQ(taken.indices, nullptr);
		EXPECT_EQ(taken.colors, nullptr);
		ASSERT_NE(taken.bits, nullptr);
		const rgb_color want = TestAddonColor(n);
		const uint8* pixel = taken.bits + (kTestAddonWindowHeight / 2) * taken.bytesPerRow
			+ (kTestAddonWindowWidth / 2) * 4;
		EXPECT_EQ(pixel[2], want.red);
		EXPECT_EQ(pixel[1], want.green);
		EXPECT_EQ(pixel[0], want.blue);
	}
	session.Unload();
}
