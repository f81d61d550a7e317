#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <random>
#include <thread>

#include <KitTesting.h>
#include <Window.h>

#include "TestHost.h"
#include "WaitFor.h"

// Render at full speed on one thread and SongInfo on another while the user
// closes the window at a random moment; then Cleanup and destruction. Run
// under the sanitizers, this is where a use of the destroyed window, a data
// race or a deadlock between the three locks would show.
TEST(StressTest, CloseWhileRenderAndSongInfoRun)
{
	TestHost host;
	ASSERT_TRUE(host.Loaded()) << host.LoadError();
	int32 semaphores = kit::CountSemaphores();
	std::mt19937 random(20261222);
	const int kRounds = 40;

	for (int round = 0; round < kRounds; round++) {
		VisualizationPlugin* plugin = host.NewPlugin();
		plugin->fHostHandler = host.Handler();
		ASSERT_TRUE(plugin->Init());
		BWindow* window = kit::WindowAt(0);
		ASSERT_NE(window, nullptr);

		std::atomic<bool> stop{false};
		std::atomic<int> renders{0};
		std::thread renderer([&] {
			uint8 rows[2 * VIS_SPECTRUM_BINS];
			VisAudioInfoStruct frame = {};
			frame.rowCount = 2;
			frame.spectrumRows = rows;
			for (int i = 0; !stop; i++) {
				memset(rows, (i * 37) & 0xff, sizeof(rows));
				EXPECT_TRUE(plugin->Render(&frame));
				renders++;
			}
		});
		std::thread songs([&] {
			SongInfoStruct song = {};
			for (int i = 0; !stop; i++) {
				snprintf(song.songText, sizeof(song.songText), "Song %d", i);
				plugin->SongInfo(&song);
			}
		});

		int closeAfter = std::uniform_int_distribution<int>(0, 30)(random);
		ASSERT_TRUE(WaitFor([&] { return renders >= closeAfter; }));
		bool close = round % 4 != 3;
		if (close) {
			kit::DeliverCloseRequest(window);
			ASSERT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
		}
		// Some more frames, against a closed window in most rounds.
		int more = renders + 5;
		ASSERT_TRUE(WaitFor([&] { return renders >= more; }));
		stop = true;
		renderer.join();
		songs.join();

		plugin->Cleanup();
		delete plugin;
		EXPECT_EQ(kit::CountWindows(), 0);
		EXPECT_EQ(kit::CountSemaphores(), semaphores);
	}
	kit::JoinEndedThreads();
}
