/*
 * Drives VideoSink through Begin, WriteFrame and Finish or Abort, and checks the status, the error
 * text and the files left behind. The first three tests encode with a real ffmpeg, look at the
 * result, and skip themselves where none is installed. Later ones put a shell script called ffmpeg
 * in a folder that is the whole PATH, so the script's exit status, its standard error and its
 * descriptor 3 decide what the sink sees. Such scripts must name other programs by full path, as
 * in /bin/cat. Programs and output usually get separate temporary folders, so that listing the
 * output folder shows just what the sink left there.
 */
#include "PipedProcess.h"
#include "SinkTestSupport.h"
#include "VideoSink.h"

#include "Ffmpeg.h"
#include "Files.h"
#include "Scoped.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "Wav.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Uses the index as the seed, so that frames of one video can differ. Stops at the first failing
// write and returns its status, which leaves the sink's message about that write in place for the
// caller.
status_t WriteFrames(FrameSink* sink, int32 width, int32 height, int32 count)
{
	for (int32 i = 0; i < count; i++) {
		TestFrame frame = PatternFrame(width, height, uint32(i), 8);
		status_t status = sink->WriteFrame(frame.bytes.data(), frame.bytesPerRow);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

} // namespace

TEST(VideoSinkTest, EncodesVideosThatProbeCorrectly)
{
	if (FindFfmpeg().empty())
		GTEST_SKIP() << "ffmpeg is not installed";
	TempFolder audioFolder;
	// Kept outside the output folder, because the test later expects that folder to hold the video
	// and nothing else.
	const std::string audio = audioFolder / "tone.wav";
	WriteWav(audio, 2 * 44100, 44100, 2, 440);

	struct Case {
		const char* name;
		VideoSink::Container container;
		int32 width;
		int32 height;
		bool withAudio;
		const char* videoCodec;
		const char* audioCodec;
		// The size expected in the finished stream, each side rounded up to an even number: 25x11
		// becomes 26x12, while 250x100 stays as it is.
		int32 probedWidth;
		int32 probedHeight;
	};
	const Case cases[] = {
		{"movie.mp4", VideoSink::kMp4, 250, 100, true, "h264", "aac", 250, 100},
		{"movie.webm", VideoSink::kWebm, 250, 100, true, "vp9", "opus", 250, 100},
		// An odd size is padded to the even one that 4:2:0 needs.
		{"odd.mkv", VideoSink::kMatroska, 25, 11, false, "h264", nullptr, 26, 12},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TempFolder folder;
		const std::string path = folder / c.name;
		VideoSink sink(path, c.container);
		ASSERT_EQ(sink.Begin(Info(c.width, c.height, 10, 1, c.withAudio ? audio : "")), B_OK)
			<< sink.ErrorMessage();
		ASSERT_EQ(WriteFrames(&sink, c.width, c.height, 10), B_OK) << sink.ErrorMessage();
		// All frames are written by now, yet the target may appear only once Finish has succeeded.
		EXPECT_FALSE(Exists(path));
		ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();
		EXPECT_EQ(folder.Names(), std::vector<std::string>({c.name}));

		// Not const, because looking up a key with [] may insert it. A key that ffprobe did not
		// report then reads as an empty string and fails its comparison. The size is asserted
		// first, so that streams[1] is touched only when it exists.
		std::vector<std::map<std::string, std::string>> streams = ProbeStreams(path);
		ASSERT_EQ(streams.size(), c.withAudio ? 2u : 1u);
		EXPECT_EQ(streams[0]["codec_type"], "video");
		EXPECT_EQ(streams[0]["codec_name"], c.videoCodec);
		EXPECT_EQ(streams[0]["width"], std::to_string(c.probedWidth));
		EXPECT_EQ(streams[0]["height"], std::to_string(c.probedHeight));
		EXPECT_EQ(streams[0]["pix_fmt"], "yuv420p");
		// The audio is two seconds long, and the video ends with its frames.
		EXPECT_EQ(streams[0]["nb_read_frames"], "10");
		if (c.withAudio) {
			EXPECT_EQ(streams[1]["codec_type"], "audio");
			EXPECT_EQ(streams[1]["codec_name"], c.audioCodec);
		}

		// The container check passes the whole file and no shorter one.
		EXPECT_EQ(VideoSink::ContainerFault(c.container, path), "");
		const std::vector<uint8> bytes = ReadFile(path);
		// Counts of bytes taken off the end: one byte, sixteen, half the file, and all but the
		// first eight. The last count relies on the file being longer than eight bytes, since
		// size_t would wrap around otherwise.
		for (size_t cut : {size_t(1), size_t(16), bytes.size() / 2, bytes.size() - 8}) {
			// Written after the folder's names were compared, so the extra file does not upset
			// that check. Each cut overwrites the one before.
			const std::string shorter = folder / "shorter";
			WriteFile(shorter, std::vector<uint8>(bytes.begin(), bytes.end() - long(cut)));
			EXPECT_NE(VideoSink::ContainerFault(c.container, shorter), "") << cut;
		}
	}
}

TEST(VideoSinkTest, Mp4HasItsIndexBeforeItsMedia)
{
	if (FindFfmpeg().empty())
		GTEST_SKIP() << "ffmpeg is not installed";
	TempFolder folder;
	const std::string path = folder / "start.mp4";
	VideoSink sink(path, VideoSink::kMp4);
	ASSERT_EQ(sink.Begin(Info(64, 32, 10)), B_OK) << sink.ErrorMessage();
	ASSERT_EQ(WriteFrames(&sink, 64, 32, 5), B_OK) << sink.ErrorMessage();
	ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();
	const std::string text = ReadText(path);
	// In an MP4 file moov is the index and mdat the media data. A player can start before it has
	// the whole file only when the index comes first. The search covers the binary content too,
	// since std::string does not stop at zero bytes.
	const size_t moov = text.find("moov");
	const size_t mdat = text.find("mdat");
	ASSERT_NE(moov, std::string::npos);
	ASSERT_NE(mdat, std::string::npos);
	EXPECT_LT(moov, mdat);
}

TEST(VideoSinkTest, SoundEndingFirstGoesOnInSilence)
{
	if (FindFfmpeg().empty())
		GTEST_SKIP() << "ffmpeg is not installed";
	// Every frame is in the video, also those after the sound.
	TempFolder folder;
	const std::string audio = folder / "short.wav";
	// 4000 samples at 8000 Hz last half a second, while the 200 frames at 10 per second last
	// twenty. If the output ended with the sound, only about five frames would be left.
	WriteWav(audio, 4000, 8000, 1, 440);
	const std::string path = folder / "short.mp4";
	VideoSink sink(path, VideoSink::kMp4);
	ASSERT_EQ(sink.Begin(Info(250, 100, 10, 1, audio)), B_OK) << sink.ErrorMessage();
	ASSERT_EQ(WriteFrames(&sink, 250, 100, 200), B_OK) << sink.ErrorMessage();
	ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();

	std::vector<std::map<std::string, std::string>> streams = ProbeStreams(path);
	ASSERT_EQ(streams.size(), 2u);
	EXPECT_EQ(streams[0]["nb_read_frames"], "200");
	EXPECT_EQ(streams[1]["codec_name"], "aac");
}

TEST(VideoSinkTest, FfmpegMissingFromPathIsAClearError)
{
	TempFolder folder;
	// A folder called ffmpeg, and a file called ffmpeg that is not
	// executable, are not the program.
	TempFolder decoys;
	ASSERT_EQ(mkdir((decoys / "ffmpeg").c_str(), 0755), 0);
	TempFolder plain;
	FILE* file = fopen((plain / "ffmpeg").c_str(), "w");
	ASSERT_NE(file, nullptr);
	fclose(file);
	chmod((plain / "ffmpeg").c_str(), 0644);

	// The search paths are an empty one, one of empty entries only, one with both decoys around an
	// empty entry, and a folder that does not exist.
	const std::string paths[] = {"", ":", decoys.Path() + "::" + plain.Path(), folder / "nowhere"};
	for (const std::string& path : paths) {
		ScopedEnvironment environment("PATH", path.c_str());
		VideoSink sink(folder / "movie.mp4", VideoSink::kMp4);
		EXPECT_EQ(sink.Begin(Info(250, 100, 30)), B_NAME_NOT_FOUND) << path;
		EXPECT_EQ(sink.ErrorMessage(), "ffmpeg not found on PATH");
		EXPECT_TRUE(folder.Names().empty());
	}
}

TEST(VideoSinkTest, FindExecutableSearchesEachFolderInTurn)
{
	TempFolder first;
	TempFolder second;
	WriteFakeFfmpeg(second.Path(), "exit 0");
	// The empty entry and the folder without the program must not end the search. The trailing
	// slash on the second folder must not be doubled in the result.
	const std::string searchPath = first.Path() + "::" + second.Path() + "/:" + first.Path();
	EXPECT_EQ(
		PipedProcess::FindExecutable("ffmpeg", searchPath.c_str()), second.Path() + "/ffmpeg");
	EXPECT_EQ(PipedProcess::FindExecutable("ffmpeg", first.Path().c_str()), "");
	EXPECT_EQ(PipedProcess::FindExecutable("ffmpeg", nullptr), "");
}

TEST(VideoSinkTest, ArgumentsReachFfmpegUnchanged)
{
	// Names full of what a shell would act on.
	TempFolder bin;
	TempFolder folder;
	const std::string record = bin / "arguments";
	// Records the arguments one per line, then reads its input to the end, so that writing the
	// frames does not fail on a closed pipe.
	WriteFakeFfmpeg(bin.Path(),
		"printf '%s\\n' \"$@\" > '" + record
			+ "'\n"
			  "/bin/cat > /dev/null\nexit 0");
	const std::string audio = folder / "-my song $(touch pwned) 'q\" ;.wav";
	WriteWav(audio, 800, 8000, 1, 440);
	const std::string output = folder / "-out `touch pwned` *.mp4";

	ScopedEnvironment environment("PATH", bin.Path().c_str());
	VideoSink sink(output, VideoSink::kMp4);
	ASSERT_EQ(sink.Begin(Info(250, 100, 29.97, 1, audio)), B_OK) << sink.ErrorMessage();
	ASSERT_EQ(WriteFrames(&sink, 250, 100, 3), B_OK);
	// The stand-in writes no video, so there is none to keep.
	EXPECT_EQ(sink.Finish(), B_ERROR);

	std::vector<std::string> arguments = ReadLines(record);
	// Looks for the run as neighbours in the given order, so an option counts only when its value
	// follows it directly.
	auto has = [&arguments](const std::vector<std::string>& run) {
		return std::search(arguments.begin(), arguments.end(), run.begin(), run.end())
			!= arguments.end();
	};
	EXPECT_TRUE(has({"-loglevel", "error"}));
	// In memory a B_RGB32 pixel starts with its blue byte, hence bgra. These options describe the
	// raw frames on standard input, so they have to stand before the "-i" they belong to.
	EXPECT_TRUE(
		has({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "250x100", "-r", "29.97", "-i", "-"}));
	EXPECT_TRUE(has({"-i", "file:" + audio}));
	EXPECT_TRUE(has({"-c:v", "libx264"}));
	EXPECT_TRUE(has({"-c:a", "aac"}));
	EXPECT_TRUE(has({"-pix_fmt", "yuv420p"}));
	// apad lengthens the sound without end and -shortest stops at the end of the video. Together
	// they fill up short sound and cut long sound; apad alone would never finish.
	EXPECT_TRUE(has({"-af", "apad", "-shortest"}));
	EXPECT_TRUE(has({"-progress", "pipe:3"}));
	EXPECT_TRUE(has({"-movflags", "+faststart"}));
	// ffmpeg writes the temporary file beside the target, which Finish
	// then renames.
	ASSERT_FALSE(arguments.empty());
	// Compares only the start of the last argument: 5 characters for "file:", the folder, and 2
	// for "/.". The rest of the temporary name is left open.
	EXPECT_EQ(
		arguments.back().substr(0, 5 + folder.Path().size() + 2), "file:" + folder.Path() + "/.");
	// A shell expanding either name would have run touch, which creates the file in the current
	// folder, so that place is checked as well.
	EXPECT_FALSE(Exists(folder / "pwned"));
	EXPECT_FALSE(Exists("pwned"));
	// The one name left is the sound file. The failed Finish kept neither the temporary file nor
	// the target.
	EXPECT_EQ(folder.Names().size(), 1u);
}

// A stand-in that reads every frame and reports encoding all 100.
const char* const kAllFramesReported =
	"/bin/cat > /dev/null\nprintf 'frame=100\\nprogress=end\\n' >&3\nexit 0";

TEST(VideoSinkTest, FailingEncoderIsReportedInItsOwnWords)
{
	struct Case {
		const char* what;
		const char* script;
		const char* message;
	};
	// The message is matched as a part of the sink's text. Where several error lines are printed
	// the last one counts, as with "broke", unless an earlier one gives a system reason such as a
	// full disk. The loop "for last" leaves the final argument in $last, which is the temporary
	// output, and the sink must answer with the target's name instead.
	const Case cases[] = {
		{"fails at once", "echo 'fake: no such encoder' >&2\nexit 3",
			"(exit status 3): fake: no such encoder"},
		{"fails at the end",
			"/bin/cat > /dev/null\necho 'fake: muxer' >&2\necho 'broke' >&2\n"
			"exit 1",
			"ffmpeg failed (exit status 1): broke"},
		{"is killed", "kill -KILL $$", "(ended by signal 9)"},
		// Status 0 proves nothing by itself.
		{"writes nothing", "/bin/cat > /dev/null\nexit 0",
			"(ended without a last progress report)"},
		{"stops reading", "/usr/bin/head -c 1000 > /dev/null\nexit 0",
			"(stopped reading after frame"},
		{"encodes fewer frames",
			"/bin/cat > /dev/null\nprintf 'frame=99\\nprogress=end\\n' >&3\nexit 0",
			"(encoded 99 of 100 frames)"},
		{"writes an empty file", kAllFramesReported, "the video is not whole: the file is empty"},
		{"reports an error", "/bin/cat > /dev/null\necho 'Error closing file' >&2\nexit 0",
			"ffmpeg failed (exit status 0): Error closing file"},
		{"names its output",
			"/bin/cat > /dev/null\nfor last; do :; done\n"
			"echo \"Error writing trailer of $last: No space left on device\" >&2\nexit 0",
			"movie.mp4: no space left on device"},
		{"says why before its last line",
			"/bin/cat > /dev/null\n"
			"echo 'Could not write header for output file #0: No space left on device' >&2\n"
			"printf 'Error initializing output stream 0:1 -- ' >&2\nexit 1",
			"movie.mp4: no space left on device"},
		{"names its output with another reason",
			"/bin/cat > /dev/null\nfor last; do :; done\n"
			"echo \"Error closing file $last: Broken pipe\" >&2\nexit 1",
			"movie.mp4: broken pipe"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TempFolder bin;
		TempFolder folder;
		WriteFakeFfmpeg(bin.Path(), c.script);
		ScopedEnvironment environment("PATH", bin.Path().c_str());

		VideoSink sink(folder / "movie.mp4", VideoSink::kMp4);
		ASSERT_EQ(sink.Begin(Info(250, 100, 30)), B_OK) << sink.ErrorMessage();
		// An encoder that is gone makes a write fail at the latest when
		// the pipe is full; this process survives the broken pipe.
		status_t status = WriteFrames(&sink, 250, 100, 100);
		// A failure may show up in a write or only at the end, depending on the script and on
		// timing. The 100 frames of 100000 bytes each are far more than a pipe holds, so an
		// encoder that stops reading cannot go unnoticed. Finish is called only when no write has
		// failed.
		if (status == B_OK)
			status = sink.Finish();
		EXPECT_EQ(status, B_ERROR);
		EXPECT_NE(sink.ErrorMessage().find(c.message), std::string::npos) << sink.ErrorMessage();
		// Messages stay on one line even when the encoder printed several.
		EXPECT_EQ(sink.ErrorMessage().find('\n'), std::string::npos);
		EXPECT_TRUE(folder.Names().empty());
	}
}

TEST(VideoSinkTest, MissingAudioFileIsAnErrorAtBegin)
{
	TempFolder bin;
	TempFolder folder;
	// With an encoder on the PATH, B_NAME_NOT_FOUND cannot mean a missing ffmpeg, which gives the
	// same status. The message must name the sound file.
	WriteFakeFfmpeg(bin.Path(), "/bin/cat > /dev/null");
	ScopedEnvironment environment("PATH", bin.Path().c_str());
	const std::string audio = folder / "no-such-song.flac";
	VideoSink sink(folder / "movie.webm", VideoSink::kWebm);
	EXPECT_EQ(sink.Begin(Info(250, 100, 30, 1, audio)), B_NAME_NOT_FOUND);
	EXPECT_NE(sink.ErrorMessage().find(audio), std::string::npos) << sink.ErrorMessage();
	EXPECT_TRUE(folder.Names().empty());
}

TEST(VideoSinkTest, PicturesBeyondEightKAreRefusedBeforeTheEncoderStarts)
{
	// Encoders take memory in proportion to the picture: one over either
	// bound is refused at Begin in one line, the scale counted, and no
	// encoder starts; one at the bound starts it with its whole size.
	const std::string kLimits = " pixels is larger than this output takes (8192 pixels on a side, "
								"33177600 in all): use a smaller scale";
	struct Case {
		const char* what;
		SinkInfo info;
		// Accepted sizes are written as the encoder's argument, "8192x100", and refused ones as in
		// the error text, "8193 x 100". Both are the size after scaling, so 2049 at scale 4 gives
		// 8196.
		const char* size;
		bool accepted;
	};
	// The bound on all pixels is 7680 * 4320 = 33177600, which 8192 * 4050 meets exactly. One more
	// row of 8192 gives 33185792 and is refused although both sides are within 8192.
	const Case cases[] = {
		{"a width of a side", Info(8192, 100), "8192x100", true},
		{"a width over a side", Info(8193, 100), "8193 x 100", false},
		{"a height of a side", Info(100, 8192), "100x8192", true},
		{"a height over a side", Info(100, 8193), "100 x 8193", false},
		{"8K", Info(7680, 4320), "7680x4320", true},
		{"a row more than 8K", Info(7680, 4321), "7680 x 4321", false},
		{"a whole side at 8K's pixels", Info(8192, 4050), "8192x4050", true},
		{"a whole side past 8K's pixels", Info(8192, 4051), "8192 x 4051", false},
		{"a side over once scaled", Info(2049, 100, 30, 4), "8196 x 400", false},
		{"8K's pixels passed once scaled", Info(1920, 1081, 30, 4), "7680 x 4324", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TempFolder bin;
		TempFolder folder;
		// The stand-in says it started, with its arguments, and reads on.
		const std::string started = bin / "started";
		// The list is written under another name and then renamed, so that once the file exists it
		// is complete. Without this the test could read half a list.
		WriteFakeFfmpeg(bin.Path(),
			"printf '%s\\n' \"$@\" > '" + started + ".part' && /bin/mv '" + started + ".part' '"
				+ started + "'\nexec /bin/cat > /dev/null");
		ScopedEnvironment environment("PATH", bin.Path().c_str());

		VideoSink sink(folder / "movie.webm", VideoSink::kWebm);
		const status_t status = sink.Begin(c.info);
		if (!c.accepted) {
			EXPECT_EQ(status, B_BAD_VALUE);
			EXPECT_EQ(sink.ErrorMessage(), "a picture of " + std::string(c.size) + kLimits);
			// Begin stopped before the temporary file the encoder writes.
			EXPECT_TRUE(folder.Names().empty());
			EXPECT_FALSE(Exists(started));
			continue;
		}
		ASSERT_EQ(status, B_OK) << sink.ErrorMessage();
		// The encoder runs beside this process, so Begin can return before the script has recorded
		// anything.
		ASSERT_TRUE(WaitFor([&] { return Exists(started); }));
		const std::vector<std::string> arguments = ReadLines(started);
		EXPECT_NE(std::find(arguments.begin(), arguments.end(), c.size), arguments.end());
		// No frame was written, so Abort has to end an encoder still waiting for input and remove
		// its temporary file.
		sink.Abort();
		EXPECT_TRUE(folder.Names().empty());
	}
}
