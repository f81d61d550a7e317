#ifndef ZEDIZAZI_VIDEO_SINK_H
#define ZEDIZAZI_VIDEO_SINK_H

#include "FrameSink.h"
#include "PipedProcess.h"
#include "TempFile.h"

#include <vector>

// Encodes a video by piping raw frames to ffmpeg, found on $PATH. H.264 and
// AAC for MP4 and Matroska, VP9 and Opus for WebM, 4:2:0 chroma; the audio
// file, when given, becomes the sound track and the video ends with the
// shorter of the two. When the sound ends first, ffmpeg stops reading and ends
// successfully; the frames after that are dropped. ffmpeg writes a temporary
// file that Finish renames once ffmpeg has ended successfully; when it fails,
// its own message is reported.
class VideoSink : public FrameSink {
public:
	enum Container { kMp4, kMatroska, kWebm };

	VideoSink(const std::string& path, Container container);

	// The arguments given to ffmpeg, without the program name. Paths are
	// given with the "file:" protocol, so that no name is ever read as an
	// option, a URL or standard input.
	static std::vector<std::string> Arguments(
		Container container, const SinkInfo& info, const std::string& outputPath);

protected:
	status_t DoBegin(const SinkInfo& info) override;
	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override;
	status_t DoFinish() override;
	void DoAbort() override;

private:
	status_t EncoderStopped();
	// Fails with how ffmpeg ended and the end of what it wrote to its
	// standard error.
	status_t ReportFailure();

	std::string fPath;
	Container fContainer;
	int32 fWidth = 0;
	int32 fHeight = 0;
	TempFile fFile;
	PipedProcess fProcess;
	// ffmpeg ended successfully before the last frame.
	bool fEncoderDone = false;
	std::vector<uint8> fPacked;
};

#endif
