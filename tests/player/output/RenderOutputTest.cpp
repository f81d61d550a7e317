// The built player's render verb writing each kind of output where it can go
// wrong: a full disk (a real tmpfs of a few kilobytes), a full temporary
// folder, real signals in the middle of a render, outputs that exist
// already, links, FIFOs and standard output, and pictures too large to
// encode. Each case runs the program as a child and checks its status, its
// one line on standard error and what it left behind.

#include "FolderSink.h"
#include "VideoSink.h"

#include "Ffmpeg.h"
#include "Files.h"
#include "Gif.h"
#include "RunProgram.h"
#include "SmallDisk.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "Wav.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace {

const int32 kWidth = 250;
const int32 kHeight = 100;

std::vector<std::string> RenderArguments(const std::vector<std::string>& arguments)
{
	std::vector<std::string> command = {ZEDIZAZI_PATH, "render", "--quiet"};
	command.insert(command.end(), arguments.begin(), arguments.end());
	return command;
}

RunResult Render(const std::vector<std::string>& arguments,
	const std::map<std::string, std::string>& environment = {})
{
	return RunProgram(RenderArguments(arguments), environment);
}

// The lines of a program's standard error.
std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
	return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
	return text.size() >= suffix.size()
		&& text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Two seconds of a tone, to render in a moment.
std::string WriteTone(const TempFolder& folder)
{
	const std::string path = folder / "tone.wav";
	WriteWav(path, 2 * 44100, 44100, 2, 440);
	return path;
}

// A small file's text, or an empty string when it cannot be read (a
// process may end between listing /proc and reading it).
std::string ReadTextIfAny(const std::string& path)
{
	std::string text;
	FILE* file = fopen(path.c_str(), "r");
	if (file == nullptr)
		return text;
	char buffer[4096];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
		text.append(buffer, got);
	fclose(file);
	return text;
}

std::vector<std::string> ListFolder(const std::string& path)
{
	std::vector<std::string> names;
	DIR* dir = opendir(path.c_str());
	if (dir == nullptr)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	return names;
}

GifFile DecodeGifBytes(const std::string& bytes)
{
	GifFile gif;
	std::string error;
	EXPECT_TRUE(DecodeGif(std::vector<uint8>(bytes.begin(), bytes.end()), &gif, &error)) << error;
	return gif;
}

// The children of pid whose command name is name.
std::vector<pid_t> ChildrenNamed(pid_t pid, const std::string& name)
{
	std::vector<pid_t> children;
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return children;
	while (struct dirent* entry = readdir(proc)) {
		const pid_t child = atoi(entry->d_name);
		if (child <= 0)
			continue;
		const std::string stat = ReadTextIfAny("/proc/" + std::string(entry->d_name) + "/stat");
		const size_t open = stat.find('(');
		const size_t close = stat.rfind(')');
		if (open == std::string::npos || close == std::string::npos)
			continue;
		int parent = 0;
		char state;
		if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid
			&& stat.substr(open + 1, close - open - 1) == name)
			children.push_back(child);
	}
	closedir(proc);
	return children;
}

bool HasNameLike(const std::string& folder, const std::string& prefix, const std::string& suffix)
{
	for (const std::string& name : ListFolder(folder)) {
		if (StartsWith(name, prefix) && EndsWith(name, suffix))
			return true;
	}
	return false;
}

// True when a file whose name has prefix and suffix holds something.
bool HasBytesInNameLike(
	const std::string& folder, const std::string& prefix, const std::string& suffix)
{
	for (const std::string& name : ListFolder(folder)) {
		struct stat st;
		if (StartsWith(name, prefix) && EndsWith(name, suffix)
			&& stat((folder + "/" + name).c_str(), &st) == 0 && st.st_size > 0)
			return true;
	}
	return false;
}

} // namespace

// A disk that fills during the render: every kind of output fails with one
// line naming the output and the reason, a status of 1, and nothing on the
// disk (a folder's frames and the folder itself go too). The still is made
// large enough not to fit.
TEST(RenderOutputTest, FullDiskFailsInOneLineAndLeavesNothing)
{
	const std::string unavailable = SmallDisk::Unavailable();
	if (!unavailable.empty())
		GTEST_SKIP() << unavailable;
	const bool haveFfmpeg = !FindFfmpeg().empty();
	TempFolder folder;
	const std::string tone = WriteTone(folder);
	const std::string disk = folder / "disk";
	ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);

	const struct {
		const char* output;
		std::vector<std::string> options;
		// The file the message names, below the disk.
		const char* named;
		bool needsFfmpeg;
	} cases[] = {
		{"still.png", {"--scale", "8"}, "still.png", false},
		{"frames/", {}, "frames/frame-", false},
		{"anim.apng", {}, "anim.apng", false},
		{"anim.gif", {}, "anim.gif", false},
		{"movie.mp4", {}, "movie.mp4", true},
		{"movie.mkv", {}, "movie.mkv", true},
		{"movie.webm", {}, "movie.webm", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.output);
		if (c.needsFfmpeg && !haveFfmpeg)
			continue;
		SmallDisk small(disk, 4);
		std::vector<std::string> arguments = {tone, "--fps", "10", "-o", disk + "/" + c.output};
		arguments.insert(arguments.end(), c.options.begin(), c.options.end());
		// The temporary folder is the full disk too: the encoder's messages
		// must not need it.
		RunResult result = small.Run(RenderArguments(arguments), {{"TMPDIR", disk}});
		EXPECT_EQ(result.exitCode, 1) << result.err;
		const std::vector<std::string> lines = Lines(result.err);
		ASSERT_EQ(lines.size(), 1u) << result.err;
		EXPECT_TRUE(StartsWith(lines[0], "zedizazi: " + disk + "/" + c.named)) << lines[0];
		EXPECT_TRUE(EndsWith(lines[0], ": no space left on device")) << lines[0];
		EXPECT_TRUE(small.Left().empty()) << small.Left()[0];
	}
}

// The demo tune's sound is written to the temporary folder for the encoder;
// when that folder is the full disk, the render says so, and leaves nothing
// there or beside the output.
TEST(RenderOutputTest, FullTemporaryFolderSaysWhy)
{
	const std::string unavailable = SmallDisk::Unavailable();
	if (!unavailable.empty())
		GTEST_SKIP() << unavailable;
	if (FindFfmpeg().empty())
		GTEST_SKIP() << "ffmpeg is not installed";
	TempFolder folder;
	TempFolder out;
	const std::string disk = folder / "tmp";
	ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
	SmallDisk small(disk, 4);
	RunResult result = small.Run(RenderArguments({"-o", out / "demo.mp4"}), {{"TMPDIR", disk}});
	EXPECT_EQ(result.exitCode, 1) << result.err;
	const std::vector<std::string> lines = Lines(result.err);
	ASSERT_EQ(lines.size(), 1u) << result.err;
	EXPECT_TRUE(StartsWith(lines[0], "zedizazi: cannot write the temporary sound file " + disk))
		<< lines[0];
	EXPECT_TRUE(EndsWith(lines[0], ": no space left on device")) << lines[0];
	EXPECT_TRUE(small.Left().empty()) << small.Left()[0];
	EXPECT_TRUE(out.Names().empty());
}

// SIGINT, SIGTERM and SIGHUP in the middle of a render end it with status
// 128 + signal, stop the encoder and remove every temporary file: the
// output's beside it, and the video's sound in the temporary folder. The
// signal is sent once those files exist, to a render held stopped, so that
// it cannot have finished first.
TEST(RenderOutputTest, SignalsEndARenderAndRemoveItsTemporaries)
{
	const bool haveFfmpeg = !FindFfmpeg().empty();
	const struct {
		const char* output;
		int signal;
		bool video;
	} cases[] = {
		{"demo.mp4", SIGINT, true},
		{"demo.mp4", SIGTERM, true},
		{"demo.mp4", SIGHUP, true},
		{"demo.gif", SIGINT, false},
		{"demo.gif", SIGTERM, false},
		{"demo.gif", SIGHUP, false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.output << " " << strsignal(c.signal));
		if (c.video && !haveFfmpeg)
			continue;
		TempFolder out;
		TempFolder tmp;
		// The demo tune (its sound has no file of its own, so a video gets
		// a temporary one) at a high rate, so that the render takes a while.
		std::vector<std::string> command = RenderArguments({"--fps", "120", "-o", out / c.output});
		std::vector<char*> argv;
		for (std::string& argument : command)
			argv.push_back(&argument[0]);
		argv.push_back(nullptr);
		std::vector<std::string> environment;
		for (char** entry = environ; *entry != nullptr; entry++) {
			if (!StartsWith(*entry, "TMPDIR="))
				environment.push_back(*entry);
		}
		environment.push_back("TMPDIR=" + tmp.Path());
		std::vector<char*> envp;
		for (std::string& entry : environment)
			envp.push_back(&entry[0]);
		envp.push_back(nullptr);

		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		pid_t pid;
		ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
		posix_spawn_file_actions_destroy(&actions);

		// The output's temporary file has bytes once the render is under
		// way: for a video, once the encoder has read frames, so that it is
		// long since registered as the render's child.
		std::vector<pid_t> encoders;
		const bool started = WaitFor([&] {
			if (!HasBytesInNameLike(out.Path(), ".", ".tmp"))
				return false;
			if (!c.video)
				return true;
			encoders = ChildrenNamed(pid, "ffmpeg");
			return HasNameLike(tmp.Path(), "zedizazi-sound-", ".wav") && !encoders.empty();
		});
		kill(pid, SIGSTOP);
		int status;
		ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
		ASSERT_TRUE(WIFSTOPPED(status)) << "the render ended before its temporary files were seen";
		ASSERT_TRUE(started);
		kill(pid, c.signal);
		kill(pid, SIGCONT);
		ASSERT_EQ(waitpid(pid, &status, 0), pid);

		ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
		EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
		EXPECT_TRUE(out.Names().empty()) << out.Names()[0];
		EXPECT_TRUE(tmp.Names().empty()) << tmp.Names()[0];
		// The encoder was ended and reaped, not left to run or linger.
		for (pid_t encoder : encoders)
			EXPECT_EQ(kill(encoder, 0) == -1 ? errno : 0, ESRCH) << "ffmpeg " << encoder;
	}
}

// Videos are twice the window's size unless told: every pixel is a 2 x 2
// block, which 4:2:0 chroma keeps in its colour. The red peak markers of a
// lively frame stay red in the decoded video.
TEST(RenderOutputTest, VideosKeepTheMarkersRedAtTheirDefaultScale)
{
	if (FindFfmpeg().empty())
		GTEST_SKIP() << "ffmpeg is not installed";
	TempFolder folder;
	// Twelve seconds into the demo tune, at 10 fps: frame 120.
	RunResult result = Render({"--fps", "10", "--at", "12", "-o", folder / "still.png"});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	result = Render({"--fps", "10", "--no-audio", "-o", folder / "movie.mp4"});
	ASSERT_EQ(result.exitCode, 0) << result.err;

	RunResult still = RunProgram({FindFfmpeg(), "-v", "error", "-i", "file:" + folder / "still.png",
		"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
	RunResult frame = RunProgram({FindFfmpeg(), "-v", "error", "-i", "file:" + folder / "movie.mp4",
		"-vf", "select=eq(n\\,120)", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
	ASSERT_EQ(still.out.size(), size_t(kWidth * kHeight * 3)) << still.err;
	ASSERT_EQ(frame.out.size(), size_t(4 * kWidth * kHeight * 3)) << frame.err;

	// Within 40 of each primary: H.264's own loss at this quality, far
	// below what chroma shared with a neighbour does (over 100).
	const int kTolerance = 40;
	int32 markers = 0;
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++) {
			const uint8* pixel =
				reinterpret_cast<const uint8*>(&still.out[size_t(y * kWidth + x) * 3]);
			if (!(pixel[0] > 200 && pixel[1] < 100 && pixel[2] < 100))
				continue;
			markers++;
			for (int32 dy = 0; dy < 2; dy++) {
				for (int32 dx = 0; dx < 2; dx++) {
					const size_t at =
						(size_t(2 * y + dy) * size_t(2 * kWidth) + size_t(2 * x + dx)) * 3;
					const uint8* decoded = reinterpret_cast<const uint8*>(&frame.out[at]);
					for (int k = 0; k < 3; k++) {
						ASSERT_LE(abs(int(decoded[k]) - int(pixel[k])), kTolerance)
							<< "marker pixel " << x << "," << y << ", primary " << k;
					}
				}
			}
		}
	}
	EXPECT_GT(markers, 0) << "no red marker in the still";
}

// Outputs that are not plain files, and outputs that exist already.
TEST(RenderOutputTest, OutputsThatExistOrAreNoPlainFiles)
{
	TempFolder folder;
	const std::string tone = WriteTone(folder);
	const std::vector<std::string> quick = {tone, "--fps", "10"};
	auto render = [&](std::vector<std::string> arguments) {
		arguments.insert(arguments.begin(), quick.begin(), quick.end());
		return Render(arguments);
	};

	{
		SCOPED_TRACE("an existing file, then with -y");
		TempFolder out;
		WriteText(out / "old.gif", "old");
		RunResult result = render({"-o", out / "old.gif"});
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_EQ(result.err,
			"zedizazi: " + out / "old.gif" + ": the file exists already (give -y to replace it)\n");
		EXPECT_EQ(ReadText(out / "old.gif"), "old");
		result = render({"-y", "-o", out / "old.gif"});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(DecodeGifBytes(ReadText(out / "old.gif")).width, kWidth);
	}
	{
		SCOPED_TRACE("a folder of earlier frames, then with -y");
		TempFolder out;
		WriteText(out / "frame-000099.png", "stale");
		WriteText(out / "notes.txt", "mine");
		RunResult result = render({"-o", out.Path() + "/"});
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_NE(result.err.find("earlier render (give -y"), std::string::npos) << result.err;
		result = render({"-y", "-o", out.Path() + "/"});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		std::vector<std::string> names = out.Names();
		EXPECT_EQ(names.size(), 21u);
		EXPECT_EQ(names.front(), FolderSink::FrameName(1));
		EXPECT_EQ(names[19], FolderSink::FrameName(20));
		EXPECT_EQ(names.back(), "notes.txt");
	}
	{
		SCOPED_TRACE("a folder that does not exist yet");
		TempFolder out;
		RunResult result = render({"-o", out / "frames/"});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(ListFolder(out / "frames").size(), 20u);
		result = render({"-o", out / "no/frames/"});
		EXPECT_EQ(result.exitCode, 1);
		EXPECT_NE(result.err.find("cannot make folder"), std::string::npos) << result.err;
	}
	{
		SCOPED_TRACE("a link, written through to its target");
		TempFolder out;
		TempFolder target;
		WriteText(target / "real.gif", "old");
		ASSERT_EQ(symlink((target / "real.gif").c_str(), (out / "link.gif").c_str()), 0);
		RunResult result = render({"-y", "-o", out / "link.gif"});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		struct stat st;
		ASSERT_EQ(lstat((out / "link.gif").c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode));
		EXPECT_EQ(DecodeGifBytes(ReadText(target / "real.gif")).frames.size(), 20u);
		EXPECT_EQ(out.Names(), std::vector<std::string>({"link.gif"}));
		EXPECT_EQ(target.Names(), std::vector<std::string>({"real.gif"}));
	}
	{
		SCOPED_TRACE("a name of 255 bytes");
		TempFolder out;
		const std::string name = std::string(251, 'n') + ".gif";
		RunResult result = render({"-o", out / name});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(out.Names(), std::vector<std::string>({name}));
	}
	{
		SCOPED_TRACE("a FIFO, streamed into");
		TempFolder out;
		const std::string fifo = out / "pipe.gif";
		ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
		std::string received;
		std::thread reader([&] {
			int fd = open(fifo.c_str(), O_RDONLY);
			char buffer[65536];
			ssize_t got;
			while (fd >= 0 && (got = read(fd, buffer, sizeof(buffer))) > 0)
				received.append(buffer, size_t(got));
			if (fd >= 0)
				close(fd);
		});
		RunResult result = render({"-o", fifo});
		reader.join();
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(DecodeGifBytes(received).frames.size(), 20u);
		EXPECT_EQ(out.Names(), std::vector<std::string>({"pipe.gif"}));
		struct stat st;
		ASSERT_EQ(stat(fifo.c_str(), &st), 0);
		EXPECT_TRUE(S_ISFIFO(st.st_mode));
	}
	{
		SCOPED_TRACE("standard output, as a GIF");
		RunResult result = render({"-o", "-", "--format", "gif"});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(DecodeGifBytes(result.out).frames.size(), 20u);
		result = render({"-o", "-"});
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_NE(result.err.find("needs --format"), std::string::npos) << result.err;
	}
	if (!FindFfmpeg().empty()) {
		SCOPED_TRACE("standard output, as fragmented MP4");
		RunResult result = render({"-o", "-", "--format", "mp4"});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		TempFolder out;
		WriteText(out / "streamed.mp4", result.out);
		std::vector<std::map<std::string, std::string>> streams =
			ProbeStreams(out / "streamed.mp4");
		ASSERT_FALSE(streams.empty());
		EXPECT_EQ(streams[0]["nb_read_frames"], "20");
		EXPECT_EQ(streams[0]["width"], std::to_string(2 * kWidth));
	}
}

// What no output kind takes: an animated PNG cannot be streamed, and a
// video larger than 8K is refused before the encoder takes the memory.
TEST(RenderOutputTest, OutputsThatCannotBeMadeAreRefusedInOneLine)
{
	TempFolder folder;
	const std::string tone = WriteTone(folder);
	const std::string fifo = folder / "pipe.apng";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const struct {
		std::vector<std::string> arguments;
		int status;
		const char* message;
	} cases[] = {
		{{"-o", fifo}, 2, "an animated PNG cannot be streamed"},
		{{"-o", "-", "--format", "apng"}, 2, "an animated PNG cannot be streamed"},
		{{"--scale", "64", "-o", folder / "big.webm"}, 2, "--scale: 64 is out of range (1 to 16)"},
		{{"-o", folder / "x.gif", "--format", "bmp"}, 2,
			"--format: 'bmp' is not png, apng, gif, mp4, mkv or webm"},
	};
	for (const auto& c : cases) {
		std::vector<std::string> arguments = {tone, "--fps", "10"};
		arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
		RunResult result = Render(arguments);
		SCOPED_TRACE(result.err);
		EXPECT_EQ(result.exitCode, c.status);
		EXPECT_EQ(Lines(result.err).size(), 1u);
		EXPECT_NE(result.err.find(c.message), std::string::npos);
	}
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"pipe.apng", "tone.wav"}));
}
