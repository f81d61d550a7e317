#include "FolderSink.h"
#include "StillSink.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const int32 kWidth = 250;
const int32 kHeight = 100;

SinkInfo
Info(double fps = 10, int32 scale = 1)
{
	SinkInfo info;
	info.width = kWidth;
	info.height = kHeight;
	info.framesPerSecond = fps;
	info.scale = scale;
	return info;
}


// Frame i is filled with a colour of its own.
uint32
FrameColor(int32 i)
{
	return 0x102030u + uint32(i) * 0x0b0703u;
}


status_t
WriteNumberedFrames(FrameSink* sink, int32 count)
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


void
ExpectNumberedFrame(const std::string& path, int32 i)
{
	int32 width, height;
	std::vector<uint32> pixels;
	ASSERT_TRUE(ReadPng(path, &width, &height, &pixels)) << path;
	ASSERT_EQ(width, kWidth);
	ASSERT_EQ(height, kHeight);
	EXPECT_EQ(pixels[0], FrameColor(i)) << path;
	EXPECT_EQ(pixels[size_t(1 * kWidth + 3)], 0xff0000u) << path;
	EXPECT_EQ(pixels.back(), FrameColor(i)) << path;
}

}


TEST(StillSinkTest, WritesTheLastFrameAsRgbPng)
{
	TempFolder folder;
	const std::string path = folder.File("still.png");
	StillSink sink(path, -1);
	ASSERT_EQ(sink.Begin(Info()), B_OK) << sink.ErrorMessage();
	ASSERT_EQ(WriteNumberedFrames(&sink, 4), B_OK);
	EXPECT_FALSE(Exists(path));
	ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();

	std::vector<PngChunk> chunks = ReadPngChunks(path);
	ASSERT_FALSE(chunks.empty());
	ASSERT_EQ(chunks[0].type, "IHDR");
	EXPECT_EQ(Big32(&chunks[0].data[0]), uint32(kWidth));
	EXPECT_EQ(Big32(&chunks[0].data[4]), uint32(kHeight));
	EXPECT_EQ(chunks[0].data[8], 8);
	EXPECT_EQ(chunks[0].data[9], 2) << "colour type: RGB without alpha";
	EXPECT_EQ(chunks.back().type, "IEND");
	ExpectNumberedFrame(path, 3);
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"still.png"}));
}


TEST(StillSinkTest, TimePicksTheFrameShownThen)
{
	struct Case {
		double fps;
		double seconds;
		int32 frame;
	};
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
		const std::string path = folder.File("at.png");
		StillSink sink(path, c.seconds);
		ASSERT_EQ(sink.Begin(Info(c.fps)), B_OK);
		ASSERT_EQ(WriteNumberedFrames(&sink, 10), B_OK);
		ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();
		SCOPED_TRACE(testing::Message() << c.seconds << " s at " << c.fps << " fps");
		ExpectNumberedFrame(path, c.frame);
	}
}


TEST(StillSinkTest, ScaleThreeEnlargesByNearestNeighbour)
{
	TempFolder folder;
	const std::string path = folder.File("big.png");
	StillSink sink(path, -1);
	ASSERT_EQ(sink.Begin(Info(10, 3)), B_OK);
	TestFrame frame = PatternFrame(kWidth, kHeight, 7, 40);
	ASSERT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_OK);
	ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();

	int32 width, height;
	std::vector<uint32> pixels;
	ASSERT_TRUE(ReadPng(path, &width, &height, &pixels));
	ASSERT_EQ(width, 750);
	ASSERT_EQ(height, 300);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++)
			ASSERT_EQ(pixels[size_t(y * width + x)], frame.Get(x / 3, y / 3)) << x << "," << y;
	}
}


TEST(StillSinkTest, NoFramesWritesNothing)
{
	TempFolder folder;
	StillSink sink(folder.File("none.png"), -1);
	ASSERT_EQ(sink.Begin(Info()), B_OK);
	EXPECT_NE(sink.Finish(), B_OK);
	EXPECT_NE(sink.ErrorMessage().find("no frames"), std::string::npos);
	EXPECT_TRUE(folder.Names().empty());
}


TEST(FolderSinkTest, WritesOneNumberedPicturePerFrame)
{
	for (const char* suffix : {"", "/", "//"}) {
		TempFolder folder;
		FolderSink sink(folder.Path() + suffix);
		ASSERT_EQ(sink.Begin(Info()), B_OK) << sink.ErrorMessage();
		EXPECT_TRUE(folder.Names().empty()) << "the writability probe leaves nothing";
		ASSERT_EQ(WriteNumberedFrames(&sink, 3), B_OK);
		ASSERT_EQ(sink.Finish(), B_OK);

		EXPECT_EQ(folder.Names(), std::vector<std::string>({"frame-000001.png",
			"frame-000002.png", "frame-000003.png"})) << suffix;
		for (int32 i = 0; i < 3; i++)
			ExpectNumberedFrame(folder.File(FolderSink::FrameName(i + 1)), i);
	}
	EXPECT_EQ(FolderSink::FrameName(1234567), "frame-1234567.png");
}


TEST(FolderSinkTest, MissingFolderOrFileIsAnErrorAtBegin)
{
	TempFolder folder;
	FILE* plain = fopen(folder.File("plain").c_str(), "wb");
	ASSERT_NE(plain, nullptr);
	fclose(plain);

	for (const std::string& path : {folder.File("missing/"), folder.File("plain/")}) {
		FolderSink sink(path);
		EXPECT_NE(sink.Begin(Info()), B_OK) << path;
		EXPECT_NE(sink.ErrorMessage().find(path.substr(0, path.size() - 1)), std::string::npos)
			<< sink.ErrorMessage();
	}
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"plain"}));
}
