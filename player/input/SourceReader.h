#ifndef ZEDIZAZI_SOURCE_READER_H
#define ZEDIZAZI_SOURCE_READER_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "SampleHistory.h"

class AudioSource;

/* Decodes a song forward as far as the frames shown need, keeping the most
   recent ones for the analysis windows. Used by one thread at a time. */
class SourceReader {
public:
	// Frames decoded per read of the source: about 20 ms of audio, small
	// enough that a frame never waits long for its samples.
	static constexpr int64 kReadFrames = 1024;

	// Keeps at least `keepFrames` frames before the newest decoded one.
	SourceReader(AudioSource* source, int64 keepFrames);

	// Decodes until the frames before `end` are all there or the song has
	// ended. B_OK, or the source's error (ErrorMessage() says which).
	status_t ReadTo(int64 end);

	// Continues from frame `frame` on; decoding starts `keepFrames` earlier,
	// so that the window ending there holds music rather than silence.
	status_t Seek(int64 frame);

	// The `count` frames before frame `end`, silence where there are none.
	void CopyWindow(int64 end, int64 count, float* out);

	int64 DecodedEnd() { return fHistory.End(); }
	// True once the source has said it has no more frames.
	bool AtEnd() const { return fAtEnd; }
	const std::string& ErrorMessage() const { return fError; }

private:
	AudioSource* fSource;
	int64 fKeepFrames;
	SampleHistory fHistory;
	std::vector<float> fBuffer;
	bool fAtEnd;
	std::string fError;
};

#endif
