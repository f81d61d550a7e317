#ifndef TESTS_KIT_DISPLAY_XVFB_ENVIRONMENT_H
#define TESTS_KIT_DISPLAY_XVFB_ENVIRONMENT_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include <KitHost.h>

#include "XProbe.h"
#include "XvfbServer.h"

/* A test executable's X server, registered as its environment: before the
   first test it starts the server with the given screen, connects the
   tests' probe and makes the kit use its X11 display. */
class XvfbEnvironment : public testing::Environment {
public:
	explicit XvfbEnvironment(const char* screen) : fScreen(screen) {}

	void SetUp() override
	{
		std::string error;
		ASSERT_TRUE(XvfbServer::Start(fScreen.c_str(), &error)) << error;
		ASSERT_TRUE(XProbe::Open(XvfbServer::Display().c_str(), std::chrono::seconds(30)))
			<< "cannot connect to " << XvfbServer::Display();
		// After the server's own stop, so the probe lets go of it first.
		atexit(XProbe::Close);
		ASSERT_EQ(kit::SetDisplay("x11"), B_OK);
		ASSERT_STREQ(kit::DisplayName(), "x11");
	}

private:
	std::string fScreen;
};

#endif
