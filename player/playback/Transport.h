#ifndef ZEDIZAZI_TRANSPORT_H
#define ZEDIZAZI_TRANSPORT_H

#include <SupportDefs.h>

#include <string>

class AudioSource;

/* Plays one song and tells which of its frames is being heard, so that the
   pictures follow the sound. Positions are frames of the song. All calls
   come from the player's thread; a transport may have threads of its own. */
class Transport {
public:
	virtual ~Transport() {}

	// Starts `source` from its start; it belongs to the transport until
	// Stop. `windowFrames` is how far back CopyWindow will look.
	virtual status_t Start(AudioSource* source, int32 windowFrames) = 0;
	virtual void Stop() = 0;

	virtual void SetPaused(bool paused) = 0;
	// Continues from `frame` (0 to the song's length).
	virtual void Seek(int64 frame) = 0;

	// The frame being heard now.
	virtual int64 Position() = 0;
	// True once the whole song has been heard, or it failed.
	virtual bool AtEnd() = 0;
	// B_OK, or why the song ended early (ErrorMessage() in words).
	virtual status_t Error() = 0;
	virtual const std::string& ErrorMessage() = 0;

	// The `count` frames before frame `end`, silence where there are none.
	virtual void CopyWindow(int64 end, int64 count, float* out) = 0;
};

#endif
