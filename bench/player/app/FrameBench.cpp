#include <benchmark/benchmark.h>

#include <math.h>

#include <KitControl.h>

#include <VisualizationPlugin.h>

#include "AudioFrameBuilder.h"
#include "ControlQueue.h"
#include "PluginHost.h"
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

// One rendered frame of the add-on on the headless display, read back as the
// render verb reads it: Render, then the window's update and the screen.
void BM_RenderAndCaptureFrame(benchmark::State& state)
{
	kit::SetDisplay("headless");
	ControlQueue queue;
	PluginHost host(&queue);
	std::string error;
	if (host.Load(ZEV_AVEDEDER_PATH, &error) != B_OK) {
		state.SkipWithError(error.c_str());
		return;
	}
	WindowCapture capture;
	if (capture.Attach(&error) != B_OK) {
		state.SkipWithError(error.c_str());
		return;
	}
	uint8 rows[2 * VIS_SPECTRUM_BINS];
	VisAudioInfoStruct info = AudioFrameBuilder::FromRows(0, 48000, 2, rows);
	int64 frame = 0;
	for (auto _ : state) {
		for (int32 i = 0; i < 2 * VIS_SPECTRUM_BINS; i++)
			rows[i] = (uint8)((i * 7 + frame * 13) % 256);
		kit::SetRealTimeClock(1000000000000LL + frame * 16666);
		info.timestamp = frame * 16666;
		host.Plugin()->Render(&info);
		const uint8* bits;
		int32 bytesPerRow;
		capture.Capture(&bits, &bytesPerRow, &error);
		benchmark::DoNotOptimize(bits);
		frame++;
	}
	kit::ReleaseRealTimeClock();
}
BENCHMARK(BM_RenderAndCaptureFrame)->UseRealTime();

}
