#ifndef ZEDIZAZI_SINK_FACTORY_H
#define ZEDIZAZI_SINK_FACTORY_H

#include "FrameSink.h"

#include <memory>
#include <string>

struct SinkOptions {
	// For a single picture: the time in seconds of the frame to keep, or a
	// negative value for the last frame.
	double stillSeconds = -1;
	// An existing output file is replaced, and a folder's frames of an
	// earlier render are removed, instead of refusing the output.
	bool overwrite = false;
	// What to write, as an extension without its dot ("gif"), whatever the
	// output's name says; needed for "-", standard output.
	std::string format;
};

// What an output argument names, by the rules below.
enum OutputKind {
	kUnknownOutput,
	kNullOutput,
	kFolderOutput,
	// One picture (name.png).
	kStillOutput,
	// name.apng, name.gif.
	kAnimationOutput,
	// name.mp4, name.mkv, name.webm: they get a sound track.
	kVideoOutput
};

OutputKind KindOfOutput(const std::string& output, const std::string& format = std::string());

// The scale a render uses unless told: videos 2, so that 4:2:0 chroma keeps
// every pixel's colour (each is a 2 x 2 block); everything else 1.
int32 DefaultScale(OutputKind kind);

// Makes the sink for an output argument:
//  - an existing folder, or a path ending in '/': one PNG per frame (the
//    folder is made when it does not exist, one level: its parent must);
//  - name.png: one picture; name.apng and name.gif: animations;
//  - name.mp4, name.mkv, name.webm: a video made by ffmpeg;
//  - the word "null": nothing is written;
//  - "-": standard output, in the format options.format names.
// Extensions are matched without regard to case. Anything else is an error,
// with ErrorMessage() naming the output and saying what is accepted.
//
// An existing file is refused unless options.overwrite; a FIFO or a
// character device is written into as a stream, as standard output is, by
// the kinds that can stream (all but .apng and folders). A symbolic link is
// written through, to the file it leads to.
class SinkFactory {
public:
	// B_OK with *sink set, or B_BAD_VALUE with *sink empty.
	status_t Create(
		const std::string& output, const SinkOptions& options, std::unique_ptr<FrameSink>* sink);

	const std::string& ErrorMessage() const { return fError; }

private:
	std::string fError;
};

#endif
