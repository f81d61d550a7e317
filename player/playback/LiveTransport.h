#ifndef ZEDIZAZI_LIVE_TRANSPORT_H
#define ZEDIZAZI_LIVE_TRANSPORT_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "SampleHistory.h"
#include "Transport.h"

class AudioOutput;

/* Plays through a sound device on a thread of its own. The thread reads the
   song, keeps what it reads in a history for the analysis windows and
   writes it to the output, whose Write blocks while the device's buffer is
   full; so the device sets the pace. The frame heard is the end of what was
   written less the output's latency. An exception out of the source or the
   output (out of memory) ends the thread and the song, with that error.

   Threads and locks: the player's thread makes every call; the audio thread
   alone reads the source and writes to the output, except that Stop and a
   pause or seek may flush the output from the player's thread to cut a
   blocked Write short. fMutex guards the requests and the counts that the
   two threads share; neither thread holds it while reading, writing or
   asking the output's latency. */
class LiveTransport : public Transport {
public:
	// Frames read and written at a time: about 20 ms at 48 kHz, a fraction
	// of the output's buffer, so that seeking and pausing answer quickly.
	static constexpr int64 kChunkFrames = 1024;

	// How often, in milliseconds, Stop flushes the output again while the
	// audio thread has not yet ended: a Write may have blocked just after
	// the previous flush. Short, since Stop waits for it.
	static constexpr int32 kStopRetry = 10;

	// `output` is opened by the caller for the song's format before Start,
	// and belongs to the caller.
	explicit LiveTransport(AudioOutput* output);
	~LiveTransport() override;

	status_t Start(AudioSource* source, int32 windowFrames) override;
	void Stop() override;
	void SetPaused(bool paused) override;
	void Seek(int64 frame) override;
	int64 Position() override;
	bool AtEnd() override;
	status_t Error() override;
	const std::string& ErrorMessage() override;
	void CopyWindow(int64 end, int64 count, float* out) override;

private:
	// The audio thread: _Play, with an exception out of it (out of memory)
	// the song's error.
	void _Run();
	void _Play();
	// On the audio thread, without the lock: continue from `frame`.
	status_t _SeekSource(int64 frame);
	void _Fail(status_t status, const std::string& message);

	AudioOutput* fOutput;
	AudioSource* fSource;
	int32 fWindowFrames;
	int32 fSampleRate;
	std::unique_ptr<SampleHistory> fHistory;
	std::thread fThread;

	std::mutex fMutex;
	std::condition_variable fCondition;
	bool fQuit;
	bool fDone;
	bool fPaused;
	int64 fPausedAt;
	bool fSeekPending;
	int64 fSeekTarget;
	// Where the sound written since the last seek starts, and where it ends.
	int64 fSegmentStart;
	int64 fWritten;
	bool fEnded;
	status_t fError;
	std::string fErrorMessage;
};

#endif
