#ifndef ZEDIZAZI_VIDEO_SINK_H
#define ZEDIZAZI_VIDEO_SINK_H

#include "FrameSink.h"
#include "PipedProcess.h"
#include "TempFile.h"

#include <vector>

// Encodes a video by piping raw frames to ffmpeg, found on $PATH. H.264 and
// AAC for MP4 and Matroska, VP9 and Opus for WebM, 4:2:0 chroma; MP4 has its
// index at the front, so that it plays while it downloads. The audio file,
// when given, becomes the sound track, padded with silence or cut to the
// frames' length; so does a sound given as it comes (SinkInfo::soundRate),
// on a second pipe that ffmpeg reads beside the frames. ffmpeg writes a temporary file that Finish
// renames only once the video proves whole: ffmpeg ended with status 0, wrote no error line,
// reported encoding every frame it was given, and the file's container is complete from its header
// to its end (every MP4 box, the Matroska segment's recorded size). Otherwise the error says why,
// in ffmpeg's own words where it gave some.
//
// Streamed to a FIFO, a character device or standard output, Matroska and
// WebM are written as they are; MP4 becomes fragmented MP4, the one form of
// it that needs no going back. A stream cannot be read back, so its check is
// ffmpeg's status, error lines and frame count.
//
// A video is at most kMostSide pixels on a side and kMostPixels in all (8K
// UHD): encoders take memory in proportion, and beyond that they take more
// than a machine has.
class VideoSink : public FrameSink {
public:
	enum Container { kMp4, kMatroska, kWebm };

	static constexpr int32 kMostSide = 8192;
	static constexpr int64 kMostPixels = int64(7680) * 4320;

	VideoSink(const std::string& path, Container container);

	// The arguments given to ffmpeg, without the program name. Paths are
	// given with the "file:" protocol, so that no name is ever read as an
	// option, a URL or standard input; an empty outputPath is ffmpeg's
	// standard output.
	static std::vector<std::string> Arguments(
		Container container, const SinkInfo& info, const std::string& outputPath);

	// What is wrong with the container of the file at path, in a few words;
	// empty when it is whole, from its header to its last byte.
	static std::string ContainerFault(Container container, const std::string& path);

protected:
	int32 MostSide() const override { return kMostSide; }
	int64 MostPixels() const override { return kMostPixels; }

	status_t DoBegin(const SinkInfo& info) override;
	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override;
	status_t DoWriteSound(const float* samples, int64 frames) override;
	status_t DoFinish() override;
	void DoAbort() override;

private:
	// Ends ffmpeg and checks everything it says about the video.
	status_t EndEncoder();
	// The number of frames ffmpeg's last progress report gives, or -1
	// without a final report.
	int64 EncodedFrames() const;
	// Fails with ffmpeg's own last error line, made to name the output
	// rather than the temporary file.
	status_t ReportFailure(const std::string& how);

	std::string fPath;
	Container fContainer;
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fSoundChannels = 0;
	TempFile fFile;
	PipedProcess fProcess;
	std::vector<uint8> fPacked;
};

#endif
