#include "XvfbEnvironment.h"

namespace {

// The usual screen: 24-bit TrueColor, which holds B_RGB32 pixels as they are.
testing::Environment* const kServer =
	testing::AddGlobalTestEnvironment(new XvfbEnvironment("1024x768x24"));

}
