#ifndef ZEDIZAZI_SINK_FACTORY_H
#define ZEDIZAZI_SINK_FACTORY_H

#include "FrameSink.h"

#include <memory>
#include <string>

struct SinkOptions {
	// For a single picture: the time in seconds of the frame to keep, or a
	// negative value for the last frame.
	double stillSeconds = -1;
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

OutputKind KindOfOutput(const std::string& output);

// Makes the sink for an output argument:
//  - an existing folder, or a path ending in '/': one PNG per frame;
//  - name.png: one picture; name.apng and name.gif: animations;
//  - name.mp4, name.mkv, name.webm: a video made by ffmpeg;
//  - the word "null": nothing is written.
// Extensions are matched without regard to case. Anything else is an error,
// with ErrorMessage() naming the output and saying what is accepted.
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
