#include <benchmark/benchmark.h>

#include <math.h>

#include <KitHost.h>

#include <VisualizationPlugin.h>

#include "AudioFrameBuilder.h"
#include "ControlQueue.h"
#include "PluginSession.h"
#include "WindowCapture.h"

namespace {

// A stereo window of a chord, analysed as every frame of the player is.
void BM_AnalyzeStereoFrame(benchmark::State& state)
{
	AudioFrameBuilder builder(48000, 2);
	float* window = builder.Window();
	for (int32 i = 0; i < builder.WindowSize(); i++) {
		window[i * 2] = (float)(0.3 * sin(i * 0.05) + 0.2 * sin(i * 0.31));
		window[i * 2 + 1] = (float)(0.3 * sin(i * 0.07));
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(builder.Analyze(0));
}
BENCHMARK(BM_AnalyzeStereoFrame);

// How a frame is taken from the add-on's window, after its Render.
enum TakeMode {
	// Its 32-bit pixels copied (PNG, APNG, video).
	kTakePixels,
	// Its 8-bit indices copied, the window being one bitmap (GIF).
	kTakeIndices,
	// Nothing taken, the update waited for through the window's counters
	// (-o null).
	kTakeNothing,
	// Nothing taken, the update waited for with a capture message, as
	// before the counters.
	kTakeNothingByMessage,
};

// One rendered frame of the add-on on the headless display, taken as the
// render verb takes it: Render, then the window's own thread runs the update
// and the content is taken from the window. First argument 1: the hand-off
// spin that render turns on when it has cores to spare; 0: blocking
// hand-offs. Second: the TakeMode.
void BM_RenderAndCaptureFrame(benchmark::State& state)
{
	kit::SetDisplay("headless");
	kit::SetHandOffSpin(state.range(0) != 0 ? 200 : 0);
	const TakeMode mode = (TakeMode)state.range(1);
	ControlQueue queue;
	PluginSession session(&queue);
	session.UseMediaClock();
	if (session.Load(ZEV_AVEDEDER_PATH) != B_OK) {
		state.SkipWithError(session.ErrorMessage().c_str());
		return;
	}
	WindowCapture capture;
	const bool pixels = mode == kTakePixels || mode == kTakeIndices;
	if (capture.Attach(session.Window(), false, pixels) != B_OK) {
		state.SkipWithError(capture.ErrorMessage().c_str());
		return;
	}
	uint8 rows[2 * VIS_SPECTRUM_BINS];
	VisAudioInfoStruct info = AudioFrameBuilder::FromRows(0, 48000, 2, rows);
	int64 frame = 0;
	for (auto _ : state) {
		for (int32 i = 0; i < 2 * VIS_SPECTRUM_BINS; i++)
			rows[i] = (uint8)((i * 7 + frame * 13) % 256);
		info.timestamp = frame * 16666;
		session.Render(&info, info.timestamp);
		status_t status = B_OK;
		if (mode == kTakePixels) {
			const uint8* bits;
			int32 bytesPerRow;
			status = capture.Capture(&bits, &bytesPerRow);
			benchmark::DoNotOptimize(bits);
		} else if (mode == kTakeIndices) {
			WindowCapture::Frame taken;
			status = capture.CaptureFrame(&taken);
			if (taken.indices == NULL)
				state.SkipWithError("the window gave no indices");
			benchmark::DoNotOptimize(taken.indices);
		} else if (mode == kTakeNothing)
			status = capture.Update();
		else
			status = kit::CaptureWindow(session.Window(), NULL, NULL);
		if (status != B_OK) {
			state.SkipWithError("the capture failed");
			break;
		}
		frame++;
	}
	kit::SetHandOffSpin(0);
}
BENCHMARK(BM_RenderAndCaptureFrame)
	->ArgsProduct({{0, 1}, {kTakePixels, kTakeIndices, kTakeNothing, kTakeNothingByMessage}})
	->UseRealTime();

}
