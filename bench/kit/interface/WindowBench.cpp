#include <benchmark/benchmark.h>

#include <Bitmap.h>
#include <View.h>
#include <Window.h>

// A 250 x 100 CMAP8 bitmap drawn into a window's 32-bit content by a view,
// as the add-on's display view does every frame.
static void BM_DrawBitmapToWindow(benchmark::State& state)
{
	BBitmap bitmap(BRect(0, 0, 249, 99), B_CMAP8);
	uint8* bits = static_cast<uint8*>(bitmap.Bits());
	for (int32 i = 0; i < bitmap.BitsLength(); i++)
		bits[i] = (uint8)(i * 7);
	// Never shown: the window stays locked by this thread, and the view
	// draws into its content all the same.
	BWindow* window = new BWindow(BRect(100, 100, 349, 199), "bench", B_TITLED_WINDOW, 0);
	BView* view = new BView(window->Bounds(), "view", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(view);
	for (auto _ : state)
		view->DrawBitmap(&bitmap);
	state.SetItemsProcessed(state.iterations() * 250 * 100);
	window->Quit();
}
BENCHMARK(BM_DrawBitmapToWindow);
