#include <benchmark/benchmark.h>

#include <Bitmap.h>
#include <View.h>
#include <Window.h>

// Draws a 250 x 100 bitmap into a window's content, over and over. Never
// shown: the window stays locked by this thread, and the view draws into its
// content all the same.
static void DrawIntoWindow(benchmark::State& state, BBitmap& bitmap)
{
	BWindow* window = new BWindow(BRect(100, 100, 349, 199), "bench", B_TITLED_WINDOW, 0);
	BView* view = new BView(window->Bounds(), "view", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(view);
	for (auto _ : state)
		view->DrawBitmap(&bitmap);
	state.SetItemsProcessed(state.iterations() * 250 * 100);
	window->Quit();
}

// A 250 x 100 CMAP8 bitmap drawn into a window's 32-bit content by a view,
// as the add-on's display view does every frame.
static void BM_DrawBitmapToWindow(benchmark::State& state)
{
	BBitmap bitmap(BRect(0, 0, 249, 99), B_CMAP8);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	for (int32 i = 0; i < bitmap.BitsLength(); i++)
		bits[i] = (uint8)(i * 7);
	DrawIntoWindow(state, bitmap);
}
BENCHMARK(BM_DrawBitmapToWindow);

// The same with a picture like the add-on's: a dark background, bars 11
// pixels wide one pixel apart rising to varied heights, a lighter cap on
// each, so that rows hold runs of one index as the real frames do.
static void BM_DrawBarsBitmapToWindow(benchmark::State& state)
{
	BBitmap bitmap(BRect(0, 0, 249, 99), B_CMAP8);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	const int32 bytesPerRow = bitmap.BytesPerRow();
	for (int32 y = 0; y < 100; y++) {
		for (int32 x = 0; x < 250; x++) {
			int32 bar = x / 12;
			int32 top = 100 - (bar * 37 + 11) % 80;
			uint8 index = 0;
			if (x % 12 != 11 && y >= top)
				index = y == top ? 42 : 17;
			bits[y * bytesPerRow + x] = index;
		}
	}
	DrawIntoWindow(state, bitmap);
}
BENCHMARK(BM_DrawBarsBitmapToWindow);
