#ifndef ZEDIZAZI_RENDER_COMMAND_H
#define ZEDIZAZI_RENDER_COMMAND_H

#include <SupportDefs.h>

#include <string>

struct RenderOptions {
	// An audio file; empty for the demo tune (or with spectrumPath).
	std::string input;
	std::string output;
	std::string addonPath;
	int32 framesPerSecond = 60;
	int32 scale = 1;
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
	// Renders on the headless display whatever the environment says; a test
	// may render on the display already chosen instead.
	bool forceHeadless = true;
};

/* The render verb: drives the add-on frame by frame as fast as it can, in
   media time, and writes what its window shows to pictures or a video.

   Before frame k's Render the kit's real-time clock is set to kBaseTime +
   k * 1000000 / fps microseconds, so that whatever the add-on times by it
   (peaks holding and falling) runs exactly as it would live; the same input
   gives the same frames, bit for bit. After each Render the window's content
   is read from the screen, as shown, and handed to the frame sink.

   Run returns the exit status: 0; 2 for an output it cannot write or an
   add-on it cannot load; 1 for any other failure, which leaves no partial
   file behind. */
class RenderCommand {
public:
	// The media clock's value at frame 0, in microseconds: a fixed, far
	// point, so that the time is the same on every run and nothing that
	// subtracts from it goes below zero.
	static constexpr bigtime_t kBaseTime = 1000000000000LL;

	// The sample rate given to the add-on for raw spectrum rows, which come
	// without one: the usual rate of music, in hertz.
	static constexpr int32 kRawSampleRate = 44100;

	explicit RenderCommand(const RenderOptions& options);

	int Run();

	// Whether `output` names a video, which gets a sound track, or a single
	// picture, which may be of a given moment.
	static bool IsVideoOutput(const std::string& output);
	static bool IsStillOutput(const std::string& output);

private:
	int _Render();

	RenderOptions fOptions;
};

#endif
