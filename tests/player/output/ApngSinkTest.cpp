/*
 * Writes generated frames through an ApngSink in the order Begin, WriteFrame for each frame,
 * Finish, then reads the file back chunk by chunk. Header fields, the numbering of the animation
 * chunks and each decoded pixel are checked against the source frames, which are stored at twice
 * their size. A second test checks how a frame rate becomes the delay fraction held in each
 * frame's control chunk.
 */
#include "ApngSink.h"
#include "SinkTestSupport.h"

#include "Files.h"
#include "Png.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Frames that make each scanline filter win somewhere: flat areas, runs,
// horizontal and vertical gradients and noise.
std::vector<TestFrame> MixedFrames(int32 width, int32 height, int32 count)
{
	std::vector<TestFrame> frames;
	// Declared outside the loops, so the noise differs from frame to frame but is the same on
	// every run.
	uint32 noise = 12345;
	for (int32 i = 0; i < count; i++) {
		TestFrame frame = PatternFrame(width, height, uint32(i), 12);
		for (int32 y = 0; y < height; y++) {
			for (int32 x = 0; x < width; x++) {
				if (y < height / 4)
					frame.Set(x, y, uint32(x * 3 + i) << 16 | uint32(y * 5) << 8 | 0x40);
				else if (x > width * 3 / 4) {
					// The product wraps at 32 bits by design. The low bits of such a generator
					// repeat quickly, so the shift drops them and leaves a 24-bit colour.
					noise = noise * 1103515245u + 12345u;
					frame.Set(x, y, noise >> 8);
				}
			}
		}
		frames.push_back(frame);
	}
	return frames;
}

} // namespace

TEST(ApngSinkTest, WritesAnimationChunksAndFrames)
{
	TempFolder folder;
	const std::string path = folder / "anim.apng";
	const int32 kFrames = 4;
	std::vector<TestFrame> frames = MixedFrames(60, 24, kFrames);

	ApngSink sink(path);
	ASSERT_EQ(sink.Begin(Info(60, 24, 25, 2)), B_OK) << sink.ErrorMessage();
	for (const TestFrame& frame : frames)
		ASSERT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_OK);
	ASSERT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();

	std::vector<PngChunk> chunks = ReadPngChunks(path);
	ASSERT_GE(chunks.size(), 3u);
	ASSERT_EQ(chunks[0].type, "IHDR");
	EXPECT_EQ(Big32(&chunks[0].data[0]), 120u);
	EXPECT_EQ(Big32(&chunks[0].data[4]), 48u);
	// Colour type 2 is plain RGB, with neither palette nor alpha.
	EXPECT_EQ(chunks[0].data[9], 2);
	ASSERT_EQ(chunks[1].type, "acTL");
	EXPECT_EQ(Big32(&chunks[1].data[0]), uint32(kFrames));
	EXPECT_EQ(Big32(&chunks[1].data[4]), 0u) << "loops for ever";
	EXPECT_EQ(chunks.back().type, "IEND");

	// Frames: fcTL then IDAT for the first, fcTL then fdAT for the others,
	// one sequence running through both kinds of chunk.
	uint32 sequence = 0;
	int32 frame = -1;
	for (size_t i = 2; i + 1 < chunks.size(); i++) {
		const PngChunk& chunk = chunks[i];
		if (chunk.type == "fcTL") {
			frame++;
			ASSERT_EQ(chunk.data.size(), 26u);
			// IDAT carries no number, so the control chunks of the first two frames are 0 and 1,
			// the second frame's fdAT is 2, and the third frame starts at 3.
			EXPECT_EQ(Big32(&chunk.data[0]), sequence++);
			EXPECT_EQ(Big32(&chunk.data[4]), 120u);
			EXPECT_EQ(Big32(&chunk.data[8]), 48u);
			EXPECT_EQ(Big32(&chunk.data[12]), 0u);
			EXPECT_EQ(Big32(&chunk.data[16]), 0u);
			EXPECT_EQ(Big16(&chunk.data[20]), 1);
			EXPECT_EQ(Big16(&chunk.data[22]), 25);
			continue;
		}
		ASSERT_GE(frame, 0) << chunk.type << " before the first fcTL";
		std::vector<uint8> data = chunk.data;
		if (frame == 0) {
			ASSERT_EQ(chunk.type, "IDAT");
		} else {
			ASSERT_EQ(chunk.type, "fdAT");
			EXPECT_EQ(Big32(&data[0]), sequence++);
			// Without its four-byte sequence number, an fdAT holds the same kind of compressed
			// data as an IDAT.
			data.erase(data.begin(), data.begin() + 4);
		}
		// Each chunk is decoded by itself, so a frame's data has to be whole within one chunk.
		std::vector<uint32> pixels = DecodeRgbScanlines(data, 120, 48);
		ASSERT_EQ(pixels.size(), 120u * 48u);
		for (int32 y = 0; y < 48; y++) {
			for (int32 x = 0; x < 120; x++) {
				ASSERT_EQ(pixels[size_t(y * 120 + x)], frames[size_t(frame)].Get(x / 2, y / 2))
					<< "frame " << frame << " at " << x << "," << y;
			}
		}
	}
	EXPECT_EQ(frame, kFrames - 1);

	// A viewer without animation shows the first frame.
	Picture picture;
	ASSERT_TRUE(ReadPng(path, &picture));
	EXPECT_EQ(picture.pixels[0], frames[0].Get(0, 0));
	EXPECT_EQ(picture.pixels.back(), frames[0].Get(59, 23));
}

TEST(ApngSinkTest, FrameDelayIsTheNearestSixteenBitFraction)
{
	struct Case {
		double fps;
		uint16 numerator;
		uint16 denominator;
	};
	// The delay is the inverse of the rate: 29.97 fps gives 100/2997 of a second. Rates whose
	// delay is out of reach stop at the limit, so 1e-6 fps gives 65535/1 instead of 1000000/1.
	const Case cases[] = {
		{30, 1, 30},
		{25, 1, 25},
		{60, 1, 60},
		{29.97, 100, 2997},
		{30000.0 / 1001, 1001, 30000},
		{0.5, 2, 1},
		{1e-6, 65535, 1},
		{1e6, 1, 65535},
	};
	for (const Case& c : cases) {
		uint16 numerator, denominator;
		ApngSink::FrameDelay(c.fps, &numerator, &denominator);
		EXPECT_EQ(numerator, c.numerator) << c.fps;
		EXPECT_EQ(denominator, c.denominator) << c.fps;
	}
}
