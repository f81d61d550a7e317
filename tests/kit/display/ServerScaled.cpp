#include "XvfbEnvironment.h"

#include <X11/Xatom.h>

namespace {

/* The usual 24-bit screen, with windows shown at the scale the build names: asked for by the
   host (ZEDIZAZI_TEST_ASKED_SCALE), or found in the server's Xft.dpi resource, which is set on
   the root window before the kit connects (ZEDIZAZI_TEST_DPI). */
class ScaledEnvironment : public XvfbEnvironment {
public:
	ScaledEnvironment() : XvfbEnvironment("1024x768x24") {}

	void SetUp() override
	{
		std::string error;
		ASSERT_TRUE(XvfbServer::Start("1024x768x24", &error)) << error;
#ifdef ZEDIZAZI_TEST_ASKED_SCALE
		ASSERT_EQ(kit::SetDisplayScale(ZEDIZAZI_TEST_ASKED_SCALE), B_OK);
#endif
#ifdef ZEDIZAZI_TEST_DPI
		::Display* connection = XOpenDisplay(XvfbServer::Display().c_str());
		ASSERT_NE(connection, nullptr);
		std::string resources = std::string("Xft.antialias:\t1\nXft.dpi:\t") + ZEDIZAZI_TEST_DPI
			+ "\nXft.hinting:\t1\n";
		XChangeProperty(connection, DefaultRootWindow(connection),
			XInternAtom(connection, "RESOURCE_MANAGER", False), XA_STRING, 8, PropModeReplace,
			(const unsigned char*)resources.data(), (int)resources.size());
		XCloseDisplay(connection);
#endif
		XvfbEnvironment::SetUp();
	}
};

testing::Environment* const kServer = testing::AddGlobalTestEnvironment(new ScaledEnvironment);

} // namespace
