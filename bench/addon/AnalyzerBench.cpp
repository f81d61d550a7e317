#include <benchmark/benchmark.h>

#include <string.h>

#include <Bitmap.h>
#include <View.h>
#include <Window.h>
#include <KitHost.h>

#include "AnalyzerPlugin.h"
#include "AnalyzerView.h"

namespace {

// Two rows of a lively spectrum, as a stereo frame brings them.
struct StereoFrame {
	uint8 rows[2 * VIS_SPECTRUM_BINS];
	VisAudioInfoStruct info = {};

	StereoFrame()
	{
		for (int32 i = 0; i < 2 * VIS_SPECTRUM_BINS; i++)
			rows[i] = (uint8)((i * 97) % 256);
		info.rowCount = 2;
		info.binCount = VIS_SPECTRUM_BINS;
		info.spectrumRows = rows;
	}
};

/* An analyzer view in a 250 x 100 bitmap, with a song name and bars of the
   given heights, as the add-on's window makes it. */
AnalyzerView* AddAnalyzerView(BBitmap* bitmap, uint32 (*height)(int32 bar))
{
	AnalyzerView* view =
		new AnalyzerView(bitmap->Bounds(), "Zedizazi Bitmap", B_FOLLOW_NONE, B_WILL_DRAW);
	bitmap->AddChild(view);
	SongInfoStruct song = {};
	strcpy(song.songText, "Diduvuda Vezizuda - a song");
	view->SetSongInfo(&song);
	for (int32 i = 0; i < 20; i++)
		view->DataPointer()[i] = height(i);
	return view;
}

}

static void BM_Reduce(benchmark::State& state)
{
	StereoFrame frame;
	uint32 values[20];
	for (auto _ : state) {
		AnalyzerPlugin::Reduce(frame.rows, 2, 20, values);
		benchmark::DoNotOptimize(values);
		frame.rows[0]++;
	}
}
BENCHMARK(BM_Reduce);

static void BM_DrawFrame(benchmark::State& state)
{
	BBitmap bitmap(BRect(0, 0, 249, 99), B_CMAP8, true);
	AnalyzerView* view = AddAnalyzerView(&bitmap, [](int32 bar) { return (uint32)(bar * 13); });
	int32 frame = 0;
	for (auto _ : state) {
		view->DataPointer()[frame % 20] = (uint32)(frame % 256);
		bitmap.Lock();
		view->Draw(bitmap.Bounds());
		bitmap.Unlock();
		frame++;
	}
}
BENCHMARK(BM_DrawFrame);

static void BM_Render(benchmark::State& state)
{
	PluginConstructorStruct constructor = {};
	AnalyzerPlugin* plugin = new AnalyzerPlugin(&constructor);
	if (!plugin->Init()) {
		state.SkipWithError("Init failed");
		return;
	}
	SongInfoStruct song = {};
	strcpy(song.songText, "Diduvuda Vezizuda - a song");
	plugin->SongInfo(&song);
	StereoFrame frame;
	for (auto _ : state) {
		plugin->Render(&frame.info);
		frame.rows[3]++;
	}
	plugin->Cleanup();
	delete plugin;
}
BENCHMARK(BM_Render);

// The add-on's frame copied into a window as its display view copies it:
// BM_DrawBitmapToWindow's work on what a frame really holds (runs of
// background, bar and grid colours, text) rather than a bitmap without any
// two neighbours alike.
static void BM_FrameToWindow(benchmark::State& state)
{
	BBitmap bitmap(BRect(0, 0, 249, 99), B_CMAP8, true);
	AnalyzerView* view =
		AddAnalyzerView(&bitmap, [](int32 bar) { return (uint32)((bar * 97) % 256); });
	bitmap.Lock();
	view->Draw(bitmap.Bounds());
	bitmap.Unlock();

	BWindow* window = new BWindow(BRect(100, 100, 349, 199), "bench", B_TITLED_WINDOW, 0);
	BView* display = new BView(window->Bounds(), "display", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(display);
	for (auto _ : state)
		display->DrawBitmap(&bitmap);
	state.SetItemsProcessed(state.iterations() * 250 * 100);
	window->Quit();
}
BENCHMARK(BM_FrameToWindow);
