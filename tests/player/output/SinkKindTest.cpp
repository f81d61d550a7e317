#include "FolderSink.h"
#include "SinkFactory.h"
#include "SinkTestSupport.h"

#include "Ffmpeg.h"
#include "Files.h"
#include "Gif.h"
#include "Png.h"
#include "Scoped.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

// What every kind of sink promises, checked for each kind: the frames it
// keeps, at the size asked for; its file appearing only when complete;
// nothing left behind by an abort, a failed write or a render without
// frames; an error at Begin for a folder that is missing or not writable.
// The sinks come from the factory, by the output's name, as render makes
// them. Where an encoder is not the point, videos use a stand-in ffmpeg that
// swallows its input.

namespace {

enum Format { kPng, kFolder, kApng, kGif, kVideo };

struct SinkKind {
	const char* name;
	// The file in the test's folder; empty for the folder itself.
	const char* file;
	Format format;
};

const SinkKind kAllKinds[] = {
	{"Png", "still.png", kPng},
	{"Folder", "", kFolder},
	{"Apng", "anim.apng", kApng},
	{"Gif", "anim.gif", kGif},
	{"Mp4", "movie.mp4", kVideo},
	{"Webm", "movie.webm", kVideo},
};

// The kinds that write pictures themselves, exactly.
const SinkKind kPictureKinds[] = {
	{"Png", "still.png", kPng},
	{"Folder", "", kFolder},
	{"Apng", "anim.apng", kApng},
	{"Gif", "anim.gif", kGif},
};

// Names the kind in test listings, instead of its bytes.
void PrintTo(const SinkKind& kind, std::ostream* out)
{
	*out << kind.name;
}

std::string KindName(const testing::TestParamInfo<SinkKind>& info)
{
	return info.param.name;
}

// The output argument that names this kind's file in `folder`.
std::string Output(const SinkKind& kind, const std::string& folder)
{
	return kind.file[0] != '\0' ? folder + "/" + kind.file : folder + "/";
}

std::unique_ptr<FrameSink> MakeSink(const std::string& output)
{
	std::unique_ptr<FrameSink> sink;
	SinkFactory sinks;
	EXPECT_EQ(sinks.Create(output, SinkOptions(), &sink), B_OK) << sinks.ErrorMessage();
	return sink;
}

// The names a folder sink gives its first `count` pictures.
std::vector<std::string> FrameNames(int64 count)
{
	std::vector<std::string> names;
	for (int64 i = 1; i <= count; i++)
		names.push_back(FolderSink::FrameName(i));
	return names;
}

// What a reader finds in a finished output.
struct Written {
	int32 width = 0;
	int32 height = 0;
	int64 frames = 0;
	// The pictures kept exactly, in order: the one frame of a still, every
	// frame of the others; none of a video, which is lossy.
	std::vector<std::vector<uint32>> pictures;
};

Written ReadBack(const SinkKind& kind, const TempFolder& folder)
{
	Written written;
	const std::string path = folder / kind.file;
	switch (kind.format) {
		case kPng:
		case kApng: {
			std::vector<PngChunk> chunks = ReadPngChunks(path);
			if (chunks.empty() || chunks[0].type != "IHDR") {
				ADD_FAILURE() << path << " does not start with IHDR";
				break;
			}
			written.width = int32(Big32(&chunks[0].data[0]));
			written.height = int32(Big32(&chunks[0].data[4]));
			if (kind.format == kPng) {
				Picture picture;
				EXPECT_TRUE(ReadPng(path, &picture)) << path;
				written.frames = 1;
				written.pictures.push_back(picture.pixels);
				break;
			}
			if (chunks.size() < 2 || chunks[1].type != "acTL") {
				ADD_FAILURE() << path << " has no acTL after IHDR";
				break;
			}
			written.frames = Big32(&chunks[1].data[0]);
			written.pictures = DecodeApngFrames(chunks);
			break;
		}
		case kFolder:
			for (const std::string& name : folder.Names()) {
				Picture picture;
				EXPECT_TRUE(ReadPng(folder / name, &picture)) << name;
				written.width = picture.width;
				written.height = picture.height;
				written.frames++;
				written.pictures.push_back(picture.pixels);
			}
			break;
		case kGif: {
			GifFile gif;
			std::string error;
			EXPECT_TRUE(DecodeGif(ReadFile(path), &gif, &error)) << error;
			written.width = gif.width;
			written.height = gif.height;
			written.frames = int64(gif.frames.size());
			for (const GifFrame& frame : gif.frames)
				written.pictures.push_back(frame.pixels);
			break;
		}
		case kVideo: {
			std::vector<std::map<std::string, std::string>> streams = ProbeStreams(path);
			if (streams.empty()) {
				ADD_FAILURE() << "no streams in " << path;
				break;
			}
			written.width = atoi(streams[0]["width"].c_str());
			written.height = atoi(streams[0]["height"].c_str());
			written.frames = atoi(streams[0]["nb_read_frames"].c_str());
			break;
		}
	}
	return written;
}

// The files ffmpeg reads the output from, each one picture or animation.
std::vector<std::string> DecodableFiles(const SinkKind& kind, const TempFolder& folder)
{
	if (kind.format != kFolder)
		return {folder / kind.file};
	std::vector<std::string> files;
	for (const std::string& name : folder.Names())
		files.push_back(folder / name);
	return files;
}

void ExpectEnlarged(const std::vector<uint32>& pixels, const TestFrame& frame, int32 scale)
{
	const int32 width = frame.width * scale;
	const int32 height = frame.height * scale;
	ASSERT_EQ(pixels.size(), size_t(width) * size_t(height));
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			ASSERT_EQ(
				pixels[size_t(y) * size_t(width) + size_t(x)], frame.Get(x / scale, y / scale))
				<< "at " << x << "," << y;
		}
	}
}

// Frames of noise: they compress badly, so files grow quickly.
status_t WriteNoise(FrameSink* sink, int32 count)
{
	TestFrame frame(250, 100);
	uint32 state = 7;
	for (int32 i = 0; i < count; i++) {
		for (int32 y = 0; y < 100; y++) {
			for (int32 x = 0; x < 250; x++) {
				state = state * 1103515245u + 12345u;
				frame.Set(x, y, (state >> 8) & 0xe0e0e0);
			}
		}
		status_t status = WriteTestFrame(sink, frame);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

class SinkKindTest : public testing::TestWithParam<SinkKind> {
protected:
	// Puts a stand-in ffmpeg that reads its input and writes nothing first
	// on PATH, for the rest of the test.
	void UseFakeEncoder()
	{
		WriteFakeFfmpeg(fBin.Path(), "exec /bin/cat > /dev/null");
		fPath.reset(new ScopedEnvironment("PATH", fBin.Path().c_str()));
	}

	void TearDown() override { fPath.reset(); }

	TempFolder fBin;
	std::unique_ptr<ScopedEnvironment> fPath;
};

class PictureSinkKindTest : public SinkKindTest {};

} // namespace

TEST_P(SinkKindTest, KeepsEveryFrameEnlargedAndShowsOnlyWholeFiles)
{
	const SinkKind& kind = GetParam();
	if (kind.format == kVideo && FindFfmpeg().empty()) {
		GTEST_SKIP() << "ffmpeg is not installed";
	}
	const int32 kFrames = 4;
	const int32 kScale = 3;
	std::vector<TestFrame> frames;
	for (int32 i = 0; i < kFrames; i++)
		frames.push_back(ShapesFrame(40, 20, uint32(i)));

	TempFolder folder;
	const std::string output = Output(kind, folder.Path());
	std::unique_ptr<FrameSink> sink = MakeSink(output);
	ASSERT_EQ(sink->Begin(Info(40, 20, 10, kScale)), B_OK) << sink->ErrorMessage();
	for (int32 i = 0; i < kFrames; i++) {
		ASSERT_EQ(WriteTestFrame(sink.get(), frames[size_t(i)]), B_OK) << sink->ErrorMessage();
		// A folder's pictures appear one by one, each whole; a file only at
		// Finish.
		if (kind.format == kFolder) {
			EXPECT_EQ(folder.Names(), FrameNames(i + 1));
		} else {
			EXPECT_FALSE(Exists(output));
		}
	}
	ASSERT_EQ(sink->Finish(), B_OK) << sink->ErrorMessage();
	EXPECT_EQ(folder.Names(),
		kind.format == kFolder ? FrameNames(kFrames) : std::vector<std::string>({kind.file}));

	Written written = ReadBack(kind, folder);
	EXPECT_EQ(written.width, 40 * kScale);
	EXPECT_EQ(written.height, 20 * kScale);
	// A still keeps the last frame; it was shown last.
	const int32 first = kind.format == kPng ? kFrames - 1 : 0;
	EXPECT_EQ(written.frames, kFrames - first);
	if (kind.format == kVideo)
		return;
	ASSERT_EQ(written.pictures.size(), size_t(kFrames - first));
	for (size_t i = 0; i < written.pictures.size(); i++) {
		SCOPED_TRACE(testing::Message() << "frame " << first + int32(i));
		ExpectEnlarged(written.pictures[i], frames[size_t(first) + i], kScale);
	}
}

TEST_P(SinkKindTest, NoFramesWritesNothing)
{
	const SinkKind& kind = GetParam();
	UseFakeEncoder();
	TempFolder folder;
	std::unique_ptr<FrameSink> sink = MakeSink(Output(kind, folder.Path()));
	ASSERT_EQ(sink->Begin(Info(10, 10)), B_OK) << sink->ErrorMessage();
	if (kind.format == kFolder) {
		// An empty folder is the true result of no frames.
		EXPECT_EQ(sink->Finish(), B_OK) << sink->ErrorMessage();
	} else {
		EXPECT_NE(sink->Finish(), B_OK);
		EXPECT_NE(sink->ErrorMessage().find("no frames"), std::string::npos)
			<< sink->ErrorMessage();
	}
	EXPECT_TRUE(folder.Names().empty());
}

TEST_P(SinkKindTest, AbortAndDestructionLeaveNothingBehind)
{
	const SinkKind& kind = GetParam();
	UseFakeEncoder();
	for (bool abort : {true, false}) {
		SCOPED_TRACE(abort ? "aborted" : "destroyed");
		TempFolder folder;
		const std::string output = Output(kind, folder.Path());
		std::unique_ptr<FrameSink> sink = MakeSink(output);
		ASSERT_EQ(sink->Begin(Info(250, 100)), B_OK) << sink->ErrorMessage();
		ASSERT_EQ(WriteNoise(sink.get(), 2), B_OK) << sink->ErrorMessage();
		if (kind.format != kFolder) {
			EXPECT_FALSE(Exists(output));
		}
		if (abort) {
			EXPECT_EQ(sink->Abort(), B_OK);
		}
		sink.reset();
		// A folder loses the pictures this render finished, too.
		EXPECT_TRUE(folder.Names().empty());
	}
}

TEST_P(SinkKindTest, MissingFolderIsAnErrorAtBegin)
{
	const SinkKind& kind = GetParam();
	UseFakeEncoder();
	TempFolder folder;
	// A folder output is made one level deep: its parent must exist.
	const std::string missing = folder / (kind.format == kFolder ? "missing/frames" : "missing");
	std::unique_ptr<FrameSink> sink = MakeSink(Output(kind, missing));
	EXPECT_NE(sink->Begin(Info(250, 100)), B_OK);
	EXPECT_NE(sink->ErrorMessage().find(missing), std::string::npos) << sink->ErrorMessage();
	EXPECT_TRUE(folder.Names().empty());
}

TEST_P(SinkKindTest, UnwritableFolderIsAnErrorAtBegin)
{
	const SinkKind& kind = GetParam();
	UseFakeEncoder();
	TempFolder folder;
	const std::string locked = folder / "locked";
	ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
	ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
	ASSERT_EQ(chmod(fBin.Path().c_str(), 0755), 0);
	const std::string output = Output(kind, locked);

	// The super-user writes anywhere, so the check runs as nobody in a child
	// process.
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
			_exit(2);
		std::unique_ptr<FrameSink> sink;
		SinkFactory sinks;
		if (sinks.Create(output, SinkOptions(), &sink) != B_OK)
			_exit(3);
		status_t status = sink->Begin(Info(250, 100));
		bool named = sink->ErrorMessage().find(locked) != std::string::npos;
		_exit(status == B_PERMISSION_DENIED && named ? 0 : 1);
	}
	int status;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << output;
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"locked"}));
}

TEST_P(PictureSinkKindTest, FailedWriteLeavesNothingBehind)
{
	const SinkKind& kind = GetParam();
	TempFolder folder;
	std::unique_ptr<FrameSink> sink = MakeSink(Output(kind, folder.Path()));
	status_t status;
	{
		// Files may not grow past 20 kB: the first noisy frame does not fit.
		ScopedFileSizeLimit limit(20000);
		status = sink->Begin(Info(250, 100));
		if (status == B_OK)
			status = WriteNoise(sink.get(), 3);
		if (status == B_OK)
			status = sink->Finish();
	}
	EXPECT_NE(status, B_OK);
	EXPECT_NE(sink->ErrorMessage().find("file too large"), std::string::npos)
		<< sink->ErrorMessage();
	EXPECT_TRUE(folder.Names().empty());
}

TEST_P(PictureSinkKindTest, AnotherDecoderReadsTheSameFrames)
{
	const SinkKind& kind = GetParam();
	if (FindFfmpeg().empty()) {
		GTEST_SKIP() << "ffmpeg is not installed";
	}
	std::vector<TestFrame> frames;
	for (uint32 i = 0; i < 3; i++)
		frames.push_back(i == 1 ? PatternFrame(40, 30, i, 56) : ShapesFrame(40, 30, i));
	TempFolder folder;
	std::unique_ptr<FrameSink> sink = MakeSink(Output(kind, folder.Path()));
	ASSERT_EQ(sink->Begin(Info(40, 30, 20)), B_OK) << sink->ErrorMessage();
	for (const TestFrame& frame : frames)
		ASSERT_EQ(WriteTestFrame(sink.get(), frame), B_OK) << sink->ErrorMessage();
	ASSERT_EQ(sink->Finish(), B_OK) << sink->ErrorMessage();

	std::vector<std::vector<uint32>> decoded;
	for (const std::string& file : DecodableFiles(kind, folder)) {
		std::vector<std::vector<uint32>> pictures = DecodeWithFfmpeg(file, 40, 30);
		decoded.insert(decoded.end(), pictures.begin(), pictures.end());
	}
	// A still keeps the last frame only.
	const size_t first = kind.format == kPng ? frames.size() - 1 : 0;
	ASSERT_EQ(decoded.size(), frames.size() - first);
	for (size_t i = 0; i < decoded.size(); i++) {
		SCOPED_TRACE(testing::Message() << "frame " << first + i);
		ExpectEnlarged(decoded[i], frames[first + i], 1);
	}
}

INSTANTIATE_TEST_SUITE_P(AllKinds, SinkKindTest, testing::ValuesIn(kAllKinds), KindName);
INSTANTIATE_TEST_SUITE_P(
	PictureKinds, PictureSinkKindTest, testing::ValuesIn(kPictureKinds), KindName);
