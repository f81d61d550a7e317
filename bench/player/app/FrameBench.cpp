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

// One rendered frame of the add-on on the headless display, taken as the
// render verb takes it: Render, then the window's own thread runs the update
// and the content is copied from the window. Argument 1: the hand-off spin
// that render turns on when it has cores to spare; 0: blocking hand-offs.
void BM_RenderAndCaptureFrame(benchmark::State& state)
{
	kit::SetDisplay("headless");
	kit::SetHandOffSpin(state.range(0) != 0 ? 200 : 0);
	ControlQueue queue;
	PluginSession session(&queue);
	session.UseMediaClock();
	if (session.Load(ZEV_AVEDEDER_PATH) != B_OK) {
		state.SkipWithError(session.ErrorMessage().c_str());
		return;
	}
	WindowCapture capture;
	if (capture.Attach(session.Window(), false) != B_OK) {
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
		const uint8* bits;
		int32 bytesPerRow;
		capture.Capture(&bits, &bytesPerRow);
		benchmark::DoNotOptimize(bits);
		frame++;
	}
	kit::SetHandOffSpin(0);
}
BENCHMARK(BM_RenderAndCaptureFrame)->Arg(0)->Arg(1)->UseRealTime();

}
