/*
 * Runs the player with many argument lists and checks its exit status and both output streams,
 * then calls the time parser and formatter directly. Each test walks a table, so a new case is
 * normally one more row. The expected messages are compared word for word, which means that a
 * change of wording or of an option's range in the program has to be made here as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "CommandLine.h"

namespace {

std::string FirstLine(const std::string& text)
{
	// Without a newline, find gives npos and substr returns the whole text.
	return text.substr(0, text.find('\n'));
}

}

// Every mistake on the command line is one line in the program's words,
// with status 2; help and the version go to standard output with status 0.
TEST(CommandLineTest, SaysWhatIsWrongInOneLineOfItsOwn)
{
	const std::string kVersion = "zedizazi " ZEDIZAZI_VERSION;
	// Suggestions are expected only for near misses: 'rendr' brings up 'render', while '--foo' and
	// 'nothing' get none. Rows that write below /nonexistent-zedizazi expect the complaint about
	// the arguments, not one about the path. A number too long for any integer type is reported as
	// out of range, quoted as it was typed.
	const struct {
		std::vector<std::string> arguments;
		int exitCode;
		// The first line of standard error; for a success, a line that
		// standard output holds.
		std::string line;
	} kCases[] = {
		{{"render", "--fps", "abc", "-o", "null"}, 2, "zedizazi: --fps: 'abc' is not a number"},
		{{"render", "--fps", "500", "-o", "null"}, 2,
			"zedizazi: --fps: 500 is out of range (1 to 240)"},
		{{"render", "--fps", "1.5", "-o", "null"}, 2,
			"zedizazi: --fps: '1.5' is not a whole number"},
		{{"render", "--fps", "123456789012345678901234567890", "-o", "null"}, 2,
			"zedizazi: --fps: '123456789012345678901234567890' is out of range (1 to 240)"},
		{{"render", "--fps", "30", "--fps", "40", "-o", "null"}, 2,
			"zedizazi: --fps is given more than once"},
		{{"play", "--fps"}, 2, "zedizazi: --fps needs a value"},
		{{"render", "--scale", "64", "-o", "/nonexistent-zedizazi/a.png"}, 2,
			"zedizazi: --scale: 64 is out of range (1 to 16)"},
		{{"play", "--display", "x12"}, 2,
			"zedizazi: --display: 'x12' is not x11 or headless; did you mean 'x11'?"},
		{{"render", "--at", "1:75", "-o", "/nonexistent-zedizazi/a.png"}, 2,
			"zedizazi: --at: '1:75' is not a time (seconds, m:ss or h:mm:ss)"},
		{{"render", "--duration", "0", "-o", "null"}, 2, "zedizazi: --duration: 0 is not above 0"},
		{{"render", "--quiet=abc", "-o", "null"}, 2, "zedizazi: --quiet takes no value"},
		{{"render"}, 2, "zedizazi: render: --output is missing"},
		{{"render", "--rows", "2", "-o", "null"}, 2, "zedizazi: --rows needs --spectrum"},
		{{"render", "--fsp", "30", "-o", "null"}, 2,
			"zedizazi: render: no option '--fsp'; did you mean '--fps'?"},
		{{"render", "--foo", "-o", "null"}, 2, "zedizazi: render: no option '--foo'"},
		{{"render", "-o", "null", "a.wav", "b.wav"}, 2,
			"zedizazi: render: 'b.wav' is one argument too many"},
		{{"validate"}, 2, "zedizazi: validate needs addons"},
		{{"validate", "--rounds", "0", "x.so"}, 2,
			"zedizazi: --rounds: 0 is out of range (1 to 1000000)"},
		{{"rendr", "-o", "null"}, 2, "zedizazi: no verb 'rendr'; did you mean 'render'?"},
		{{"plya"}, 2, "zedizazi: no verb 'plya'; did you mean 'play'?"},
		{{"help", "rendr"}, 2, "zedizazi: no verb 'rendr'; did you mean 'render'?"},
		{{"help", "nothing"}, 2, "zedizazi: no verb 'nothing'"},
		{{"render", "-o", "/nonexistent-zedizazi/a.png", "--at", "1", "--start", "2"}, 2,
			"zedizazi: give --at, or a clip with --start and --duration, not both"},
		{{"--version"}, 0, kVersion},
		{{"render", "--version"}, 0, kVersion},
		{{"validate", "--version"}, 0, kVersion},
		{{"help"}, 0,
			"  render                      Render frames headless to pictures or a video"},
		{{"help", "render"}, 0, "Usage: zedizazi render [OPTIONS] [file]"},
		{{"render", "--help"}, 0, "Usage: zedizazi render [OPTIONS] [file]"},
		// The add-on shown as the default is the installed one, not the
		// build's.
		{{"help", "play"}, 0, "  --addon TEXT=" ZEDIZAZI_INSTALLED_ADDON},
	};
	for (const auto& c : kCases) {
		// Used only to tell in a failure message which row went wrong.
		std::string command;
		for (const std::string& argument : c.arguments)
			command += " " + argument;
		RunResult result = RunPlayer(c.arguments);
		EXPECT_EQ(result.exitCode, c.exitCode) << command << ": " << result.err;
		if (c.exitCode != 0) {
			EXPECT_EQ(FirstLine(result.err), c.line) << command;
			// The first newline must be the last character, so there is exactly one line and it is
			// terminated. Empty output would pass this check alone, since npos equals 0 - 1; the
			// comparison above rules that out.
			EXPECT_EQ(result.err.find('\n'), result.err.size() - 1)
				<< command << ": " << result.err;
			EXPECT_EQ(result.out, "") << command;
		} else {
			// The newline put in front lets the first line match like any other, and the one on
			// each side of c.line demands a whole line, not a part of one.
			EXPECT_NE(("\n" + result.out).find("\n" + c.line + "\n"), std::string::npos)
				<< command << ": " << result.out;
			// Help and version texts must not mention the directory the program was built in.
			EXPECT_EQ(result.out.find(ZEDIZAZI_BUILD_DIR), std::string::npos)
				<< command << ": " << result.out;
			EXPECT_EQ(result.err, "") << command;
		}
	}
}

TEST(CommandLineTest, MomentsAreSecondsOrClockTimes)
{
	// Only the first field may grow freely: 90 is ninety seconds and 100:00 is 6000 seconds.
	// Fields after a colon need two digits and stay below 60, so 1:5 and 1:60 are refused. A
	// fraction belongs to the seconds alone: 1:05.5 is 60 + 5.5 seconds, or 65500000 microseconds,
	// but 1.5:00 is no moment. Signs and exponents are refused too.
	const struct {
		const char* text;
		// -1: not a moment.
		bigtime_t usecs;
	} kCases[] = {
		{"0", 0},
		{"90", 90000000},
		{"1.5", 1500000},
		{".25", 250000},
		{"0.3", 300000},
		{"1:30", 90000000},
		{"1:05.5", 65500000},
		{"0:00.000001", 1},
		{"1:02:03", 3723000000LL},
		{"100:00", 6000000000LL},
		{"1:5", -1},
		{"1:60", -1},
		{"1:75", -1},
		{"1:02:60", -1},
		{"1.5:00", -1},
		{"1:2:03", -1},
		{"1:02:03:04", -1},
		{"-1", -1},
		{"+1", -1},
		{"", -1},
		{":", -1},
		{"1:", -1},
		{".", -1},
		{"1e3", -1},
		{"abc", -1},
		{"1..2", -1},
		{"99999999999999999999", -1},
	};
	for (const auto& c : kCases) {
		bigtime_t usecs = -1;
		bool read = ParseMoment(c.text, &usecs);
		EXPECT_EQ(read, c.usecs >= 0) << "'" << c.text << "'";
		// After a refusal the value left in usecs is not checked.
		if (read) {
			EXPECT_EQ(usecs, c.usecs) << "'" << c.text << "'";
		}
	}
	// Hours appear only when there are some, and trailing zeros of the fraction are dropped.
	// Digits past the milliseconds are cut, not rounded: 29999999 gives 0:29.999, where rounding
	// would show 0:30.
	const struct {
		bigtime_t usecs;
		const char* text;
	} kShown[] = {
		{0, "0:00"},
		{30000000, "0:30"},
		{50000, "0:00.05"},
		{65500000, "1:05.5"},
		{3723000000LL, "1:02:03"},
		{29999999, "0:29.999"},
	};
	for (const auto& c : kShown)
		EXPECT_EQ(FormatMoment(c.usecs), c.text) << c.usecs;
}
