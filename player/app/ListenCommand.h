#ifndef ZEDIZAZI_LISTEN_COMMAND_H
#define ZEDIZAZI_LISTEN_COMMAND_H

#include <SupportDefs.h>

#include <memory>
#include <string>

#include <VisualizationPlugin.h>

#include "Clock.h"
#include "ControlQueue.h"

class AudioFrameBuilder;
class DesktopCapture;
class FrameSink;
class MediaPlayerNames;
class PluginSession;

struct ListenOptions {
	std::string addonPath;
	int32 framesPerSecond = 60;
	// The window, or the pictures of a recording, this many times larger;
	// 0 for the default (the display's, or the output's).
	int32 scale = 0;
	// A source of the sound server; empty for the default output's monitor.
	std::string source;
	bool listSources = false;
	// The media player whose song's name is shown; empty for the one playing.
	std::string player;
	// How much later than the server says the sound is heard, in
	// milliseconds (an output that delays it), at most
	// ListenCommand::kMostLatencyOffset either way.
	double latencyOffset = 0;
	// A recording: any output of render, and its length in seconds.
	std::string output;
	double duration = 0;
	// An existing output is replaced instead of refused.
	bool overwrite = false;
};

namespace CLI {
class App;
}

// Adds the verb and its options to the program's command line, filling
// `options` when it is parsed.
CLI::App* AddListenVerb(CLI::App* app, ListenOptions* options);

/* The listen verb: the frame pipeline fed by what the desktop plays. The
   capture of the sound server's default output (DesktopCapture) is
   analysed at the frame that is being heard, and the name of the song the
   desktop's media players play (MediaPlayerNames) goes to the add-on as
   its song.

   Live, it renders in real time at the frame rate, and the add-on's keys
   work as in play: q and Escape quit, space freezes the picture (the
   capture goes on), and closing the window ends the run. When the sound
   has been quiet for a while (DesktopCapture::Quiet), it renders silence
   until the add-on's peaks have fallen to rest (kRestTime and one frame
   for each of their 255 units), then renders nothing and blocks until
   sound comes back, the capture idle (DesktopCapture::SetIdle).

   With an output, it records: frame k, in the captured stream's media time,
   shows the window of sound that ends k / fps seconds after the capture's
   start, as soon as the capture has it; the frames go to any sink of
   render, headless, for the duration asked.

   One thread (the caller's) runs everything, blocking in one clock's
   WaitUntil for frames, events, the capture and the song's name alike.
   Run returns the exit status: 0; 1 when the sound server cannot be
   reached, the source goes away or a recording fails; 2 for an add-on that
   cannot be loaded or an output that cannot be written. The display must
   be chosen before a live Run. */
class ListenCommand {
public:
	// How much sound the capture keeps beyond a positive latency offset: the
	// analysis window and the server's latency, with room to spare.
	static constexpr bigtime_t kHistoryTime = 2000000;
	// The largest latency offset either way, in milliseconds.
	static constexpr int32 kMostLatencyOffset = 10000;
	// What the add-on's peak markers take to fall to rest, beyond one frame
	// for each unit of the tallest bar: the holds they wait out first.
	static constexpr bigtime_t kRestTime = 600000;
	static constexpr int32 kPeakUnits = 255;

	explicit ListenCommand(const ListenOptions& options);
	~ListenCommand();

	int Run();

private:
	enum Outcome { kGoOn, kStop, kFail };

	int _ListSources();
	int _Live();
	int _Record(FrameSink* sink);
	// Takes the events waiting; kStop when the run is to end.
	Outcome _Events(bool* frozen);
	// Follows the capture: a new default output, or a failure (kFail,
	// reported).
	Outcome _FollowCapture();
	// Tells the add-on the song's name when it changed; true when it did.
	bool _UpdateSong();
	// A builder for the capture's format and this run's timing; false,
	// having said why, when the analysis cannot take the format.
	bool _MakeBuilder();
	const VisAudioInfoStruct* _Analyze(int64 sample, bigtime_t mediaTime);

	ListenOptions fOptions;
	RealClock fClock;
	ControlQueue fQueue;
	std::unique_ptr<DesktopCapture> fCapture;
	std::unique_ptr<MediaPlayerNames> fNames;
	std::unique_ptr<AudioFrameBuilder> fBuilder;
	std::unique_ptr<PluginSession> fSession;
	uint64 fSongGeneration;
	bool fSongKnown;
	// The loss of the session bus has been said.
	bool fNamesLost;
};

#endif
