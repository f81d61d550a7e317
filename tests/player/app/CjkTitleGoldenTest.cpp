#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "GoldenPicture.h"

// A frame whose song name is Japanese and Chinese text, which the default
// face lacks: the add-on draws it with glyphs of a face that has them. The
// stored frame is golden/cjk-title.png; tools/regenerate-golden writes it
// anew (ZEDIZAZI_UPDATE_GOLDEN=1).

namespace {

// "Tokyo night — Beijing welcomes you", and as many noncharacters, which no
// face has, so that they draw the default face's missing-glyph box.
const char kTitle[] = "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c \xe2\x80\x94 "
					  "\xe5\x8c\x97\xe4\xba\xac\xe6\xac\xa2\xe8\xbf\x8e\xe4\xbd\xa0";
const char kBoxes[] = "\xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf \xe2\x80\x94 "
					  "\xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf\xef\xbf\xbf";
const uint32 kTitleCodePoints[] = {
	0x6771, 0x4eac, 0x306e, 0x591c, 0x5317, 0x4eac, 0x6b22, 0x8fce, 0x4f60};

/* Whether one installed face has every character of the title, asked of
   fontconfig itself. */
bool SomeFaceHasTheTitle()
{
	// A configuration of its own, freed after: fontconfig's shared one is
	// never freed.
	FcConfig* config = FcInitLoadConfigAndFonts();
	FcPattern* pattern = FcPatternCreate();
	FcCharSet* charset = FcCharSetCreate();
	for (uint32 codePoint : kTitleCodePoints)
		FcCharSetAddChar(charset, codePoint);
	FcPatternAddCharSet(pattern, FC_CHARSET, charset);
	FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
	FcFontSet* fonts = FcFontList(config, pattern, objects);
	bool found = fonts != nullptr && fonts->nfont > 0;
	if (fonts != nullptr)
		FcFontSetDestroy(fonts);
	FcObjectSetDestroy(objects);
	FcCharSetDestroy(charset);
	FcPatternDestroy(pattern);
	FcConfigDestroy(config);
	return found;
}

/* The one frame rendered from two rows of a fixed spectrum with the name. */
Picture RenderWithName(const TempFolder& folder, const std::string& name, const std::string& sub)
{
	std::vector<uint8> rows;
	for (int32 r = 0; r < 2; r++) {
		for (int32 b = 0; b < 76; b++)
			rows.push_back((uint8)((b * 7 + r * 40) % 256));
	}
	WriteFile(folder / "rows", rows);
	mkdir((folder / sub).c_str(), 0755);
	RunResult result = RunPlayer({"render", "--spectrum", folder / "rows", "--rows", "2", "--fps",
		"30", "--song-name", name, "-o", folder / (sub + "/"), "--quiet"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	Picture picture;
	EXPECT_TRUE(ReadPng(folder / (sub + "/frame-000001.png"), &picture));
	return picture;
}

int64 Differing(const Picture& a, const Picture& b)
{
	int64 differing = 0;
	for (size_t p = 0; p < a.pixels.size() && p < b.pixels.size(); p++)
		differing += a.pixels[p] != b.pixels[p];
	return differing;
}

}

TEST(CjkTitleGoldenTest, TheNameIsDrawnWithRealGlyphs)
{
	if (!SomeFaceHasTheTitle())
		GTEST_SKIP() << "no installed face has Japanese and Chinese characters "
						"(tools/install-deps installs fonts-wqy-microhei)";
	TempFolder folder;
	Picture actual = RenderWithName(folder, kTitle, "title");
	Picture boxes = RenderWithName(folder, kBoxes, "boxes");
	ASSERT_EQ(actual.pixels.size(), (size_t)250 * 100);
	ASSERT_EQ(boxes.pixels.size(), actual.pixels.size());
	// Boxes in the place of each character would leave the frames equal.
	EXPECT_GT(Differing(actual, boxes), 50) << "the name is drawn as missing-glyph boxes";

	ExpectGoldenPicture(actual, "cjk-title.png");
}
