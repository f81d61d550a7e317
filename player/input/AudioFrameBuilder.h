#ifndef ZEDIZAZI_AUDIO_FRAME_BUILDER_H
#define ZEDIZAZI_AUDIO_FRAME_BUILDER_H

#include <SupportDefs.h>

#include <vector>

#include <SpectrumAnalyzer.h>
#include <VisualizationPlugin.h>

/* Makes the record Render takes for one frame: the spectrum rows of the
   audio window that ends at the frame's time (one row per channel), or rows
   given as they are. The record and its rows stay valid until the next
   call. Used by one thread at a time. */
class AudioFrameBuilder {
public:
	AudioFrameBuilder(int32 sampleRate, int32 channelCount);

	status_t InitCheck() const { return fAnalyzer.InitCheck(); }
	// Frames of audio each analysis looks at.
	int32 WindowSize() const { return fAnalyzer.WindowSize(); }
	// Bytes of rows each analysis makes.
	size_t RowBytes() const { return fAnalyzer.RowBytes(); }

	// The buffer to fill with the WindowSize() frames ending at the frame's
	// time before calling Analyze.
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
