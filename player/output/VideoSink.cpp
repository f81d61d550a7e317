#include "VideoSink.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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

// How much of ffmpeg's progress reports EncodedFrames reads from the end:
// more than one whole report.
static const size_t kProgressTail = 2048;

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

	// Progress reports go to descriptor 3: their last one counts the frames.
	std::vector<std::string> arguments = {"-hide_banner", "-nostats", "-loglevel", "error",
		"-progress", "pipe:3", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", size, "-r", rate,
		"-i", "-"};
	const bool streamedSound = info.audioPath.empty() && info.soundRate > 0;
	if (!info.audioPath.empty()) {
		arguments.push_back("-i");
		arguments.push_back("file:" + info.audioPath);
	} else if (streamedSound) {
		// Raw samples on descriptor 4, read on a thread of their own with
		// room to queue, so that neither input waits for the other.
		arguments.insert(arguments.end(),
			{"-thread_queue_size", "1024", "-probesize", "32", "-analyzeduration", "0", "-f",
				"f32le", "-ar", std::to_string(info.soundRate), "-ac",
				std::to_string(info.soundChannels), "-i", "pipe:4"});
	}
	arguments.push_back("-map");
	arguments.push_back("0:v:0");
	if (!info.audioPath.empty() || streamedSound) {
		arguments.push_back("-map");
		arguments.push_back("1:a:0");
		// The sound goes on in silence for as long as there are frames, and
		// ends with them: every frame is in the video.
		arguments.insert(arguments.end(), {"-af", "apad", "-shortest"});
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
	arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p"});
	if (container == kMp4) {
		arguments.push_back("-movflags");
		arguments.push_back(outputPath.empty() ? "frag_keyframe+empty_moov" : "+faststart");
	}
	const char* format = container == kMp4 ? "mp4" : container == kWebm ? "webm" : "matroska";
	arguments.insert(arguments.end(),
		{"-f", format, outputPath.empty() ? std::string("pipe:1") : "file:" + outputPath});
	return arguments;
}

status_t VideoSink::DoBegin(const SinkInfo& info)
{
	fWidth = info.width;
	fHeight = info.height;

	std::string ffmpeg = PipedProcess::FindExecutable("ffmpeg", getenv("PATH"));
	if (ffmpeg.empty())
		return Fail(B_NAME_NOT_FOUND, "ffmpeg not found on PATH");
	if (!info.audioPath.empty() && access(info.audioPath.c_str(), R_OK) != 0) {
		return Fail(B_NAME_NOT_FOUND,
			"cannot read audio file '" + info.audioPath + "': " + TempFile::SystemError(errno));
	}

	// The temporary file reserves its name; ffmpeg then overwrites it. A
	// stream is handed to ffmpeg as its standard output.
	status_t status = fFile.Create(fPath);
	if (status == B_OK && fFile.IsStreaming())
		fProcess.SetOutput(fFile.Descriptor());
	else if (status == B_OK)
		status = fFile.CloseStream();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());

	fSoundChannels = info.audioPath.empty() && info.soundRate > 0 ? info.soundChannels : 0;
	fProcess.SetSecondInput(fSoundChannels > 0);
	status = fProcess.Start(ffmpeg, Arguments(fContainer, info, fFile.Path()));
	if (fFile.IsStreaming())
		fFile.CloseStream();
	if (status != B_OK)
		return Fail(status, fProcess.ErrorMessage());
	return B_OK;
}

status_t VideoSink::DoWriteSound(const float* samples, int64 frames)
{
	if (fSoundChannels <= 0)
		return B_OK;
	if (fProcess.WriteSecond(samples, size_t(frames) * size_t(fSoundChannels) * sizeof(float))
		!= B_OK) {
		status_t status = EndEncoder();
		if (status != B_OK)
			return status;
		return ReportFailure("stopped reading the sound");
	}
	return B_OK;
}

status_t VideoSink::DoWriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	const size_t rowBytes = size_t(fWidth) * 4;
	const uint8* frame = bgra;
	if (size_t(bytesPerRow) != rowBytes) {
		fPacked.resize(rowBytes * size_t(fHeight));
		for (int32 y = 0; y < fHeight; y++)
			memcpy(&fPacked[rowBytes * y], bgra + size_t(y) * size_t(bytesPerRow), rowBytes);
		frame = fPacked.data();
	}
	if (fProcess.Write(frame, rowBytes * size_t(fHeight)) != B_OK) {
		// ffmpeg closed its input before the last frame: it failed, whatever
		// its status says.
		status_t status = EndEncoder();
		if (status != B_OK)
			return status;
		return ReportFailure(
			"stopped reading after frame " + std::to_string(FrameCount()) + " of the video");
	}
	return B_OK;
}

status_t VideoSink::DoFinish()
{
	if (FrameCount() == 0)
		return Fail(B_BAD_VALUE, "no frames were rendered, so '" + fPath + "' was not written");
	status_t status = EndEncoder();
	if (status != B_OK)
		return status;

	const int64 encoded = EncodedFrames();
	if (encoded != FrameCount()) {
		return ReportFailure(encoded < 0 ? std::string("ended without a last progress report")
										 : "encoded " + std::to_string(encoded) + " of "
					+ std::to_string(FrameCount()) + " frames");
	}
	if (!fFile.IsStreaming()) {
		std::string fault = ContainerFault(fContainer, fFile.Path());
		if (!fault.empty())
			return Fail(B_ERROR, fPath + ": the video is not whole: " + fault);
	}
	status = fFile.Commit();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

void VideoSink::DoAbort()
{
	fProcess.Kill();
	fFile.Discard();
}

status_t VideoSink::EndEncoder()
{
	if (fProcess.Wait() != B_OK)
		return ReportFailure(fProcess.ErrorMessage());
	// At the error level, everything ffmpeg writes is an error, also when
	// it still ends with status 0 (as it does when the disk is full).
	if (!fProcess.ErrorOutput().empty())
		return ReportFailure("exit status 0");
	return B_OK;
}

int64 VideoSink::EncodedFrames() const
{
	const std::string text = "\n" + fProcess.SideOutput(kProgressTail);
	const size_t end = text.rfind("progress=end");
	if (end == std::string::npos)
		return -1;
	const size_t frame = text.rfind("\nframe=", end);
	if (frame == std::string::npos)
		return -1;
	return strtoll(text.c_str() + frame + 7, nullptr, 10);
}

status_t VideoSink::ReportFailure(const std::string& how)
{
	// ffmpeg's lines name the temporary file: the user knows the output by
	// its own name.
	std::vector<std::string> lines = fProcess.ErrorLines();
	const std::string temporary = fFile.Path();
	for (std::string& line : lines) {
		for (const std::string& name : {"file:" + temporary, temporary}) {
			size_t at;
			while (!temporary.empty() && (at = line.find(name)) != std::string::npos)
				line.replace(at, name.size(), fPath);
		}
	}

	// A disk that fails the encoder's writes is the cause, whichever line
	// says so: its only file is the output (what it says and its progress
	// go to memory). Then a line that names the output and a reason.
	static const int kWriteErrors[] = {ENOSPC, EDQUOT, EFBIG, EIO, EROFS};
	for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
		for (int error : kWriteErrors) {
			const std::string reason = strerror(error);
			if (line->size() >= reason.size()
				&& line->compare(line->size() - reason.size(), reason.size(), reason) == 0)
				return Fail(B_ERROR, fPath + ": " + TempFile::SystemError(error));
		}
	}
	for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
		// "Error closing file out.mp4: Broken pipe" says no more than
		// "out.mp4: broken pipe".
		const size_t named = line->find(fPath + ": ");
		if (named != std::string::npos && named + fPath.size() + 2 < line->size()) {
			std::string reason = line->substr(named + fPath.size() + 2);
			reason[0] = char(tolower(uint8(reason[0])));
			return Fail(B_ERROR, fPath + ": " + reason);
		}
	}
	const std::string last = lines.empty() ? std::string() : lines.back();
	return Fail(B_ERROR, "ffmpeg failed (" + how + ")" + (last.empty() ? "" : ": " + last));
}

namespace {

// Reads a file's bytes at given offsets, for the container checks.
class FileReader {
public:
	explicit FileReader(const std::string& path) : fFile(fopen(path.c_str(), "rb"))
	{
		struct stat st;
		if (fFile != nullptr && fstat(fileno(fFile), &st) == 0)
			fSize = st.st_size;
	}
	~FileReader()
	{
		if (fFile != nullptr)
			fclose(fFile);
	}
	off_t Size() const { return fSize; }
	bool Read(off_t offset, uint8* out, size_t size)
	{
		return fFile != nullptr && offset >= 0 && offset + off_t(size) <= fSize
			&& fseeko(fFile, offset, SEEK_SET) == 0 && fread(out, 1, size, fFile) == size;
	}

private:
	FILE* fFile;
	off_t fSize = -1;
};

uint64 Big(const uint8* bytes, int count)
{
	uint64 value = 0;
	for (int i = 0; i < count; i++)
		value = value << 8 | bytes[i];
	return value;
}

std::string Mp4Fault(FileReader* file)
{
	// The top-level boxes tile the file: ftyp first, the index (moov)
	// before the media data (mdat).
	off_t offset = 0;
	bool sawMoov = false;
	bool sawMdat = false;
	int index = 0;
	while (offset < file->Size()) {
		uint8 head[16];
		if (!file->Read(offset, head, 8))
			return "a box is cut off at byte " + std::to_string(int64(offset));
		uint64 size = Big(head, 4);
		const std::string type(reinterpret_cast<const char*>(head + 4), 4);
		if (size == 1) {
			if (!file->Read(offset + 8, head + 8, 8))
				return "a box is cut off at byte " + std::to_string(int64(offset));
			size = Big(head + 8, 8);
		} else if (size == 0)
			size = uint64(file->Size() - offset);
		if (size < 8 || size > uint64(file->Size() - offset))
			return "box '" + type + "' runs past the end of the file";
		if (index == 0 && type != "ftyp")
			return "the file does not start with a file type box";
		if (type == "moov")
			sawMoov = true;
		if (type == "mdat") {
			if (!sawMoov)
				return "the index does not come before the media data";
			sawMdat = true;
		}
		offset += off_t(size);
		index++;
	}
	if (!sawMoov || !sawMdat)
		return "the index or the media data is missing";
	return std::string();
}

// An EBML variable-length number at offset: its length in bytes, and its
// value with (for sizes) or without (for IDs) the length marker.
bool ReadVint(FileReader* file, off_t offset, bool keepMarker, int* length, uint64* value)
{
	uint8 bytes[8];
	if (!file->Read(offset, bytes, 1) || bytes[0] == 0)
		return false;
	int count = 1;
	while (!(bytes[0] & (0x80 >> (count - 1))))
		count++;
	if (!file->Read(offset, bytes, size_t(count)))
		return false;
	uint64 result = keepMarker ? bytes[0] : bytes[0] & (0xff >> count);
	for (int i = 1; i < count; i++)
		result = result << 8 | bytes[i];
	*length = count;
	*value = result;
	return true;
}

std::string MatroskaFault(FileReader* file)
{
	// The EBML header, then one segment whose size, written last, reaches
	// exactly to the end of the file.
	const uint64 kEbml = 0x1A45DFA3;
	const uint64 kSegment = 0x18538067;
	off_t offset = 0;
	for (uint64 expected : {kEbml, kSegment}) {
		int idLength, sizeLength;
		uint64 id, size;
		if (!ReadVint(file, offset, true, &idLength, &id) || id != expected
			|| !ReadVint(file, offset + idLength, false, &sizeLength, &size)) {
			return expected == kEbml ? "no Matroska header" : "no segment after the header";
		}
		// All ones: the size was never written.
		if (size == (uint64(1) << (7 * sizeLength)) - 1)
			return "the segment's size was never written";
		offset += idLength + sizeLength;
		if (size > uint64(file->Size() - offset))
			return "the segment runs past the end of the file";
		offset += off_t(size);
	}
	if (offset != file->Size())
		return "bytes after the segment";
	return std::string();
}

}

std::string VideoSink::ContainerFault(Container container, const std::string& path)
{
	FileReader file(path);
	if (file.Size() <= 0)
		return "the file is empty";
	return container == kMp4 ? Mp4Fault(&file) : MatroskaFault(&file);
}
