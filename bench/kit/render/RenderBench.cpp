#include <benchmark/benchmark.h>

#include <Bitmap.h>
#include <View.h>

// Both draw through the public API into the analyzer's usual target: a
// 250 x 100 B_CMAP8 bitmap with a view attached. Read them against
// BM_MemsetBitmap, which touches the same number of bytes once.

namespace {

struct Canvas {
	BBitmap bitmap{BRect(0, 0, 249, 99), B_CMAP8, true};
	BView* view = new BView(bitmap.Bounds(), "canvas", B_FOLLOW_NONE, B_WILL_DRAW);

	Canvas()
	{
		bitmap.AddChild(view);
		bitmap.Lock();
	}
	~Canvas() { bitmap.Unlock(); }
};

void BM_FillRectFull(benchmark::State& state)
{
	Canvas canvas;
	const BRect bounds = canvas.bitmap.Bounds();
	uint8 shade = 0;
	for (auto _ : state) {
		canvas.view->SetHighColor(shade, shade, shade);
		shade += 8;
		canvas.view->FillRect(bounds);
		benchmark::DoNotOptimize(canvas.bitmap.Bits());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * canvas.bitmap.BitsLength());
}
BENCHMARK(BM_FillRectFull);

void BM_DrawString(benchmark::State& state)
{
	Canvas canvas;
	canvas.view->SetFontSize(9);
	canvas.view->SetHighColor(255, 64, 64);
	const char* text = "Spectrum 440 Hz -6dB";
	// Renders the glyphs once, so that the loop measures cached drawing.
	canvas.view->DrawString(text, BPoint(4, 50));
	for (auto _ : state) {
		canvas.view->DrawString(text, BPoint(4, 50));
		benchmark::DoNotOptimize(canvas.bitmap.Bits());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_DrawString);

}
