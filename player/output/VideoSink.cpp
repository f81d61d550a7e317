#include "VideoSink.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Quality settings, as ffmpeg arguments. H.264 at constant rate factor 20
// and VP9 at constant quality 32 both keep the thin lines and small text of
// the analyzer sharp at a few hundred kbit/s for a 250 x 100 window. VP9's
// cpu-used 4 encodes several times faster than its default with little loss,
// so rendering a song does not take much longer than playing it.
static const char* const kH264Arguments[] = {
	"-c:v", "libx264", "-crf", "20", "-c:a", "aac", "-b:a", "192k"};
static const char* const kVp9Arguments[] = {"-c:v", "libvpx-vp9", "-crf", "32", "-b:v", "0",
	"-cpu-used", "4", "-row-mt", "1", "-c:a", "libopus", "-b:a", "128k"};

VideoSink::VideoSink(const std::string& path, Container container)
	: fPath(path), fContainer(container)
{
}

std::vector<std::string> VideoSink::Arguments(
	Container container, const SinkInfo& info, const std::string& outputPath)
{
	char size[32];
	snprintf(size, sizeof(size), "%dx%d", int(info.width), int(info.height));
	char rate[32];
	snprintf(rate, sizeof(rate), "%.10g", info.framesPerSecond);

	std::vector<std::string> arguments = {"-hide_banner", "-nostats", "-loglevel", "error", "-y",
		"-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", rate, "-i", "-"};
	if (!info.audioPath.empty()) {
		arguments.push_back("-i");
		arguments.push_back("file:" + info.audioPath);
	}
	arguments.push_back("-map");
	arguments.push_back("0:v:0");
	if (!info.audioPath.empty()) {
		arguments.push_back("-map");
		arguments.push_back("1:a:0");
	}

	if (container == kWebm)
		arguments.insert(arguments.end(), std::begin(kVp9Arguments), std::end(kVp9Arguments));
	else
		arguments.insert(arguments.end(), std::begin(kH264Arguments), std::end(kH264Arguments));
	// 4:2:0 chroma needs an even size; an odd edge gets one more row or column.
	if (info.width % 2 != 0 || info.height % 2 != 0) {
		arguments.push_back("-vf");
		arguments.push_back("pad=ceil(iw/2)*2:ceil(ih/2)*2");
	}
	const char* format = container == kMp4 ? "mp4" : container == kWebm ? "webm" : "matroska";
	arguments.insert(
		arguments.end(), {"-pix_fmt", "yuv420p", "-shortest", "-f", format, "file:" + outputPath});
	return arguments;
}

status_t VideoSink::DoBegin(const SinkInfo& info)
{
	fWidth = info.width;
	fHeight = info.height;
	fEncoderDone = false;

	std::string ffmpeg = PipedProcess::FindExecutable("ffmpeg", getenv("PATH"));
	if (ffmpeg.empty())
		return Fail(B_NAME_NOT_FOUND, "ffmpeg not found on PATH");
	if (!info.audioPath.empty() && access(info.audioPath.c_str(), R_OK) != 0) {
		return Fail(B_NAME_NOT_FOUND,
			"cannot read audio file '" + info.audioPath + "': " + strerror(errno));
	}

	// The temporary file reserves its name; ffmpeg then overwrites it.
	status_t status = fFile.Create(fPath);
	if (status == B_OK)
		status = fFile.CloseStream();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());

	status = fProcess.Start(ffmpeg, Arguments(fContainer, info, fFile.Path()));
	if (status != B_OK)
		return Fail(status, fProcess.ErrorMessage());
	return B_OK;
}

status_t VideoSink::DoWriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	if (fEncoderDone)
		return B_OK;
	const size_t rowBytes = size_t(fWidth) * 4;
	const uint8* frame = bgra;
	if (size_t(bytesPerRow) != rowBytes) {
		fPacked.resize(rowBytes * size_t(fHeight));
		for (int32 y = 0; y < fHeight; y++)
			memcpy(&fPacked[rowBytes * y], bgra + size_t(y) * size_t(bytesPerRow), rowBytes);
		frame = fPacked.data();
	}
	if (fProcess.Write(frame, rowBytes * size_t(fHeight)) != B_OK)
		return EncoderStopped();
	return B_OK;
}

status_t VideoSink::DoFinish()
{
	if (FrameCount() == 0)
		return Fail(B_BAD_VALUE, "no frames were rendered, so '" + fPath + "' was not written");

	if (!fEncoderDone && fProcess.Wait() != B_OK)
		return ReportFailure();
	status_t status = fFile.Commit();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

void VideoSink::DoAbort()
{
	fProcess.Kill();
	fFile.Discard();
}

status_t VideoSink::EncoderStopped()
{
	// ffmpeg has closed its input: either it is done, because the sound
	// ended, or it failed. Its exit status tells which.
	if (fProcess.Wait() == B_OK) {
		fEncoderDone = true;
		return B_OK;
	}
	return ReportFailure();
}

status_t VideoSink::ReportFailure()
{
	std::string output = fProcess.ErrorOutput();
	return Fail(B_ERROR,
		"ffmpeg failed (" + fProcess.ErrorMessage() + ")"
			+ (output.empty() ? std::string() : ": " + output));
}
