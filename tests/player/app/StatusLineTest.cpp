#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "StatusLine.h"

namespace {

// A second and a half of a tone, with tags in the file's INFO list.
void WriteTaggedWav(const std::string& path, const char* artist, const char* title)
{
	auto little = [](std::string* out, uint32 value, int bytes) {
		for (int i = 0; i < bytes; i++)
			out->push_back((char)((value >> (8 * i)) & 0xff));
	};
	auto chunk = [&](std::string* out, const char* id, const std::string& body) {
		out->append(id, 4);
		little(out, (uint32)body.size(), 4);
		out->append(body);
		if (body.size() % 2 != 0)
			out->push_back('\0');
	};
	const uint32 rate = 8000;
	std::string format;
	little(&format, 1, 2); // PCM
	little(&format, 1, 2); // one channel
	little(&format, rate, 4);
	little(&format, rate * 2, 4);
	little(&format, 2, 2);
	little(&format, 16, 2);
	std::string info = "INFO";
	chunk(&info, "IART", std::string(artist) + '\0');
	chunk(&info, "INAM", std::string(title) + '\0');
	std::string samples;
	for (int i = 0; i < 12000; i++)
		little(&samples, (uint32)(uint16)(int16)(i % 20 < 10 ? 8000 : -8000), 2);
	std::string body = "WAVE";
	chunk(&body, "fmt ", format);
	chunk(&body, "LIST", info);
	chunk(&body, "data", samples);
	std::string file;
	chunk(&file, "RIFF", body);
	FILE* out = fopen(path.c_str(), "wb");
	ASSERT_NE(out, nullptr) << path;
	ASSERT_EQ(fwrite(file.data(), 1, file.size(), out), file.size());
	ASSERT_EQ(fclose(out), 0);
}

struct TerminalRun {
	int exitCode = -1;
	// Everything the program wrote to its terminal, unchanged (the
	// terminal is raw: no line end is translated).
	std::string output;
};

// Runs the player on a pseudo-terminal `columns` wide, as its standard
// input, output and error, until it ends.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, int columns)
{
	TerminalRun run;
	struct termios mode;
	cfmakeraw(&mode);
	struct winsize size = {};
	size.ws_row = 24;
	size.ws_col = (unsigned short)columns;
	int master = -1;
	pid_t child = forkpty(&master, NULL, &mode, &size);
	if (child < 0) {
		ADD_FAILURE() << "forkpty failed";
		return run;
	}
	if (child == 0) {
		std::vector<std::string> all = {ZEDIZAZI_PATH};
		all.insert(all.end(), arguments.begin(), arguments.end());
		std::vector<char*> argv;
		for (std::string& argument : all)
			argv.push_back(&argument[0]);
		argv.push_back(NULL);
		setenv("PULSE_SERVER", "unix:/nonexistent/zedizazi-test", 1);
		execv(argv[0], argv.data());
		_exit(127);
	}
	// Until the program ends and its side of the terminal closes: a read
	// then fails with EIO. A minute is far more than it takes.
	char buffer[4096];
	while (true) {
		struct pollfd ready = {master, POLLIN, 0};
		if (poll(&ready, 1, 60000) <= 0) {
			ADD_FAILURE() << "the player did not end";
			kill(child, SIGKILL);
			break;
		}
		ssize_t got = read(master, buffer, sizeof(buffer));
		if (got <= 0)
			break;
		run.output.append(buffer, (size_t)got);
	}
	close(master);
	int status = 0;
	waitpid(child, &status, 0);
	run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return run;
}

// The texts the output rewrote in place: what follows each carriage
// return, up to the next one or a line end.
std::vector<std::string> Rewrites(const std::string& output)
{
	std::vector<std::string> lines;
	for (size_t at = output.find('\r'); at != std::string::npos; at = output.find('\r', at + 1)) {
		size_t end = output.find_first_of("\r\n", at + 1);
		lines.push_back(output.substr(at + 1, end == std::string::npos ? end : end - at - 1));
	}
	return lines;
}

}

// On a terminal, play says what plays in one line rewritten in place; not
// with --quiet, and never when standard error is not a terminal.
TEST(StatusLineTest, PlayShowsWhatPlaysOnATerminalOnly)
{
	TempFolder folder;
	WriteTaggedWav(folder / "tagged.wav", "The Artist", "A Title");
	WriteTaggedWav(folder / "long.wav", "Someone", std::string(200, 'x').c_str());
	const std::vector<std::string> kPlay = {"play", "--no-audio", "--display", "headless"};

	const struct {
		const char* file;
		bool quiet;
		int columns;
		// The first and the last line shown; none with --quiet.
		std::string first;
		std::string last;
	} kCases[] = {
		{"tagged.wav", false, 80, "The Artist - A Title  0:00 / 0:01",
			"The Artist - A Title  0:01 / 0:01"},
		{"tagged.wav", true, 80, "", ""},
		// A line wider than the terminal would wrap, and the carriage
		// return would no longer go back to its start.
		{"long.wav", false, 40, "Someone - xxxxxxxxxxxxx...  0:00 / 0:01",
			"Someone - xxxxxxxxxxxxx...  0:01 / 0:01"},
	};
	for (const auto& c : kCases) {
		std::vector<std::string> arguments = kPlay;
		arguments.push_back(folder / c.file);
		if (c.quiet)
			arguments.push_back("--quiet");
		TerminalRun run = RunOnTerminal(arguments, c.columns);
		EXPECT_EQ(run.exitCode, 0) << c.file << ": " << run.output;
		std::vector<std::string> lines = Rewrites(run.output);
		if (c.quiet) {
			EXPECT_EQ(run.output, "") << c.file;
			continue;
		}
		ASSERT_GE(lines.size(), 2u) << c.file << ": " << run.output;
		EXPECT_EQ(lines.front(), c.first) << run.output;
		EXPECT_EQ(lines.back(), c.last) << run.output;
		for (const std::string& line : lines)
			EXPECT_LT(line.size(), (size_t)c.columns) << line;
		// One line, ended when the song is.
		EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
	}

	// Standard error to a pipe: nothing is said.
	std::vector<std::string> arguments = kPlay;
	arguments.push_back(folder / "tagged.wav");
	RunResult piped = RunPlayer(arguments);
	EXPECT_EQ(piped.exitCode, 0) << piped.err;
	EXPECT_EQ(piped.err, "");
}

TEST(StatusLineTest, LineFitsTheTerminal)
{
	const struct {
		std::string name;
		bigtime_t elapsed;
		bigtime_t length;
		bool paused;
		int32 columns;
		std::string line;
	} kCases[] = {
		{"A - B", 83000000, 245000000, false, 80, "A - B  1:23 / 4:05"},
		{"A - B", 83000000, 245000000, true, 80, "A - B  1:23 / 4:05  (paused)"},
		{"A - B", 3723000000LL, 0, false, 80, "A - B  1:02:03"},
		{"", 5000000, 0, false, 80, "0:05"},
		{"abcdefghij", 0, 60000000, false, 20, "abc...  0:00 / 1:00"},
		{"abcdef", 0, 60000000, false, 20, "abcdef  0:00 / 1:00"},
		// Wide characters take two columns each, and are never cut in half.
		{"\xe6\x9d\xb1\xe4\xba\xac\xe6\x9d\xb1\xe4\xba\xac\xe6\x9d\xb1", 0, 60000000, false, 22,
			"\xe6\x9d\xb1\xe4\xba\xac...  0:00 / 1:00"},
	};
	for (const auto& c : kCases) {
		EXPECT_EQ(StatusLine::Line(c.name, c.elapsed, c.length, c.paused, c.columns), c.line)
			<< c.name << " in " << c.columns;
	}
	EXPECT_EQ(StatusLine::SongName("Art\tist", "Ti\ntle", "/music/a.wav"), "Art ist - Ti tle");
	EXPECT_EQ(StatusLine::SongName("", "", "/music/a.wav"), "a.wav");
	EXPECT_EQ(StatusLine::SongName("", "Title", "/music/a.wav"), "Title");
}
