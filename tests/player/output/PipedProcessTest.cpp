/*
 * Runs short shell scripts as child processes and checks what the caller learns about them. Start
 * reports a program that cannot be run, Wait collects the child and turns its end into a status
 * and message, and ErrorOutput gives what the child wrote to its error stream.
 */
#include "PipedProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// How the child ended decides what Wait returns and says: only a clean exit
// is B_OK, and every other end is told in the words a sink's message quotes.
TEST(PipedProcessTest, WaitSaysHowTheChildEnded)
{
	struct Case {
		const char* script;
		status_t status;
		const char* message;
	};
	// cat runs until its input ends, so Wait can return only once that has happened. In the last
	// script $$ is the shell's own process id, so the shell kills itself.
	const Case cases[] = {
		{"cat > /dev/null", B_OK, ""},
		{"cat > /dev/null; exit 3", B_ERROR, "exit status 3"},
		{"kill -KILL $$", B_ERROR, "ended by signal 9"},
	};
	for (const Case& c : cases) {
		PipedProcess process;
		ASSERT_EQ(process.Start("/bin/sh", {"-c", c.script}), B_OK) << process.ErrorMessage();
		// The last child may be dead already; it counts as running until Wait has collected it.
		EXPECT_TRUE(process.IsRunning());
		EXPECT_EQ(process.Wait(), c.status) << c.script;
		EXPECT_FALSE(process.IsRunning());
		if (c.status != B_OK) {
			EXPECT_EQ(process.ErrorMessage(), c.message) << c.script;
		}
	}
}

TEST(PipedProcessTest, WhatCannotStartOrBeWaitedForIsAnError)
{
	PipedProcess process;
	EXPECT_EQ(process.Wait(), B_NO_INIT);
	EXPECT_EQ(process.ErrorMessage(), "not running");

	const std::string missing = "/nonexistent/zedizazi-encoder";
	EXPECT_EQ(process.Start(missing, {}), B_ERROR);
	EXPECT_EQ(process.ErrorMessage(), "cannot start '" + missing + "': No such file or directory");
	EXPECT_FALSE(process.IsRunning());
}

TEST(PipedProcessTest, ErrorOutputJoinsTheChildsLines)
{
	PipedProcess process;
	ASSERT_EQ(
		process.Start("/bin/sh", {"-c", "printf '  first  \\n\\n second\\n' >&2; exit 1"}), B_OK)
		<< process.ErrorMessage();
	EXPECT_EQ(process.Wait(), B_ERROR);
	EXPECT_EQ(process.ErrorMessage(), "exit status 1");
	// Lines are trimmed, the blank one is dropped, and the rest are joined with a slash.
	EXPECT_EQ(process.ErrorOutput(), "first / second");
}
