/*
 * Checks how the kit behaves when no X server can be reached: making or starting the x11 display
 * must fail with one exact message and write nothing to stderr. Two tests run the same cases,
 * DISPLAY unset and DISPLAY naming an unused number, setting the variable before each call. The
 * chosen display is state of the whole process, so the test that settles on the headless one comes
 * last: after it, a start of x11 is refused instead of failing.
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
	// A number counts as unused only when neither its socket nor its lock file can be found by
	// stat. The search runs from 4095 down to 1001 and gives, say, ":4095".
	for (int number = 4095; number > 1000; number--) {
		struct stat info;
		std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
		std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
		if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0)
			return ":" + std::to_string(number);
	}
	return "";
}

void SetDisplayVariable(const char* display)
{
	if (display != NULL)
		setenv("DISPLAY", display, 1);
	else
		unsetenv("DISPLAY");
}

struct MissingCase {
	const char* display; // NULL: unset
	std::string message;
};

std::vector<MissingCase> MissingCases()
{
	// Static because the second case keeps only a pointer into this string, which must outlive the
	// call.
	static const std::string free = FreeDisplay();
	return {
		{NULL, "cannot open the X display: DISPLAY is not set"},
		{free.c_str(), "cannot open the X display '" + free + "': no X server answers there"},
	};
}

TEST(X11MissingTest, WithoutAServerThereIsNoDisplayAndOneLineSaysWhy)
{
	ASSERT_FALSE(FreeDisplay().empty());
	for (const MissingCase& c : MissingCases()) {
		SCOPED_TRACE(c.display != NULL ? c.display : "unset");
		SetDisplayVariable(c.display);
		// Capture starts before the call, so that a line printed while connecting is caught too.
		testing::internal::CaptureStderr();
		std::string error;
		kit::Display* display = kit::CreateX11Display(&error);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(display, nullptr);
		EXPECT_EQ(error, c.message);
	}
}

TEST(X11MissingTest, StartingAMissingDisplayFailsWithItsLineAndPrintsNothing)
{
	for (const MissingCase& c : MissingCases()) {
		SCOPED_TRACE(c.display != NULL ? c.display : "unset");
		SetDisplayVariable(c.display);
		testing::internal::CaptureStderr();
		EXPECT_EQ(kit::StartDisplay("x11"), B_ERROR);
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
		EXPECT_EQ(kit::DisplayError(), c.message);
	}
	// A failed start chose nothing: another display may still be started.
	EXPECT_EQ(kit::StartDisplay("nonesuch"), B_BAD_VALUE);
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
	// Once a display is in use, no other starts, and this one's scale stays.
	EXPECT_EQ(kit::StartDisplay("headless"), B_OK);
	EXPECT_EQ(kit::StartDisplay("x11"), B_NOT_ALLOWED);
	EXPECT_EQ(kit::SetDisplayScale(2), B_NOT_ALLOWED);
	EXPECT_EQ(kit::SetDisplayScale(kit::kMaxDisplayScale + 1), B_BAD_VALUE);
	EXPECT_EQ(kit::DisplayScale(), 1);
}

}
