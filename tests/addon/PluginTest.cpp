/*
 * Drives the built add-on as a player would, through the entry point that TestHost loads and the
 * virtual methods of VisualizationPlugin. Tests create a plug-in, may give it a host handler
 * before Init, let Init open the window, and finish with Cleanup, destruction or both. Around each
 * test the fixture compares the counts of windows and semaphores, so a leak fails the test that
 * caused it. Key presses and close requests go to the window, and what the plug-in posts is read
 * from the host's handler.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <Bitmap.h>
#include <KitTesting.h>
#include <Messenger.h>
#include <Screen.h>
#include <Window.h>

#include "TestHost.h"
#include "WaitFor.h"

namespace {

// Edges are inclusive, so this is 250 x 100 pixels, matching the bounds (0, 0, 249, 99) checked
// below.
const BRect kWindowFrame(100, 100, 349, 199);

class PluginTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fHost.Loaded()) << fHost.LoadError();
		// The baseline is taken after fHost has been constructed, so semaphores its looper may
		// hold are already counted.
		fSemaphores = kit::CountSemaphores();
		ASSERT_EQ(kit::CountWindows(), 0);
	}

	// Runs before fHost is destroyed, so the add-on is still loaded while a closing window ends on
	// its own thread. Tests must have deleted their plug-in by now.
	void TearDown() override
	{
		EXPECT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
		EXPECT_EQ(kit::CountSemaphores(), fSemaphores);
	}

	// The add-on's window, once Init has made it.
	BWindow* Window() { return kit::CountWindows() == 1 ? kit::WindowAt(0) : NULL; }

	// Waits until every message posted to the host so far has been handled.
	void DrainHost()
	{
		size_t before = fHost.Handler()->Count();
		BMessage marker('mark');
		fHost.Looper()->PostMessage(&marker, fHost.Handler());
		ASSERT_TRUE(WaitFor([&] { return fHost.Handler()->Count() > before; }));
	}

	// The host's messages other than the markers DrainHost sent.
	std::vector<BMessage> Received()
	{
		std::vector<BMessage> received;
		for (const BMessage& message : fHost.Handler()->Messages()) {
			if (message.what != 'mark')
				received.push_back(message);
		}
		return received;
	}

	TestHost fHost;
	int32 fSemaphores = 0;
};

}

TEST_F(PluginTest, NewPluginFillsItsFieldsAndTouchesOnlyEntryCode)
{
	PluginConstructorStruct info;
	// The pattern reveals a stray write to any byte behind entryCode, padding included. The loop
	// below relies on entryCode being the first member.
	memset(&info, 0x5a, sizeof(info));
	info.entryCode = 77;
	VisualizationPlugin* plugin = fHost.NewPlugin(&info);
	ASSERT_NE(plugin, nullptr);
	EXPECT_EQ(info.entryCode, 1);
	const uint8* bytes = reinterpret_cast<const uint8*>(&info);
	for (size_t i = sizeof(info.entryCode); i < sizeof(info); i++)
		EXPECT_EQ(bytes[i], 0x5a) << i;

	EXPECT_STREQ(plugin->fName, "Diduvuda Vezizuda");
	ASSERT_NE(plugin->fAbout, nullptr);
	EXPECT_GT(strlen(plugin->fAbout), 0u);
	EXPECT_EQ(plugin->fHostHandler, nullptr);
	EXPECT_EQ(plugin->fHostFlag, 0);
	EXPECT_EQ(plugin->GetFlags(), 1u);
	for (bool argument : {false, true}) {
		EXPECT_FALSE(plugin->About(argument));
		EXPECT_FALSE(plugin->Prefs(argument));
	}
	VisGUIInfoStruct gui = {};
	EXPECT_FALSE(plugin->Draw(&gui));
	EXPECT_FALSE(plugin->Draw(NULL));

	// Destroyed without Init: nothing was made, nothing is left.
	EXPECT_EQ(kit::CountSemaphores(), fSemaphores);
	EXPECT_EQ(kit::CountWindows(), 0);
	delete plugin;
}

TEST_F(PluginTest, InitOpensTheWindowAndCleanupClosesItOnce)
{
	VisualizationPlugin* plugin = fHost.NewPlugin();
	ASSERT_TRUE(plugin->Init());
	EXPECT_EQ(kit::CountSemaphores(), fSemaphores + 1);
	BWindow* window = Window();
	ASSERT_NE(window, nullptr);
	// Taken while the window is alive: after Cleanup the raw pointer dangles, but the messenger
	// can still be asked whether its target exists.
	BMessenger messenger(window);
	// The window runs on its own thread, so its properties are read under its lock.
	ASSERT_TRUE(messenger.LockTarget());
	EXPECT_STREQ(window->Title(), "Diduvuda Vezizuda");
	EXPECT_EQ(window->Frame(), kWindowFrame);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 249, 99));
	EXPECT_EQ(window->Flags(), (uint32)(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
	EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
	EXPECT_EQ(window->Workspaces(), (uint32)B_CURRENT_WORKSPACE);
	EXPECT_FALSE(window->IsHidden());
	window->Unlock();

	// The buffer must hold rowCount rows of VIS_SPECTRUM_BINS bytes, as Render is given no other
	// length for it.
	uint8 rows[2 * VIS_SPECTRUM_BINS] = {};
	VisAudioInfoStruct frame = {};
	frame.rowCount = 2;
	frame.spectrumRows = rows;
	EXPECT_TRUE(plugin->Render(&frame));

	plugin->Cleanup();
	// Checked without WaitFor: Cleanup must not return before the window is gone, because a host
	// may unload the add-on next.
	EXPECT_EQ(kit::CountWindows(), 0);
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(kit::CountSemaphores(), fSemaphores);
	// A second Cleanup must find nothing left to release, so the semaphore count stays at the
	// baseline.
	plugin->Cleanup();
	EXPECT_EQ(kit::CountSemaphores(), fSemaphores);
	// Outside Running, Render and SongInfo touch nothing.
	EXPECT_TRUE(plugin->Render(&frame));
	SongInfoStruct song = {};
	plugin->SongInfo(&song);
	delete plugin;
	DrainHost();
	EXPECT_TRUE(Received().empty());
}

// Without a call to Cleanup the destructor has to close the window itself, and to finish doing so
// before delete returns.
TEST_F(PluginTest, DestroyingARunningPluginClosesItsWindow)
{
	VisualizationPlugin* plugin = fHost.NewPlugin();
	SongInfoStruct song = {};
	VisAudioInfoStruct frame = {};
	// Before Init nothing is there to touch.
	plugin->SongInfo(&song);
	EXPECT_TRUE(plugin->Render(&frame));
	ASSERT_TRUE(plugin->Init());
	EXPECT_EQ(kit::CountWindows(), 1);
	delete plugin;
	EXPECT_EQ(kit::CountWindows(), 0);
}

TEST_F(PluginTest, ClosingTheWindowPostsOneCloseNoticeAndLeavesThePluginSafe)
{
	VisualizationPlugin* plugin = fHost.NewPlugin();
	plugin->fHostHandler = fHost.Handler();
	ASSERT_TRUE(plugin->Init());
	BWindow* window = Window();
	ASSERT_NE(window, nullptr);

	ASSERT_EQ(kit::DeliverCloseRequest(window), B_OK);
	// A user's close runs on the window's thread, hence the wait. From here on `window` is
	// dangling and must not be used.
	ASSERT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
	DrainHost();
	std::vector<BMessage> received = Received();
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0].what, 904u);
	// The notice carries the plug-in's address, by which a host can tell which of its plug-ins was
	// closed.
	void* object = NULL;
	EXPECT_EQ(received[0].FindPointer("Object", &object), B_OK);
	EXPECT_EQ(object, plugin);

	// The window is gone; the plug-in keeps answering and cleans up once.
	uint8 rows[VIS_SPECTRUM_BINS] = {};
	VisAudioInfoStruct frame = {};
	frame.rowCount = 1;
	frame.spectrumRows = rows;
	EXPECT_TRUE(plugin->Render(&frame));
	SongInfoStruct song = {};
	plugin->SongInfo(&song);
	plugin->Cleanup();
	EXPECT_EQ(kit::CountSemaphores(), fSemaphores);
	delete plugin;
	DrainHost();
	// Still one: neither Cleanup nor destruction after the user's close may post a second notice.
	EXPECT_EQ(Received().size(), 1u);
}

// The notice reports a close by the user; when the host itself ends the plug-in, it must hear
// nothing.
TEST_F(PluginTest, CleanupPostsNoCloseNotice)
{
	VisualizationPlugin* plugin = fHost.NewPlugin();
	plugin->fHostHandler = fHost.Handler();
	ASSERT_TRUE(plugin->Init());
	plugin->Cleanup();
	delete plugin;
	DrainHost();
	EXPECT_TRUE(Received().empty());
}

TEST_F(PluginTest, KeyDownIsForwardedAsACopyAndKeyUpIsNot)
{
	VisualizationPlugin* plugin = fHost.NewPlugin();
	plugin->fHostHandler = fHost.Handler();
	ASSERT_TRUE(plugin->Init());
	BWindow* window = Window();
	ASSERT_NE(window, nullptr);

	// Shift makes the typed text "Q" while the raw character stays 'q', so mixing up the two
	// fields would show. The key-up sent between two key-downs must be missing from the result.
	ASSERT_EQ(kit::DeliverKey(window, B_KEY_DOWN, "Q", 0x27, B_SHIFT_KEY, 'q'), B_OK);
	ASSERT_EQ(kit::DeliverKey(window, B_KEY_UP, "Q", 0x27, B_SHIFT_KEY, 'q'), B_OK);
	ASSERT_EQ(kit::DeliverKey(window, B_KEY_DOWN, " ", 0x5e, 0, ' '), B_OK);
	ASSERT_TRUE(WaitFor([&] { return Received().size() == 2; }));
	DrainHost();
	std::vector<BMessage> received = Received();
	ASSERT_EQ(received.size(), 2u);

	const BMessage& key = received[0];
	EXPECT_EQ(key.what, (uint32)B_KEY_DOWN);
	const char* bytes = NULL;
	int32 code = 0, modifiers = 0, rawChar = 0;
	int8 byte = 0;
	int64 when = 0;
	ssize_t size = 0;
	const void* states = NULL;
	// FindString hands out a pointer into the message, so `received` has to stay unchanged while
	// `bytes` is in use.
	EXPECT_EQ(key.FindString("bytes", &bytes), B_OK);
	EXPECT_STREQ(bytes, "Q");
	EXPECT_EQ(key.FindInt32("key", &code), B_OK);
	EXPECT_EQ(code, 0x27);
	EXPECT_EQ(key.FindInt32("modifiers", &modifiers), B_OK);
	EXPECT_EQ(modifiers, B_SHIFT_KEY);
	EXPECT_EQ(key.FindInt32("raw_char", &rawChar), B_OK);
	EXPECT_EQ(rawChar, 'q');
	EXPECT_EQ(key.FindInt8("byte", &byte), B_OK);
	EXPECT_EQ(byte, 'Q');
	EXPECT_EQ(key.FindInt64("when", &when), B_OK);
	EXPECT_EQ(key.FindData("states", B_UINT8_TYPE, &states, &size), B_OK);
	EXPECT_EQ(size, 16);
	// Seven names are the ones read above: bytes, key, modifiers, raw_char, byte, when and states.
	// More or fewer would mean that the forwarded message is not a plain copy.
	EXPECT_EQ(key.CountNames(B_ANY_TYPE), 7);
	EXPECT_EQ(received[1].FindString("bytes", &bytes), B_OK);
	EXPECT_STREQ(bytes, " ");

	plugin->Cleanup();
	delete plugin;
}

// Covers both ways of having nowhere to post: no handler at all, and a handler that belongs to no
// looper. In both, a key press must pass quietly and a close request must still end the window.
TEST_F(PluginTest, WithoutAHandlerInALooperNothingIsPostedAndTheWindowStillCloses)
{
	HostHandler loose;
	// The casts give both elements the type BHandler*, without which the braced list has no common
	// type to deduce.
	for (BHandler* handler : {(BHandler*)NULL, (BHandler*)&loose}) {
		VisualizationPlugin* plugin = fHost.NewPlugin();
		plugin->fHostHandler = handler;
		ASSERT_TRUE(plugin->Init());
		BWindow* window = Window();
		ASSERT_NE(window, nullptr);
		kit::DeliverKey(window, B_KEY_DOWN, "a", 0x3c, 0, 'a');
		kit::DeliverCloseRequest(window);
		ASSERT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
		plugin->Cleanup();
		delete plugin;
	}
	DrainHost();
	EXPECT_TRUE(Received().empty());
	EXPECT_EQ(loose.Count(), 0u);
}

TEST_F(PluginTest, TheScreenShowsTheFramesThatRenderDrew)
{
	VisualizationPlugin* plugin = fHost.NewPlugin();
	ASSERT_TRUE(plugin->Init());
	BWindow* window = Window();
	ASSERT_NE(window, nullptr);

	uint8 rows[VIS_SPECTRUM_BINS];
	memset(rows, 255, sizeof(rows));
	VisAudioInfoStruct frame = {};
	frame.rowCount = 1;
	frame.spectrumRows = rows;
	ASSERT_TRUE(plugin->Render(&frame));
	BMessenger messenger(window);
	ASSERT_TRUE(messenger.LockTarget());
	// Carries out the pending redraw now, under the window's lock, so the screen shows the new
	// frame before it is captured.
	window->UpdateIfNeeded();
	window->Unlock();

	// Full bars: the middle of bar 0 (x 3..13, rows 17..96 or so) shows the
	// bar colour, through the palette.
	BScreen screen;
	// A copy, because GetBitmap takes a pointer to a rectangle it may change and kWindowFrame is
	// const.
	BRect area = kWindowFrame;
	BBitmap* shot = NULL;
	ASSERT_EQ(screen.GetBitmap(&shot, false, &area), B_OK);
	// The capture starts at the window's corner, so this is row 60, column 8, at four bytes a
	// pixel in the order blue, green, red. Bar 0's interior spans x 4 to 12.25 and y 18 to 95 at
	// full height, which puts the point well inside.
	const uint8* pixel = static_cast<const uint8*>(shot->Bits()) + 60 * shot->BytesPerRow() + 8 * 4;
	// The frame is drawn in palette indices, so the expected colour is the palette entry chosen
	// for (96, 128, 255), which need not equal those numbers.
	rgb_color bar = system_colors()->color_list[screen.IndexForColor(96, 128, 255)];
	EXPECT_EQ(pixel[0], bar.blue);
	EXPECT_EQ(pixel[1], bar.green);
	EXPECT_EQ(pixel[2], bar.red);
	// GetBitmap allocates the bitmap and leaves it to the caller to delete.
	delete shot;
	plugin->Cleanup();
	delete plugin;
}
