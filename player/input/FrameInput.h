#ifndef ZEDIZAZI_FRAME_INPUT_H
#define ZEDIZAZI_FRAME_INPUT_H

#include <SupportDefs.h>

#include <memory>
#include <string>

#include <VisualizationPlugin.h>

#include "FrameTimeline.h"

class AnalysisPool;
class AudioFrameBuilder;
class AudioSource;
class RawSpectrum;
class SourceReader;

/* Where a pipeline's frames come from, in order: the record the add-on's
   Render takes for frame 0, 1, 2 and so on. Used by one thread at a time. */
class FrameInput {
public:
	virtual ~FrameInput() {}

	// The frames it expects to give; an audio file's count is sure only once
	// it has been read to its end.
	virtual int64 FrameCount() const = 0;

	// Makes frame `frame` for media time `time`, `frame` counting up from 0
	// by one. B_OK with *info the record (valid until the next call) or NULL
	// past the input's end; or an error, with ErrorMessage() saying it.
	virtual status_t Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info) = 0;

	const std::string& ErrorMessage() const { return fError; }

protected:
	std::string fError;
};

/* Frames of a song read from a given frame on (its start unless told):
   frame k is the analysis of the window of audio around the sample at frame
   k's time, which reaches the analysis's Lookahead() past it (silence past
   the song's end, or past where its reading failed). With more
   than one job the analysis runs on a pool of worker threads, a block of
   frames ahead of the one being rendered, one analyzer per worker; each
   frame's rows depend on its own window only, so they are the same bytes
   whatever the number of jobs. */
class AudioFrameInput : public FrameInput {
public:
	// `source` and `builder` (the analysis for its rate and channels) stay
	// the caller's and must outlive the input. `jobs` is how many threads
	// take part, this one included: 1 analyses on this thread alone. Next
	// takes the frames from `firstFrame` on.
	AudioFrameInput(AudioSource* source, AudioFrameBuilder* builder, const FrameTimeline& timeline,
		int32 jobs = 1, int64 firstFrame = 0);
	~AudioFrameInput() override;

	int64 FrameCount() const override;
	status_t Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info) override;

private:
	// Reads the windows of the frames from `firstFrame` on into the pool's
	// block `block`, as many as it holds or as the audio has, and submits
	// them.
	void _FillBlock(int32 block, int64 firstFrame);
	// Reads as far as the window of the frame at `sample` reaches: true
	// when that frame has audio. A failed read ends the frames at the
	// first whose sample it left unread; fReadStatus keeps it till then.
	bool _ReadFor(int64 sample);

	AudioSource* fSource;
	AudioFrameBuilder* fBuilder;
	FrameTimeline fTimeline;
	int64 fFirstFrame;
	std::unique_ptr<SourceReader> fReader;
	// Whether the reader could go to the first frame.
	status_t fSeekStatus;
	std::unique_ptr<AnalysisPool> fPool;
	// Per block of the pool: the frames read into it, and after them the
	// end of the audio (B_OK) or the error that stopped the reading.
	int32 fFilled[2] = {0, 0};
	status_t fStatus[2] = {B_OK, B_OK};
	std::string fBlockError[2];
	status_t fReadStatus = B_OK;
	std::string fReadError;
	VisAudioInfoStruct fInfo;
};

/* Frames of raw spectrum rows, as they were given, read one by one as they
   are used: frame k is the k-th frame of the input. */
class RowFrameInput : public FrameInput {
public:
	// The sample rate the add-on is told for rows, which come without one:
	// the usual rate of music, in hertz.
	static constexpr int32 kRawSampleRate = 44100;

	// `rows` stays the caller's, open, and must outlive the input. Next
	// takes the frames from `firstFrame` on; the frames before it are read
	// past.
	explicit RowFrameInput(RawSpectrum* rows, int64 firstFrame = 0);

	// The frames of a file; -1 for a stream, whose count is known only at
	// its end.
	int64 FrameCount() const override;
	status_t Next(int64 frame, bigtime_t time, const VisAudioInfoStruct** info) override;

private:
	RawSpectrum* fRows;
	int64 fFirstFrame;
	bool fStarted;
	VisAudioInfoStruct fInfo;
};

// How lit the add-on's picture of a frame is: the sum of the twenty bar
// values the add-on shows for it, each the mean of three neighbouring bins
// over all the frame's rows (the bins from 60 up are never shown).
int64 BarSum(const VisAudioInfoStruct& info);

// The threads the machine lets this process run on at once, at least 1.
int32 AvailableCores();

#endif
