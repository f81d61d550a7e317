#ifndef ZEDIZAZI_AUDIO_FRAME_BUILDER_H
#define ZEDIZAZI_AUDIO_FRAME_BUILDER_H

#include <SupportDefs.h>

#include <vector>

#include <SpectrumAnalyzer.h>
#include <VisualizationPlugin.h>

/* Makes the record Render takes for one frame: the spectrum rows of the
   audio window at the frame's time (one row per channel), or rows given
   as they are. The record and its rows stay valid until the next
   call. Used by one thread at a time. */
class AudioFrameBuilder {
public:
	AudioFrameBuilder(int32 sampleRate, int32 channelCount,
		SpectrumAnalyzer::Timing timing = SpectrumAnalyzer::kCentredOnTheFrame);

	status_t InitCheck() const { return fAnalyzer.InitCheck(); }
	// Frames of audio each analysis looks at.
	int32 WindowSize() const { return fAnalyzer.WindowSize(); }
	// Frames of the window after the one at the frame's time.
	int32 Lookahead() const { return fAnalyzer.Lookahead(); }
	// The end (one past the last frame) of the window of the frame whose
	// time is at frame `frame`.
	int64 WindowEnd(int64 frame) const { return frame + 1 + fAnalyzer.Lookahead(); }
	// Bytes of rows each analysis makes.
	size_t RowBytes() const { return fAnalyzer.RowBytes(); }

	// The buffer to fill with the WindowSize() frames that end at
	// WindowEnd() of the frame's time before calling Analyze.
	float* Window() { return fWindow.data(); }

	const VisAudioInfoStruct* Analyze(bigtime_t timestamp);

	// A frame of `rowCount` rows given directly (VIS_SPECTRUM_BINS bytes each).
	static VisAudioInfoStruct FromRows(
		bigtime_t timestamp, int32 sampleRate, int32 rowCount, uint8* rows);

private:
	SpectrumAnalyzer fAnalyzer;
	std::vector<float> fWindow;
	std::vector<uint8> fRows;
	VisAudioInfoStruct fInfo;
};

#endif
