#ifndef ZEDIZAZI_DESKTOP_CAPTURE_H
#define ZEDIZAZI_DESKTOP_CAPTURE_H

#include <SupportDefs.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SampleHistory;

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

/* A source of the sound server, as --list-sources shows it. */
struct CaptureSource {
	std::string name;
	std::string description;
	// The monitor of an output (what the output plays), not a microphone.
	bool monitor = false;
};

/* What the desktop plays, captured from the sound server through its own
   client library, on the library's mainloop thread.

   By default it records the monitor of the server's default output (never
   the default source, which is usually a microphone), and follows the
   default output when it changes: SourceChanged() turns true and the owner
   calls Restart. The stream takes the source's own rate and channel count,
   so that the server is never asked to run at another rate for us; only the
   sample format (float) is converted. It asks for fragments of
   kFragmentTime, the smallest that the server delivers steadily. While
   idle it corks that stream and listens through a second one that the
   server's peak detection feeds with kPeakRate peaks a second (one float
   each): a silent desktop then costs a few tiny packets a second instead
   of the whole stream's hundreds of kilobytes.

   What it captured is kept in a history, counted in frames from the start
   of the stream. HeardPosition() is the frame being heard now: the
   stream's latency (for a monitor, negative: captured sound that the output
   has yet to play) and the latency offset taken into account.

   The wake-ups: the function given to SetWaker (a clock's Interrupt) is
   called, from the mainloop thread, when the server or the source fails, when the default output
   changes, when sound follows silence (WakeOnSound) and once the capture
   reaches a frame asked for (WakeAt). So one thread blocks in the clock's
   WaitUntil for its frames, its events and the stream alike.

   Threads: the owner's thread makes every call; the mainloop's thread runs
   the callbacks with the mainloop's lock held, and shares the counts below
   with the owner under fMutex, which is taken after the mainloop's lock and
   never before it. */
class DesktopCapture {
public:
	static constexpr bigtime_t kFragmentTime = 5000;
	static constexpr int32 kPeakRate = 4;
	// Without the peak stream, the idle fragments are this long.
	static constexpr bigtime_t kIdleFragmentTime = 250000;
	// Digital silence for this long makes the capture quiet.
	static constexpr bigtime_t kSilenceTime = 1000000;

	explicit DesktopCapture(const char* applicationName = "Zedizazi");
	~DesktopCapture();

	// Connects to the sound server ($PULSE_SERVER, else the user's), never
	// starting one. B_OK, or B_IO_ERROR with ErrorMessage() saying why.
	status_t Connect();

	// Every source of the server. Needs Connect.
	status_t ListSources(std::vector<CaptureSource>* sources);

	// Starts capturing `source`, or the default output's monitor (followed
	// when it changes) when empty, keeping the most recent `history`
	// microseconds of sound. Needs Connect. B_OK; B_NAME_NOT_FOUND for a source the server
	// does not have; B_IO_ERROR when the server fails.
	status_t Start(const std::string& source, bigtime_t history);
	// Stops the stream and starts again on the default output's monitor, or
	// on the source given to Start; the frames count from 0 again.
	status_t Restart();
	void Stop();

	// The stream's source and format; valid after Start.
	const std::string& SourceName() const { return fSourceName; }
	int32 SampleRate() const { return fSampleRate; }
	int32 ChannelCount() const { return fChannelCount; }

	// How much later than the stream says the sound is heard (an output
	// that delays it, such as a wireless one), in microseconds.
	void SetLatencyOffset(bigtime_t offset);

	// Frames captured since Start (the end of the history).
	int64 Captured();
	// The frame being heard now, at most Captured().
	int64 HeardPosition();
	// The `count` frames before frame `end`, silence where there are none.
	void CopyWindow(int64 end, int64 count, float* out);

	// True while the server has the source suspended (nothing comes from
	// it then), or when the last kSilenceTime of sound was digital silence.
	bool Quiet();
	// The peak stream only while idle; the whole stream again when not.
	void SetIdle(bool idle);

	void SetWaker(const std::function<void()>& wake);
	void WakeAt(int64 frame);
	void WakeOnSound(bool wake);

	// The default output changed (only while following it): call Restart.
	bool SourceChanged();
	// B_OK while the server and the stream are there; else why not, with
	// ErrorMessage() saying it in one line.
	status_t Error();
	std::string ErrorMessage();

private:
	struct Lock;

	static void _ContextState(pa_context* context, void* self);
	static void _Subscribed(pa_context* context, int type, uint32 index, void* self);
	static void _StreamState(pa_stream* stream, void* self);
	static void _StreamRead(pa_stream* stream, size_t bytes, void* self);
	static void _StreamSuspended(pa_stream* stream, void* self);
	static void _PeakRead(pa_stream* stream, size_t bytes, void* self);

	status_t _StartStream();
	void _StopStream();
	bool _StartPeakStream();
	void _StopPeakStream();
	// Asks the server a question and waits for its answer; false when the
	// server failed meanwhile.
	bool _Wait(struct pa_operation* operation);
	void _Read();
	void _SetFragments(bigtime_t time);
	void _Fail(status_t status, const std::string& message);
	void _Wake();
	status_t _ServerError(const std::string& what);

	std::string fApplicationName;
	pa_threaded_mainloop* fMainloop;
	pa_context* fContext;
	pa_stream* fStream;
	pa_stream* fPeakStream;
	std::string fRequestedSource;
	std::string fSourceName;
	std::string fDefaultSink;
	int32 fSampleRate;
	int32 fChannelCount;
	bigtime_t fHistoryTime;
	bool fIdle;

	std::mutex fMutex;
	std::unique_ptr<SampleHistory> fHistory;
	std::function<void()> fWaker;
	int64 fCaptured;
	// Where the last sound that was not digital silence ended.
	int64 fSoundEnd;
	bool fSuspended;
	int64 fWakeAt;
	bool fWakeOnSound;
	bool fSourceChanged;
	bigtime_t fLatencyOffset;
	status_t fError;
	std::string fErrorMessage;
	std::vector<float> fSilence;
};

#endif
