#ifndef ZEDIZAZI_AUDIO_SOURCE_H
#define ZEDIZAZI_AUDIO_SOURCE_H

#include <SupportDefs.h>

#include <string>

/* A song the player can play: interleaved float frames (nominally from -1
   to 1) at a fixed rate and channel count, with what is known of its name.
   A source is used by one thread at a time.

   The length: FrameCount() is what is known of it now. A decoded file knows
   its length only from its container, which may have guessed (an MP3
   without an index is measured by its bit rate; standard input gives none);
   its FrameCount() is that estimate, never less than the frames read so
   far, until ReadFrames has found the real end and returned 0, and exact
   from then on. Whatever needs the length (the frame timeline, the
   progress, a still at a given moment) takes it as an estimate and ends
   where the frames end, not where the estimate said; where it must be
   exact it reads to the end first. Sources made in memory (the demo tune)
   know it exactly from the start. */
class AudioSource {
public:
	virtual ~AudioSource() {}

	virtual int32 SampleRate() const = 0;
	virtual int32 ChannelCount() const = 0;
	virtual int64 FrameCount() const = 0;

	// Reads up to `frameCount` frames into `buffer` (frameCount *
	// ChannelCount() floats) from the current position, and moves past
	// them. Returns the frames read, 0 at the end, or a negative error code,
	// with ErrorMessage() telling why.
	virtual int64 ReadFrames(float* buffer, int64 frameCount) = 0;

	// Moves to frame `frame` (0 to FrameCount()).
	virtual status_t SeekToFrame(int64 frame) = 0;
	virtual int64 Position() const = 0;

	// The file the song comes from, or "" when it has none.
	virtual const char* Path() const = 0;

	// Tags in UTF-8; "" when the song has none.
	virtual const char* Title() const = 0;
	virtual const char* Artist() const = 0;

	// Counted from 1; 0 when unknown.
	virtual int32 TrackNumber() const = 0;
	virtual int32 TrackCount() const = 0;

	// One line naming the source and what went wrong last; "" when nothing
	// did.
	virtual const std::string& ErrorMessage() const = 0;

	// One line naming the source and why it ended before its end (damaged
	// or cut-off data, an input that stopped giving data), set when
	// ReadFrames returns 0 there; "" when the song was whole, or has not
	// been read to its end.
	virtual const std::string& WarningMessage() const
	{
		static const std::string kNone;
		return kNone;
	}

	// Whether SeekToFrame can go back to an earlier frame: false for a
	// stream that can be read only once (standard input, a pipe).
	virtual bool CanGoBack() const { return true; }
};

#endif
