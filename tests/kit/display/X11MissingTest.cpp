/*
 * Checks that CreateX11Display gives NULL and one line of reason when no server can be reached,
 * and that DISPLAY alone leaves the headless display chosen. Both tests set the environment before
 * the call and capture standard error around it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <KitHost.h>

#include "display/Display.h"

namespace {

/* A display number no server listens on. */
std::string FreeDisplay()
{
	for (int number = 4095; number > 1000; number--) {
		struct stat info;
		std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
		std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
		// A socket or a lock file alone is enough to count the number as taken.
		if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0)
			return ":" + std::to_string(number);
	}
	return "";
}

TEST(X11MissingTest, WithoutAServerThereIsNoDisplayAndOneLineSaysWhy)
{
	// Must outlive the cases, which point into it.
	std::string free = FreeDisplay();
	ASSERT_FALSE(free.empty());
	struct Case {
		const char* display; // NULL: unset
		std::string start;
	};
	const Case cases[] = {
		{NULL, "kit: cannot open X display '': "},
		{free.c_str(), "kit: cannot open X display '" + free + "': "},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.display != NULL ? c.display : "unset");
		if (c.display != NULL)
			setenv("DISPLAY", c.display, 1);
		else
			unsetenv("DISPLAY");
		testing::internal::CaptureStderr();
		kit::Display* display = kit::CreateX11Display();
		std::string messages = testing::internal::GetCapturedStderr();
		EXPECT_EQ(display, nullptr);
		// Searching backwards from position 0 can match only at the start.
		EXPECT_EQ(messages.rfind(c.start, 0), 0u) << messages;
		EXPECT_GT(messages.size(), c.start.size() + 1) << "no reason given";
		// The first newline is also the last character, so there is exactly one line.
		EXPECT_EQ(messages.find('\n'), messages.size() - 1) << messages;
	}
}

TEST(X11MissingTest, DisplayVariableAloneDoesNotChooseX11)
{
	// Whether to show windows on X is the host's choice, not the environment's.
	unsetenv("ZEDIZAZI_DISPLAY");
	setenv("DISPLAY", FreeDisplay().c_str(), 1);
	testing::internal::CaptureStderr();
	std::string name = kit::DisplayName();
	std::string messages = testing::internal::GetCapturedStderr();
	EXPECT_EQ(name, "headless");
	EXPECT_EQ(messages, "");
}

}
