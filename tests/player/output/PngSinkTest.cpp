/*
 * Writes frames of known colours through the still and folder sinks, then reads the PNG files back
 * to see which frames were kept and under which names. WriteNumberedFrames gives each frame a
 * colour derived from its index, and ExpectNumberedFrame recognises the frame by that colour. The
 * sinks are constructed directly, so the choice of sink by output name plays no part here.
 */
#include "FolderSink.h"
#include "SinkTestSupport.h"
#include "StillSink.h"

#include "Files.h"
#include "Png.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

const int32 kWidth = 250;
const int32 kHeight = 100;

SinkInfo StillInfo(double fps = 10)
{
	return Info(kWidth, kHeight, fps);
}

// Frame i is filled with a colour of its own.
uint32 FrameColor(int32 i)
{
	// Frame 3 is 0x102030 + 0x211509 = 0x313539. Up to frame 9, the highest used here, no channel
	// carries into the next.
	return 0x102030u + uint32(i) * 0x0b0703u;
}

status_t WriteNumberedFrames(FrameSink* sink, int32 count)
{
	TestFrame frame(kWidth, kHeight);
	for (int32 i = 0; i < count; i++) {
		frame.Fill(FrameColor(i));
		// One pixel that differs, so that orientation errors show.
		frame.Set(3, 1, 0xff0000);
		status_t status = sink->WriteFrame(frame.bytes.data(), frame.bytesPerRow);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

void ExpectNumberedFrame(const std::string& path, int32 i)
{
	Picture picture;
	// A failed ASSERT leaves only this helper; the calling test goes on.
	ASSERT_TRUE(ReadPng(path, &picture)) << path;
	ASSERT_EQ(picture.width, kWidth);
	ASSERT_EQ(picture.height, kHeight);
	EXPECT_EQ(picture.At(0, 0), FrameColor(i)) << path;
	EXPECT_EQ(picture.At(3, 1), 0xff0000u) << path;
	EXPECT_EQ(picture.pixels.back(), FrameColor(i)) << path;
}

} // namespace

TEST(StillSinkTest, WritesTheLastFrameAsRgbPng)
{
	TempFolder folder;
	const std::string path = folder / "still.png";
	// A negative time asks for the last frame.
	StillSink sink(path, -1);
	ASSERT_EQ(sink.Begin(StillInfo()), B_OK) << sink.ErrorMessage();
	ASSERT_EQ(WriteNumberedFrames(&sink, 4), B_OK);
	ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();

	std::vector<PngChunk> chunks = ReadPngChunks(path);
	ASSERT_FALSE(chunks.empty());
	ASSERT_EQ(chunks[0].type, "IHDR");
	// PNG stores its numbers with the high byte first, hence Big32.
	EXPECT_EQ(Big32(&chunks[0].data[0]), uint32(kWidth));
	EXPECT_EQ(Big32(&chunks[0].data[4]), uint32(kHeight));
	EXPECT_EQ(chunks[0].data[8], 8);
	EXPECT_EQ(chunks[0].data[9], 2) << "colour type: RGB without alpha";
	EXPECT_EQ(chunks.back().type, "IEND");
	ExpectNumberedFrame(path, 3);
}

TEST(StillSinkTest, TimePicksTheFrameShownThen)
{
	struct Case {
		double fps;
		double seconds;
		int32 frame;
	};
	// The frame is seconds times fps, rounded down and held to the last of the ten: 0.35 s at 10
	// fps is 3.5, so frame 3, and 1.0 s would be frame 10, so frame 9. 1e300 must be held back
	// before it is turned into an integer, which it would overflow. 7.0 / 30 is not exact in
	// binary, and rounding must not drop it to frame 6.
	const Case cases[] = {
		{10, 0, 0},
		{10, 0.3, 3},
		{10, 0.35, 3},
		{10, 0.399, 3},
		{10, 0.4, 4},
		{10, 0.9, 9},
		{10, 1.0, 9},
		{10, 1e300, 9},
		{30, 7.0 / 30, 7},
		{29.97, 0.2, 5},
	};
	for (const Case& c : cases) {
		TempFolder folder;
		const std::string path = folder / "at.png";
		StillSink sink(path, c.seconds);
		ASSERT_EQ(sink.Begin(StillInfo(c.fps)), B_OK);
		ASSERT_EQ(WriteNumberedFrames(&sink, 10), B_OK);
		ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();
		SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.fps << " fps");
		ExpectNumberedFrame(path, c.frame);
	}
}

TEST(FolderSinkTest, WritesOneNumberedPicturePerFrame)
{
	for (const char* suffix : {"", "/", "//"}) {
		TempFolder folder;
		FolderSink sink(folder.Path() + suffix);
		ASSERT_EQ(sink.Begin(StillInfo()), B_OK) << sink.ErrorMessage();
		EXPECT_TRUE(folder.Names().empty()) << "the writability probe leaves nothing";
		ASSERT_EQ(WriteNumberedFrames(&sink, 3), B_OK);
		ASSERT_EQ(sink.Finish(), B_OK);

		EXPECT_EQ(folder.Names(),
			std::vector<std::string>({"frame-000001.png", "frame-000002.png", "frame-000003.png"}))
			<< suffix;
		// File numbers start at 1, frame colours at index 0.
		for (int32 i = 0; i < 3; i++)
			ExpectNumberedFrame(folder / FolderSink::FrameName(i + 1), i);
	}
	// Six digits are the least, not the most: a longer number is written whole.
	EXPECT_EQ(FolderSink::FrameName(1234567), "frame-1234567.png");
}

TEST(FolderSinkTest, PlainFileIsAnErrorAtBegin)
{
	TempFolder folder;
	WriteFile(folder / "plain", {});
	// The trailing slash asks for a folder where a plain file stands. The file must survive the
	// refusal.
	const std::string path = folder / "plain/";
	FolderSink sink(path);
	EXPECT_NE(sink.Begin(StillInfo()), B_OK) << path;
	EXPECT_NE(sink.ErrorMessage().find(folder / "plain"), std::string::npos) << sink.ErrorMessage();
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"plain"}));
}
