#include <stdlib.h>

#include "XvfbEnvironment.h"

namespace {

/* The usual 24-bit screen, with the kit told not to use shared memory: before the first
   window, so the display opens that way. */
class PlainEnvironment : public XvfbEnvironment {
public:
	PlainEnvironment() : XvfbEnvironment("1024x768x24") {}

	void SetUp() override
	{
		setenv("ZEDIZAZI_X11_SHM", "0", 1);
		XvfbEnvironment::SetUp();
	}
};

testing::Environment* const kServer = testing::AddGlobalTestEnvironment(new PlainEnvironment);

} // namespace
