#ifndef ZEDIZAZI_PLAY_COMMAND_H
#define ZEDIZAZI_PLAY_COMMAND_H

#include <SupportDefs.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlQueue.h"

class AudioOutput;
class AudioSource;
class Clock;
class PluginSession;
class SongInput;
class StatusLine;
class Transport;

struct PlayOptions {
	// Files and folders; none plays the demo tune.
	std::vector<std::string> paths;
	std::string addonPath;
	int32 framesPerSecond = 60;
	bool noAudio = false;
	// No status line on the terminal.
	bool quiet = false;
};

/* What a test may watch of a running playback. Called on the playback
   thread. */
class PlayObserver {
public:
	virtual ~PlayObserver() {}

	// Song `index` of the playlist starts ("" for the demo tune).
	virtual void SongStarted(int32 index, const std::string& path)
	{
		(void)index;
		(void)path;
	}
	// A frame was rendered for the moment `mediaTime` (microseconds) of the song.
	virtual void FrameRendered(bigtime_t mediaTime) { (void)mediaTime; }
	virtual void PauseChanged(bool paused) { (void)paused; }
	// An event from the host handler has been acted on.
	virtual void EventHandled(PlayerEvent event) { (void)event; }
};

/* The play verb, the frame pipeline paced in real time: for each song of
   the playlist, what is heard now, analysed, feeds the plug-in session,
   whose window is the output. It plays the files of the playlist one after
   the other (the demo tune when there are none) and drives the add-on with
   one Render per frame at the frame rate, paced by the clock without drift
   (RealTimePacer), each frame showing the spectrum of what is heard at that
   moment. The sound goes to the
   sound server on a thread of its own; without one, or asked for silence, the
   songs play silently in real time.

   The add-on's keys and close notice arrive through the host handler (see
   HostHandler) and are handled between frames. Run returns the exit status:
   0; 1 when the playlist played out but a file could not be played; 2 when
   the add-on could not be loaded. Closing the window or quitting ends the run
   with 0; losing the display (the X server gone) closes the window too, and
   ends the run with 1 and one line. The display must be started before Run.
   On a terminal, unless quiet, one status line on standard error says what
   plays. */
class PlayCommand {
public:
	// How far the arrow keys seek, in seconds.
	static constexpr int32 kSeekSeconds = 5;

	// `clock` and `observer` are seams for tests; NULL means the system's
	// monotonic clock and nobody watching.
	PlayCommand(const PlayOptions& options, Clock* clock = NULL, PlayObserver* observer = NULL);
	~PlayCommand();

	int Run();

private:
	enum Outcome { kEnded, kFailed, kNext, kPrevious, kQuit, kClosed };

	bool _MakePlaylist(std::vector<std::string>* files);
	Transport* _TransportFor(AudioSource* source);
	Outcome _PlaySong(
		SongInput* song, Transport* transport, PluginSession* session, StatusLine* status);

	PlayOptions fOptions;
	std::unique_ptr<Clock> fOwnClock;
	Clock* fClock;
	PlayObserver* fObserver;
	PlayObserver fNobody;
	ControlQueue fQueue;
	std::unique_ptr<AudioOutput> fDevice;
	bool fDeviceFailed;
	std::unique_ptr<Transport> fLive;
	std::unique_ptr<Transport> fSilent;
};

#endif
