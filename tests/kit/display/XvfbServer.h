#ifndef TESTS_KIT_DISPLAY_XVFB_SERVER_H
#define TESTS_KIT_DISPLAY_XVFB_SERVER_H

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>

/* The test process's own X server: an Xvfb with one screen of the given size and depth
   ("1024x768x24"), on a display number it picks itself among the free ones, that takes no
   TCP connections. A test executable registers one as its environment. SetUp starts it before
   the first test, waits until it answers, points DISPLAY at it and makes the kit use its X11
   display. The server is stopped at exit, after the kit has closed its connection, and dies
   with the process if that ends early. */
class XvfbServer : public testing::Environment {
public:
	explicit XvfbServer(const char* screen) : fScreen(screen) {}

	void SetUp() override;

private:
	static void Stop();

	std::string fScreen;

	static pid_t sPid;
};

#endif
