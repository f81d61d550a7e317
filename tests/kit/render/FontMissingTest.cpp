#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "TestSurface.h"
#include "render/Font.h"
#include "render/Painter.h"

namespace kit {
namespace {

/* Runs in a process of its own: fontconfig reads its configuration once, so
   the empty one must be in place before any font is asked for. */
TEST(FontMissingTest, WithoutFontsNothingIsDrawnAndOneLineExplains)
{
	char path[] = "/tmp/kit-no-fonts-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	const char config[] = "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
	ASSERT_EQ(write(fd, config, sizeof(config) - 1), (ssize_t)(sizeof(config) - 1));
	close(fd);
	setenv("FONTCONFIG_FILE", path, 1);

	testing::internal::CaptureStderr();
	SizedFont* first = SizedFont::Get(9);
	SizedFont* second = SizedFont::Get(12);
	std::string messages = testing::internal::GetCapturedStderr();
	unlink(path);

	EXPECT_EQ(first, nullptr);
	EXPECT_EQ(second, nullptr);
	EXPECT_EQ(messages.rfind("kit: no usable font: ", 0), 0u) << messages;
	EXPECT_EQ(messages.find('\n'), messages.size() - 1) << messages;

	const rgb_color background = {255, 255, 255, 255};
	TestSurface surface(8, 6, B_CMAP8, background);
	EXPECT_EQ(Painter(surface.Get())
				  .DrawString(second, "Hxg", -1, BPoint(0, 4), nullptr, rgb_color{0, 0, 0, 255}),
		0);
	EXPECT_EQ(surface.Picture({{'.', background}}).find('?'), std::string::npos);
}

}
}
