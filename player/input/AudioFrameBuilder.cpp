/*
 * Holds the window, rows and record of one analyzer: the caller fills the window, Analyze
 * overwrites the rows from it, and the returned record points at those rows.
 */
#include "AudioFrameBuilder.h"

AudioFrameBuilder::AudioFrameBuilder(
	int32 sampleRate, int32 channelCount, SpectrumAnalyzer::Timing timing)
	: fAnalyzer(sampleRate, channelCount, timing)
{
	if (fAnalyzer.InitCheck() == B_OK) {
		fWindow.assign((size_t)fAnalyzer.WindowSize() * channelCount, 0.0f);
		fRows.assign(fAnalyzer.RowBytes(), 0);
	}
	// Must follow the sizing of the rows, because the record keeps their address and resizing
	// could move them.
	fInfo = FromRows(0, sampleRate, fAnalyzer.RowCount(), fRows.data());
}

const VisAudioInfoStruct* AudioFrameBuilder::Analyze(bigtime_t timestamp)
{
	if (fAnalyzer.InitCheck() == B_OK)
		fAnalyzer.Analyze(fWindow.data(), fAnalyzer.WindowSize(), fRows.data());
	fInfo.timestamp = timestamp;
	return &fInfo;
}

VisAudioInfoStruct AudioFrameBuilder::FromRows(
	bigtime_t timestamp, int32 sampleRate, int32 rowCount, uint8* rows)
{
	VisAudioInfoStruct info = {};
	info.timestamp = timestamp;
	info.sampleRate = sampleRate;
	info.channelCount = rowCount;
	info.rowCount = rowCount;
	info.binCount = VIS_SPECTRUM_BINS;
	info.spectrumRows = rows;
	return info;
}
