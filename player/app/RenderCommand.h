#ifndef ZEDIZAZI_RENDER_COMMAND_H
#define ZEDIZAZI_RENDER_COMMAND_H

#include <SupportDefs.h>

#include <memory>
#include <string>

#include <FrameInput.h>
#include <FrameSink.h>
#include <RawSpectrum.h>
#include <SongInput.h>
#include <VisualizationPlugin.h>

class FrameTimeline;
class TempWav;
class WindowCapture;

struct RenderOptions {
	// An audio file; empty for the demo tune (or with spectrumPath).
	std::string input;
	std::string output;
	std::string addonPath;
	int32 framesPerSecond = 60;
	// 0 for the output's default (DefaultScale in SinkFactory.h).
	int32 scale = 0;
	// Replace an existing output (-y).
	bool overwrite = false;
	// What to write whatever the output's name says ("gif"); for "-".
	std::string format;
	// For a single picture: the time of the frame to keep; negative for the
	// last frame.
	double stillSeconds = -1;
	bool quiet = false;
	// Raw spectrum rows instead of audio ("-" for standard input), and the
	// rows in each frame.
	std::string spectrumPath;
	int32 rowCount = 0;
	// The song's name, instead of the one the audio's tags or file give.
	bool hasSongName = false;
	std::string songName;
	// No sound track in a video.
	bool noAudio = false;
	// Threads that analyse and render: 0 for one fewer than the cores the
	// machine lets the process use (the add-on's window has a thread of its
	// own), from 1 to RenderCommand::kDefaultMostJobs; 1 analyses on the
	// rendering thread, with no workers.
	int32 jobs = 0;
	// Renders on the headless display whatever the environment says; a test
	// may render on the display already chosen instead.
	bool forceHeadless = true;
};

/* The render verb, the frame pipeline paced as fast as possible: a frame
   input (the song's audio analysed, or raw rows) feeds the plug-in session in
   media time, and after each Render the capture of the add-on's window hands
   the frame to the sink. The same input gives the same frames, bit for bit,
   whatever the number of jobs.

   Run returns the exit status: 0; 2 for an output it cannot write or an
   add-on it cannot load; 1 for any other failure, which leaves no partial
   file behind. */
class RenderCommand {
public:
	// How long, in microseconds, the player's and the window's threads look
	// for each other's hand-off before they sleep, when each has a core: the
	// time a frame's update takes, many times over.
	static constexpr bigtime_t kHandOffSpin = 200;

	// The most threads a render uses unless told: the player's thread, which
	// renders, sets the pace, and three workers analyse faster than it
	// renders; more would only add their start-up (an FFT plan each).
	static constexpr int32 kDefaultMostJobs = 4;

	explicit RenderCommand(const RenderOptions& options);

	int Run();

private:
	int _Render();
	// Each returns an exit status, having reported what went wrong.
	int _OpenInput(const FrameTimeline& timeline, int32 jobs);
	int _BeginSink(const WindowCapture& capture, TempWav* sound);

	RenderOptions fOptions;
	std::unique_ptr<FrameSink> fSink;
	SongInput fSong;
	RawSpectrum fRows;
	std::unique_ptr<FrameInput> fInput;
	SongInfoStruct fSongInfo;
};

#endif
