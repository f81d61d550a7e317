#include "FrameSink.h"
#include "GifSink.h"
#include "NullSink.h"
#include "SinkFactory.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

/* What the renderer asks of an output before it makes the sink (its kind),
   and the frames it hands a sink that needs no pixels. */

namespace {

// A folder of its own for the test, removed with what it holds.
class Folder {
public:
	Folder()
	{
		const char* base = getenv("TMPDIR");
		std::string pattern =
			std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/kind-XXXXXX";
		std::vector<char> name(pattern.begin(), pattern.end());
		name.push_back('\0');
		fPath = mkdtemp(name.data()) != nullptr ? name.data() : "";
	}
	~Folder()
	{
		std::string command = "rm -rf '" + fPath + "'";
		if (!fPath.empty() && system(command.c_str()) != 0)
			ADD_FAILURE() << "cannot remove " << fPath;
	}
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }
	bool Empty() const
	{
		std::string command = "test -z \"$(ls -A '" + fPath + "')\"";
		return system(command.c_str()) == 0;
	}

private:
	std::string fPath;
};

}

TEST(OutputKindTest, TheKindOfAnOutputIsTheSinkTheFactoryMakes)
{
	Folder folder;
	ASSERT_EQ(mkdir((folder / "frames.png").c_str(), 0755), 0);
	const struct {
		std::string output;
		OutputKind kind;
	} kCases[] = {
		{"null", kNullOutput},
		{folder / "out/", kFolderOutput},
		// An existing folder is a folder whatever its name.
		{folder / "frames.png", kFolderOutput},
		{folder / "a.png", kStillOutput},
		{folder / "A.PNG", kStillOutput},
		{folder / "a.apng", kAnimationOutput},
		{folder / "a.Gif", kAnimationOutput},
		{folder / "a.mp4", kVideoOutput},
		{folder / "a.mkv", kVideoOutput},
		{folder / "a.webm", kVideoOutput},
		// A bare extension is a hidden file's name; the rest are unknown.
		{folder / ".png", kUnknownOutput},
		{folder / "a.txt", kUnknownOutput},
		{folder / "png", kUnknownOutput},
		{"", kUnknownOutput},
	};
	for (const auto& c : kCases) {
		EXPECT_EQ(KindOfOutput(c.output), c.kind) << c.output;
		std::unique_ptr<FrameSink> sink;
		SinkFactory sinks;
		status_t status = sinks.Create(c.output, SinkOptions(), &sink);
		EXPECT_EQ(status == B_OK, c.kind != kUnknownOutput)
			<< c.output << ": " << sinks.ErrorMessage();
		EXPECT_EQ(sink != nullptr, c.kind != kUnknownOutput) << c.output;
		if (sink != nullptr) {
			EXPECT_EQ(sink->NeedsPixels(), c.kind != kNullOutput) << c.output;
		}
	}
}

TEST(OutputKindTest, ASinkWithoutPixelsCountsSkippedFramesAndOthersRefuseThem)
{
	SinkInfo info;
	info.width = 8;
	info.height = 4;
	info.framesPerSecond = 30;

	NullSink null;
	EXPECT_EQ(null.SkipFrame(), B_NO_INIT);
	NullSink counted;
	ASSERT_EQ(counted.Begin(info), B_OK);
	for (int32 i = 0; i < 5; i++)
		ASSERT_EQ(counted.SkipFrame(), B_OK);
	EXPECT_EQ(counted.FrameCount(), 5);
	EXPECT_EQ(counted.Finish(), B_OK);

	// A sink that writes pixels fails on a frame without them, and leaves
	// nothing behind.
	Folder folder;
	GifSink gif(folder / "a.gif");
	ASSERT_EQ(gif.Begin(info), B_OK);
	std::vector<uint8> pixels(8 * 4 * 4, 0x80);
	ASSERT_EQ(gif.WriteFrame(pixels.data(), 8 * 4), B_OK);
	EXPECT_EQ(gif.SkipFrame(), B_NOT_ALLOWED);
	EXPECT_NE(gif.ErrorMessage(), "");
	EXPECT_EQ(gif.Finish(), B_NOT_ALLOWED);
	EXPECT_TRUE(folder.Empty());
}
