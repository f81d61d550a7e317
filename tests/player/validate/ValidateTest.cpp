/*
 * Tests the validator from the outside and some of its parts directly. The first half runs it as a
 * process on add-ons built with and without a fault and reads exit codes, text and JSON: 0 means
 * all checks passed, 1 that some failed, 2 a usage error. The second half calls the report writer,
 * the resource counter and the guarded buffer in the test's own process.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <CheckRunner.h>
#include <Checks.h>
#include <GuardedBuffer.h>
#include <Resources.h>
#include <ValidationReport.h>

#include "ValidateTestSupport.h"

namespace {

// An add-on with one fault, the one check it must fail, and words the
// failure must name.
struct BrokenCase {
	const char* name;
	const char* path;
	const char* failingCheck;
	// Each entry must be found in the failure's detail. Within one entry, '|' separates
	// alternatives of which one is enough.
	std::vector<std::string> reason;
};

// GoogleTest finds this by its name and argument types and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const BrokenCase& test, std::ostream* out)
{
	*out << test.name;
}

// A crash is reported by its signal, or under a sanitizer by the status the
// sanitizer ends the process with; either way the call it happened in.
const std::string kCrash = "killed by SIGSEGV|exited with status";

// Tries the alternatives from left to right as plain substrings. For kCrash the first '|' is at
// 17, so "killed by SIGSEGV" is tried first and the search goes on from 18. When no '|' is left,
// end is npos and substr takes the rest, so a text without '|' is one alternative.
bool Matches(const std::string& detail, const std::string& alternatives)
{
	size_t start = 0;
	for (;;) {
		size_t end = alternatives.find('|', start);
		if (detail.find(alternatives.substr(start, end - start)) != std::string::npos)
			return true;
		if (end == std::string::npos)
			return false;
		start = end + 1;
	}
}

// kCrash has to be defined above this table: objects in one source file are initialised in order,
// and the entries copy it. The build without an entry point is not listed, because it fails at
// loading and so cannot fail just one check; it has its own test below. In the last row, 0xff
// becomes 0x7f because that fault halves each byte: 255 / 2 = 127.
const BrokenCase kBrokenCases[] = {
	{"CrashOnZeroRows", CRASH_ZERO_ROWS_ADDON_PATH, "render.row-counts",
		{kCrash, "during Render with 0 rows, null rows"}},
	{"HangInCleanup", HANG_CLEANUP_ADDON_PATH, "lifecycle.cleanup-twice",
		{"timed out after 15 s during Cleanup a second time"}},
	{"LeakThread", LEAK_THREAD_ADDON_PATH, "lifecycle.rounds",
		{"after round 1 of Init and Cleanup: threads "}},
	{"TwoCloseNotices", TWO_NOTICES_ADDON_PATH, "messages.user-close",
		{"closing the window posted 2 close notices, not one"}},
	{"ReadPastSong", READ_PAST_SONG_ADDON_PATH, "songinfo.odd-records",
		{kCrash, "during SongInfo "}},
	{"TouchRecord", TOUCH_RECORD_ADDON_PATH, "load.fields",
		{"NewPlugin changed byte 4 of the constructor record, which is the player's"}},
	{"WriteRows", WRITE_ROWS_ADDON_PATH, "render.rows-unchanged",
		{"Render with 1 row(s) wrote into the host's rows: byte 0 changed from 0xff to 0x7f"}},
};

class BrokenAddonTest : public testing::TestWithParam<BrokenCase> {};

} // namespace

// Each faulty add-on fails the check its fault breaks and no other, and the
// validator goes on through every check after it.
TEST_P(BrokenAddonTest, FailsExactlyTheCheckItBreaks)
{
	const BrokenCase& test = GetParam();
	RunResult run;
	// The timeout of 15 seconds is also part of the text expected for HangInCleanup, so change
	// both together. Strictness 10 is needed for "no other check fails" to cover the whole list.
	JsonValue document = RunValidateJson(
		{test.path, "--strictness", "10", "--rounds", "10", "--timeout", "15"}, &run);
	EXPECT_EQ(run.exitCode, 1) << run.err;
	const std::vector<JsonValue>& checks = ChecksOf(document);
	// A validator that stopped at the faulty check would report fewer results and be caught here.
	ASSERT_EQ(checks.size(), AllChecks().size()) << run.out;
	for (const JsonValue& check : checks) {
		const std::string& name = check["name"].text;
		const std::string& detail = check["detail"].text;
		if (name == test.failingCheck) {
			EXPECT_FALSE(check["passed"].boolean) << name;
			for (const std::string& words : test.reason)
				EXPECT_TRUE(Matches(detail, words))
					<< name << ": " << detail << "\n  lacks " << words;
		} else {
			EXPECT_TRUE(check["passed"].boolean) << name << ": " << detail;
		}
	}
	// The document carries a total over all add-ons and a count for each one; with a single add-on
	// they agree.
	EXPECT_EQ(document["failed"].number, 1);
	EXPECT_EQ(document["addons"].items[0]["failed"].number, 1);
}

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, BrokenAddonTest, testing::ValuesIn(kBrokenCases),
	[](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

// The same add-on without a fault passes everything: the faults above are
// what fails, not the add-on they are built into.
TEST(ValidateTest, TheSoundBuildOfTheTestAddonPassesEveryCheck)
{
	RunResult run;
	JsonValue document =
		RunValidateJson({SOUND_ADDON_PATH, "--strictness", "10", "--rounds", "10"}, &run);
	EXPECT_EQ(run.exitCode, 0) << run.err;
	for (const JsonValue& check : ChecksOf(document))
		EXPECT_TRUE(check["passed"].boolean) << check["name"].text << ": " << check["detail"].text;
	// Without this, an empty list of checks would pass the loop above unnoticed.
	EXPECT_EQ(ChecksOf(document).size(), AllChecks().size());
}

TEST(ValidateTest, SeveralAddonsInOneRunEachGetTheirLinesAndOneSummary)
{
	RunResult run =
		RunPlayer({"validate", SOUND_ADDON_PATH, CRASH_ZERO_ROWS_ADDON_PATH, "--strictness", "2"});
	EXPECT_EQ(run.exitCode, 1) << run.err;
	int32 atTwo = 0;
	// The comparison adds 1 for each check that runs at strictness 2.
	for (const CheckInfo& check : AllChecks())
		atTwo += check.strictness <= 2;
	EXPECT_NE(run.out.find(std::string("add-on ") + SOUND_ADDON_PATH + "\n"), std::string::npos);
	EXPECT_NE(run.out.find(std::string("add-on ") + CRASH_ZERO_ROWS_ADDON_PATH + "\n"),
		std::string::npos);
	// The leading newline pins FAIL to the start of a line.
	EXPECT_NE(run.out.find("\nFAIL render.row-counts: "), std::string::npos) << run.out;
	// Both add-ons run atTwo checks and one check of the second fails. If atTwo were 8, the
	// summary would say 15 passed, 1 failed.
	EXPECT_NE(
		run.out.find(std::to_string(2 * atTwo - 1) + " passed, 1 failed\n"), std::string::npos)
		<< run.out;
	// No check above strictness 2 ran.
	EXPECT_EQ(run.out.find("lifecycle.rounds"), std::string::npos);
	EXPECT_EQ(run.out.find("speed.render"), std::string::npos);

	// The same run again as JSON, where results are grouped by add-on in the order of the command
	// line.
	JsonValue document =
		RunValidateJson({SOUND_ADDON_PATH, CRASH_ZERO_ROWS_ADDON_PATH, "--strictness", "2"}, &run);
	EXPECT_EQ(run.exitCode, 1);
	const JsonValue& addons = document["addons"];
	ASSERT_EQ(addons.items.size(), 2u) << run.out;
	EXPECT_EQ(addons.items[0]["path"].text, SOUND_ADDON_PATH);
	EXPECT_EQ(addons.items[0]["failed"].number, 0);
	EXPECT_EQ(addons.items[1]["path"].text, CRASH_ZERO_ROWS_ADDON_PATH);
	EXPECT_EQ(addons.items[1]["failed"].number, 1);
	// The failed check counts as a result too, so the faulty add-on still has the full number.
	EXPECT_EQ(ChecksOf(document, 1).size(), (size_t)atTwo);
	EXPECT_EQ(document["passed"].number, 2 * atTwo - 1);
	EXPECT_EQ(document["strictness"].number, 2);
}

TEST(ValidateTest, AnAddonThatDoesNotLoadFailsLoadAndRunsNothingElse)
{
	RunResult run;
	// A check that was asked for but cannot run is reported as failed, with the reason, rather
	// than left out. So both named checks appear, and the exit code is 1.
	JsonValue document = RunValidateJson(
		{NO_ENTRY_ADDON_PATH, "--check", "load", "--check", "messages.user-close"}, &run);
	EXPECT_EQ(run.exitCode, 1);
	const std::vector<JsonValue>& checks = ChecksOf(document);
	ASSERT_EQ(checks.size(), 2u) << run.out;
	EXPECT_EQ(checks[0]["name"].text, "load");
	EXPECT_FALSE(checks[0]["passed"].boolean);
	EXPECT_EQ(checks[0]["detail"].text, "exports no NewPlugin with C linkage");
	EXPECT_EQ(checks[1]["name"].text, "messages.user-close");
	EXPECT_FALSE(checks[1]["passed"].boolean);
	EXPECT_EQ(checks[1]["detail"].text, "not run: the add-on does not load");

	// For a path that does not exist, the detail is the path followed by the system's error text.
	JsonValue missing = RunValidateJson({"/no/such/addon", "--check", "load"}, &run);
	ASSERT_EQ(ChecksOf(missing).size(), 1u);
	EXPECT_EQ(ChecksOf(missing)[0]["detail"].text, "/no/such/addon: No such file or directory");
}

TEST(ValidateTest, UsageErrorsExitWithTwo)
{
	// These cover a missing add-on path, strictness just below and just above its range of 1 to
	// 10, zero rounds and an unknown check name.
	const std::vector<std::vector<std::string>> cases = {
		{"validate"},
		{"validate", ZEV_AVEDEDER_PATH, "--strictness", "0"},
		{"validate", ZEV_AVEDEDER_PATH, "--strictness", "11"},
		{"validate", ZEV_AVEDEDER_PATH, "--rounds", "0"},
		{"validate", ZEV_AVEDEDER_PATH, "--check", "no.such.check"},
	};
	for (const std::vector<std::string>& arguments : cases) {
		RunResult run = RunPlayer(arguments);
		EXPECT_EQ(run.exitCode, 2) << arguments.back() << "\n" << run.out << run.err;
		// Standard output stays empty on a usage error, so whoever reads a report from it gets no
		// stray text.
		EXPECT_TRUE(run.out.empty()) << run.out;
	}
	RunResult help = RunPlayer({"validate", "--help"});
	EXPECT_EQ(help.exitCode, 0);
	// The help must name each check, since those names are what --check takes.
	for (const CheckInfo& check : AllChecks())
		EXPECT_NE(help.out.find(check.name), std::string::npos) << check.name;
	EXPECT_NE(help.out.find("--strictness"), std::string::npos);
}

TEST(ValidationReportTest, JsonStringsSurviveQuotesControlBytesAndBrokenUtf8)
{
	// Each pair holds the text put into the report and the text expected back after writing and
	// parsing. Replacement goes byte by byte: in the last pair 0xe2 and 0x82 start a sequence that
	// '(' breaks off, which gives two replacement characters and keeps the '('.
	const std::pair<std::string, std::string> cases[] = {
		{"plain", "plain"},
		{"say \"hi\" \\ back", "say \"hi\" \\ back"},
		{"line\nbreak\ttab\r\x01\x1f\x7f", "line\nbreak\ttab\r\x01\x1f\x7f"},
		{"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
		// Bytes that are no UTF-8 become the replacement character.
		{"cut \xc3", "cut \xef\xbf\xbd"},
		{"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
		{"\xe2\x82(", "\xef\xbf\xbd\xef\xbf\xbd("},
	};
	for (const auto& test : cases) {
		ValidationReport report;
		AddonResults addon;
		addon.path = test.first;
		CheckResult check;
		check.name = "a \"check\"";
		check.detail = test.first;
		addon.checks.push_back(check);
		report.addons.push_back(addon);
		JsonValue document;
		JsonReader reader;
		// Reading back with JsonReader checks the escaping as well as the content: a raw control
		// byte or an unescaped quote would break the parse.
		ASSERT_TRUE(reader.Read(ReportJson(report), &document)) << reader.Error();
		EXPECT_EQ(document["addons"].items[0]["path"].text, test.second);
		EXPECT_EQ(ChecksOf(document)[0]["detail"].text, test.second);
		EXPECT_EQ(ChecksOf(document)[0]["name"].text, "a \"check\"");
		// passed was never set above, so a result counts as failed until something marks it as
		// passed.
		EXPECT_FALSE(ChecksOf(document)[0]["passed"].boolean);
		EXPECT_EQ(document["failed"].number, 1);
	}
}

TEST(ValidationReportTest, LinesSayPassOrFailWithTheDetail)
{
	CheckResult result;
	result.name = "speed.render";
	result.passed = true;
	// With an empty detail there is no colon either; the text output test for our own add-on
	// relies on this form.
	EXPECT_EQ(ResultLine(result), "PASS speed.render");
	result.detail = "median 1 ms";
	EXPECT_EQ(ResultLine(result), "PASS speed.render: median 1 ms");
	result.passed = false;
	result.detail = "timed out after 3 s";
	EXPECT_EQ(ResultLine(result), "FAIL speed.render: timed out after 3 s");
}

TEST(ResourcesTest, GrowthNamesWhatGrewAndAllowsTheHeapSlack)
{
	Resources before;
	before.tasks = 3;
	before.fileDescriptors = 5;
	before.heapBytes = 1000;
	Resources now = before;
	// The slack is inclusive: growth of 1500 - 1000 = 500 is allowed, and one byte more is
	// reported.
	now.heapBytes = 1500;
	EXPECT_EQ(ResourceGrowth(before, now, 500), "");
	now.heapBytes = 1501;
	EXPECT_EQ(ResourceGrowth(before, now, 500), "heap bytes 1000 -> 1501");
	now = before;
	now.tasks = 4;
	now.fileDescriptors = 7;
	// The -1 must add nothing to the text, while the two counts that grew are joined by a comma.
	now.semaphores = -1;
	EXPECT_EQ(ResourceGrowth(before, now, 0), "threads 3 -> 4, open file descriptors 5 -> 7");
}

TEST(ResourcesTest, CountsOpenDescriptors)
{
	Resources before = CountResources();
	// An open stream holds one descriptor, so the count must rise by exactly one and fall back
	// after fclose.
	FILE* file = fopen("/proc/self/stat", "r");
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(CountResources().fileDescriptors, before.fileDescriptors + 1);
	fclose(file);
	EXPECT_EQ(CountResources().fileDescriptors, before.fileDescriptors);
}

TEST(GuardedBufferDeathTest, OneByteOutsideFaults)
{
	// The sizes include an empty buffer, a SongInfoStruct's 144 bytes, and lengths on and off a
	// multiple of 4096: the first byte past the end must fault for each.
	for (size_t size : {(size_t)0, (size_t)1, (size_t)144, (size_t)4096, (size_t)5000}) {
		GuardedBuffer buffer(size);
		ASSERT_EQ(buffer.Size(), size);
		// Every byte inside is there to read and write.
		memset(buffer.Data(), 0xab, size);
		// An empty buffer has no last byte, and size - 1 would wrap around.
		if (size > 0) {
			EXPECT_EQ(buffer.Data()[size - 1], 0xab);
		}
		// volatile keeps the compiler from dropping a read whose result is unused. EXPECT_DEATH
		// runs each access in a child process, so the loop survives the fault and goes on to the
		// next size.
		volatile uint8* past = buffer.Data() + size;
		EXPECT_DEATH((void)*past, "") << size;
		EXPECT_DEATH(*past = 1, "") << size;
	}
}
