/*
 * Builds the synthetic pictures for sink tests and passes them to a FrameSink. PatternFrame fills
 * a frame with small coloured blocks, and ShapesFrame starts from that and paints over its top,
 * left and right parts. The same size and seed give the same pixels again. WriteTestFrame hands
 * over the raw bytes with their row length, so a padded frame reaches the sink unchanged.
 */
#include "SinkTestSupport.h"

TestFrame::TestFrame(int32 width, int32 height, int32 padding)
	: width(width), height(height), bytesPerRow(width * 4 + padding),
	  bytes(size_t(bytesPerRow) * size_t(height), 0xee)
{
}

void TestFrame::Set(int32 x, int32 y, uint32 rgb)
{
	uint8* pixel = &bytes[size_t(y) * size_t(bytesPerRow) + size_t(x) * 4];
	pixel[0] = uint8(rgb);
	pixel[1] = uint8(rgb >> 8);
	pixel[2] = uint8(rgb >> 16);
	// The unused byte holds garbage on purpose: sinks must ignore it.
	pixel[3] = uint8(x * 7 + y);
}

uint32 TestFrame::Get(int32 x, int32 y) const
{
	const uint8* pixel = &bytes[size_t(y) * size_t(bytesPerRow) + size_t(x) * 4];
	return uint32(pixel[2]) << 16 | uint32(pixel[1]) << 8 | pixel[0];
}

void TestFrame::Fill(uint32 rgb)
{
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++)
			Set(x, y, rgb);
	}
}

TestFrame PatternFrame(int32 width, int32 height, uint32 seed, int32 colors)
{
	TestFrame frame(width, height);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			// Blocks are 3 pixels wide and 2 high: x 4, y 3, seed 1 and 16 colours give 7 + 13 + 5
			// = 25, so index 9.
			uint32 index = (uint32(x / 3) * 7 + uint32(y / 2) * 13 + seed * 5) % uint32(colors);
			// Spread the indices over distinct, unrelated colours.
			uint32 rgb = (index * 2654435761u + seed) & 0xffffff;
			frame.Set(x, y, rgb);
		}
	}
	return frame;
}

TestFrame ShapesFrame(int32 width, int32 height, uint32 seed)
{
	TestFrame frame = PatternFrame(width, height, seed, 8);
	uint32 noise = 12345 + seed;
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			// Each ramp has at most 64 colours, the noise 64 (two bits per channel) and the
			// pattern left in the middle 8, so at most 200 in total.
			if (y < height / 4) {
				frame.Set(x, y, uint32(x % 64 * 4) << 16 | 0x40);
			} else if (x < width / 4) {
				frame.Set(x, y, uint32(y % 64 * 4) << 8 | 0x20);
			} else if (x > width * 3 / 4) {
				noise = noise * 1103515245u + 12345u;
				frame.Set(x, y, (noise >> 8) & 0xc0c0c0);
			}
		}
	}
	return frame;
}

status_t WriteTestFrame(FrameSink* sink, const TestFrame& frame)
{
	return sink->WriteFrame(frame.bytes.data(), frame.bytesPerRow);
}

SinkInfo Info(int32 width, int32 height, double fps, int32 scale, const std::string& audioPath)
{
	SinkInfo info;
	info.width = width;
	info.height = height;
	info.framesPerSecond = fps;
	info.scale = scale;
	info.audioPath = audioPath;
	return info;
}
