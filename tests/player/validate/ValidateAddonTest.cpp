/*
 * Runs the validator on the project's own add-on and checks both forms of its output. One test
 * reads the JSON report of a run at strictness 10, the other compares the plain text of a short
 * run at strictness 1 line by line. Both take the expected names and order from AllChecks, so a
 * newly added check is covered without editing a list here.
 */
#include <gtest/gtest.h>

#include <Checks.h>

#include "ValidateTestSupport.h"

// CI holds our add-on to every check at the highest strictness; this is the
// same run, read back from its JSON report.
TEST(ValidateAddonTest, OurAddonPassesEveryCheckAtTheHighestStrictness)
{
	RunResult run;
	JsonValue document = RunValidateJson({ZEV_AVEDEDER_PATH, "--strictness", "10"}, &run);
	EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
	EXPECT_EQ(document["strictness"].number, 10);
	// No --rounds was given, so this is the default count.
	EXPECT_EQ(document["rounds"].number, 100);
	const std::vector<JsonValue>& checks = ChecksOf(document);
	// The loop indexes both lists with i, so a difference in size has to end the test here.
	ASSERT_EQ(checks.size(), AllChecks().size());
	for (size_t i = 0; i < checks.size(); i++) {
		EXPECT_EQ(checks[i]["name"].text, AllChecks()[i].name);
		EXPECT_TRUE(checks[i]["passed"].boolean)
			<< checks[i]["name"].text << ": " << checks[i]["detail"].text;
	}
	EXPECT_EQ(document["failed"].number, 0);
	EXPECT_EQ(document["passed"].number, (double)AllChecks().size());
	EXPECT_EQ(checks[1]["name"].text, "load.fields");
	EXPECT_EQ(checks[1]["detail"].text, "\"Diduvuda Vezizuda\", flags 0x1");
	EXPECT_NE(checks.back()["detail"].text.find("median"), std::string::npos);
	EXPECT_NE(checks.back()["detail"].text.find("p99"), std::string::npos);
}

TEST(ValidateAddonTest, TextOutputHasOneLinePerCheckAndASummary)
{
	RunResult run =
		RunPlayer({"validate", ZEV_AVEDEDER_PATH, "--strictness", "1", "--rounds", "3"});
	EXPECT_EQ(run.exitCode, 0) << run.err;
	std::vector<std::string> expected = {std::string("add-on ") + ZEV_AVEDEDER_PATH};
	int32 basic = 0;
	for (const CheckInfo& check : AllChecks()) {
		// The run uses strictness 1, so checks that need more must be absent from the output and
		// from the count.
		if (check.strictness > 1)
			continue;
		basic++;
		expected.push_back(std::string("PASS ") + check.name);
	}
	expected.push_back(std::to_string(basic) + " passed, 0 failed");
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < run.out.size()) {
		size_t end = run.out.find('\n', start);
		lines.push_back(run.out.substr(start, end - start));
		start = end + 1;
	}
	ASSERT_EQ(lines.size(), expected.size()) << run.out;
	for (size_t i = 0; i < lines.size(); i++) {
		// A pass may say more after a colon.
		EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
		// The prefix alone would let "PASS load" match "PASS load.fields"; the next character must
		// be a colon or the line must end.
		EXPECT_TRUE(lines[i].size() == expected[i].size() || lines[i][expected[i].size()] == ':')
			<< lines[i];
	}
}
