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
	// For a single picture: the moment of the frame to keep, in
	// microseconds; negative for the most lit frame (the largest sum of bar
	// values; the earliest of equals).
	bigtime_t stillTime = -1;
	// The clip rendered, in microseconds: from `start` on, `duration` long
	// (negative: to the end).
	bigtime_t start = 0;
	bigtime_t duration = -1;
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

	// The most a picture is scaled up: the add-on's 250 x 100 window
	// becomes 4000 x 1600, beyond the screens people have, 25 MB a frame.
	static constexpr int32 kMostScale = 16;

	explicit RenderCommand(const RenderOptions& options);

	int Run();

private:
	int _Render();
	// Each returns an exit status, having reported what went wrong.
	int _OpenInput(const FrameTimeline& timeline);
	// Plans the frames [fFirstFrame, fEndFrame) of the clip and, for a
	// single picture, fStillFrame.
	int _PlanFrames(const FrameTimeline& timeline, int32 jobs);
	int _FindMostLit(const FrameTimeline& timeline, int32 jobs);
	int _BeginSink(const FrameTimeline& timeline, const WindowCapture& capture, TempWav* sound);
	// Makes fInput give the frames from `firstFrame` on.
	void _MakeInput(const FrameTimeline& timeline, int32 jobs, int64 firstFrame);

	// The input's length, once known (for a stream, once read to its end):
	// -1 while unknown.
	bigtime_t _InputLength(const FrameTimeline& timeline) const;
	// "--at 1:40 is past the end: a.wav is 0:30 long".
	std::string _PastTheEnd(
		const char* option, bigtime_t moment, const FrameTimeline& timeline) const;
	std::string _InputName() const;

	RenderOptions fOptions;
	std::unique_ptr<FrameSink> fSink;
	SongInput fSong;
	RawSpectrum fRows;
	std::unique_ptr<FrameInput> fInput;
	SongInfoStruct fSongInfo;
	// The clip's frames, from the first to before the end (INT64_MAX: to
	// the input's end); a single picture keeps fStillFrame (-1: the most lit
	// one, found while rendering, for a stream that cannot be read twice).
	int64 fFirstFrame = 0;
	int64 fEndFrame = INT64_MAX;
	int64 fStillFrame = -1;
};

#endif
