#include "GifSink.h"
#include "SinkTestSupport.h"

#include "Ffmpeg.h"
#include "Files.h"
#include "Gif.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

namespace {

GifFile WriteAndDecode(const std::vector<TestFrame>& frames, const SinkInfo& info)
{
	TempFolder folder;
	const std::string path = folder / "anim.gif";
	GifFile gif;
	GifSink sink(path);
	EXPECT_EQ(sink.Begin(info), B_OK) << sink.ErrorMessage();
	for (const TestFrame& frame : frames)
		EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_OK);
	EXPECT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"anim.gif"}));

	std::string error;
	EXPECT_TRUE(DecodeGif(ReadFile(path), &gif, &error)) << error;
	return gif;
}

void ExpectPixels(const GifFrame& decoded, const TestFrame& frame, int32 scale)
{
	ASSERT_EQ(decoded.width, frame.width * scale);
	ASSERT_EQ(decoded.height, frame.height * scale);
	ASSERT_EQ(decoded.left, 0);
	ASSERT_EQ(decoded.top, 0);
	for (int32 y = 0; y < decoded.height; y++) {
		for (int32 x = 0; x < decoded.width; x++) {
			ASSERT_EQ(
				decoded.pixels[size_t(y * decoded.width + x)], frame.Get(x / scale, y / scale))
				<< x << "," << y;
		}
	}
}

} // namespace

TEST(GifSinkTest, WritesALoopingAnimationThatDecodesExactly)
{
	// Frame 1 brings a colour the first did not have, so it needs a table of
	// its own; frame 2 holds only colours of the first again.
	std::vector<TestFrame> frames;
	frames.push_back(PatternFrame(50, 20, 0, 5));
	frames.push_back(frames[0]);
	frames[1].Set(10, 10, 0xabcdef);
	frames.push_back(PatternFrame(50, 20, 0, 3));

	GifFile gif = WriteAndDecode(frames, Info(50, 20, 25, 3));
	EXPECT_EQ(gif.version, "GIF89a");
	EXPECT_EQ(gif.width, 150);
	EXPECT_EQ(gif.height, 60);
	EXPECT_TRUE(gif.loops);
	EXPECT_EQ(gif.loopCount, 0) << "zero loops for ever";
	ASSERT_EQ(gif.frames.size(), 3u);
	EXPECT_FALSE(gif.frames[0].localTable);
	EXPECT_TRUE(gif.frames[1].localTable);
	EXPECT_FALSE(gif.frames[2].localTable);
	for (size_t i = 0; i < frames.size(); i++) {
		SCOPED_TRACE(testing::Message() << "frame " << i);
		EXPECT_EQ(gif.frames[i].delay, 4);
		ExpectPixels(gif.frames[i], frames[i], 3);
	}
}

TEST(GifSinkTest, LzwHandlesFullTablesAndTinyPalettes)
{
	// Noise over 256 colours fills the 4096-entry code table many times
	// over; one colour is the smallest palette there is.
	TestFrame noisy(160, 120);
	uint32 state = 99;
	for (int32 y = 0; y < noisy.height; y++) {
		for (int32 x = 0; x < noisy.width; x++) {
			state = state * 1103515245u + 12345u;
			noisy.Set(x, y, ((state >> 16) & 0xff) * 0x010101u);
		}
	}
	TestFrame flat(160, 120);
	flat.Fill(0x336699);
	TestFrame two = PatternFrame(160, 120, 3, 2);

	for (const TestFrame* frame : {&noisy, &flat, &two}) {
		GifFile gif = WriteAndDecode({*frame}, Info(160, 120, 10));
		ASSERT_EQ(gif.frames.size(), 1u);
		ExpectPixels(gif.frames[0], *frame, 1);
	}

	// Every length of a short run, so that the data ends at every point
	// of the code width's growth.
	for (int32 width = 1; width <= 80; width++) {
		SCOPED_TRACE(testing::Message() << width << " pixels");
		TestFrame line(width, 1);
		line.Fill(0x808080);
		GifFile gif = WriteAndDecode({line}, Info(width, 1, 10));
		ASSERT_EQ(gif.frames.size(), 1u);
		ExpectPixels(gif.frames[0], line, 1);
	}
}

TEST(GifSinkTest, DelaysAddUpToTheFrameRate)
{
	struct Case {
		double fps;
		int32 frames;
		std::vector<int32> delays;
	};
	const Case cases[] = {
		{25, 4, {4, 4, 4, 4}},
		{30, 6, {3, 4, 3, 3, 4, 3}},
		// Frames that would end less than 2 hundredths after the picture
		// before are left out, and the next covers their time; the last one
		// is always shown, taking the time of the one before when its own
		// is too short.
		{60, 6, {2, 2, 2, 2, 2}},
		{100, 3, {3}},
		{200, 5, {3}},
		// Shorter than any picture can be shown: the shortest delay.
		{400, 3, {2}},
		{0.25, 2, {400, 400}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.fps << " fps");
		std::vector<TestFrame> frames;
		for (int32 i = 0; i < c.frames; i++) {
			TestFrame frame(8, 8);
			frame.Fill(uint32(i + 1) * 0x202020u);
			frames.push_back(frame);
		}
		GifFile gif = WriteAndDecode(frames, Info(8, 8, c.fps));
		std::vector<int32> delays;
		for (const GifFrame& frame : gif.frames)
			delays.push_back(frame.delay);
		EXPECT_EQ(delays, c.delays);
		ASSERT_FALSE(gif.frames.empty());
		EXPECT_EQ(gif.frames.back().pixels[0], frames.back().Get(0, 0));
	}
}

// Ten seconds at the usual rates play for ten seconds: no delay is below the
// 2 hundredths that viewers show as they are, and the delays add up to the
// duration exactly.
TEST(GifSinkTest, TenSecondsPlayForTenSecondsAtAnyRate)
{
	const struct {
		int32 fps;
		size_t pictures;
	} cases[] = {{60, 500}, {50, 500}, {30, 300}, {24, 240}};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::Message() << c.fps << " fps");
		std::vector<TestFrame> frames;
		for (int32 i = 0; i < 10 * c.fps; i++)
			frames.push_back(PatternFrame(4, 4, uint32(i), 2));
		GifFile gif = WriteAndDecode(frames, Info(4, 4, c.fps));
		int32 total = 0;
		int32 shortest = INT32_MAX;
		for (const GifFrame& frame : gif.frames) {
			total += frame.delay;
			shortest = std::min(shortest, frame.delay);
		}
		EXPECT_EQ(total, 1000);
		EXPECT_GE(shortest, 2);
		EXPECT_EQ(gif.frames.size(), c.pictures);
		ASSERT_FALSE(gif.frames.empty());
		// The last frame is shown.
		for (int32 y = 0; y < 4; y++) {
			for (int32 x = 0; x < 4; x++)
				EXPECT_EQ(gif.frames.back().pixels[size_t(y * 4 + x)], frames.back().Get(x, y));
		}
	}
}

TEST(GifSinkTest, MoreThan256ColoursMapToTheNearestKeptColour)
{
	// 256 colours that each cover three pixels, and 44 rarer ones that each
	// sit next to one of them.
	TestFrame frame(300, 4);
	frame.Fill(0);
	int32 x = 0;
	for (uint32 i = 0; i < 256; i++) {
		for (int32 k = 0; k < 3; k++, x++)
			frame.Set(x % 300, x / 300, i << 16 | 0x0040);
	}
	std::vector<std::pair<int32, uint32>> rare;
	for (uint32 i = 0; i < 44; i++, x++) {
		frame.Set(x % 300, x / 300, (i * 5) << 16 | 0x0043);
		rare.push_back({x, (i * 5) << 16 | 0x0040});
	}
	// The rest is colour 0x000040, already among the 256.
	for (; x < 1200; x++)
		frame.Set(x % 300, x / 300, 0x000040);

	GifFile gif = WriteAndDecode({frame}, Info(300, 4, 10));
	ASSERT_EQ(gif.frames.size(), 1u);
	const std::vector<uint32>& pixels = gif.frames[0].pixels;
	for (int32 i = 0; i < 768; i++)
		ASSERT_EQ(pixels[size_t(i)], frame.Get(i % 300, i / 300)) << i;
	for (const auto& [index, expected] : rare)
		EXPECT_EQ(pixels[size_t(index)], expected) << index;
}

TEST(GifSinkTest, AnotherDecoderReadsARunEndingAsTheCodeWidthGrows)
{
	if (FindFfmpeg().empty())
		GTEST_SKIP() << "ffmpeg is not installed";
	// A run of 56 pixels ends just as the code width grows.
	TestFrame frame(56, 1);
	frame.Fill(0x204080);
	TempFolder folder;
	const std::string path = folder / "check.gif";
	GifSink sink(path);
	ASSERT_EQ(sink.Begin(Info(56, 1, 20)), B_OK);
	ASSERT_EQ(WriteTestFrame(&sink, frame), B_OK);
	ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();

	std::vector<std::vector<uint32>> decoded = DecodeWithFfmpeg(path, 56, 1);
	ASSERT_EQ(decoded.size(), 1u);
	for (int32 x = 0; x < 56; x++)
		ASSERT_EQ(decoded[0][size_t(x)], frame.Get(x, 0)) << "at " << x;
}
