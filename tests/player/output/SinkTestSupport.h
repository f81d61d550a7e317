#ifndef ZEDIZAZI_SINK_TEST_SUPPORT_H
#define ZEDIZAZI_SINK_TEST_SUPPORT_H

#include "FrameSink.h"

#include <SupportDefs.h>

#include <string>
#include <vector>

// A frame in the B_RGB32 memory layout, with rows possibly padded.
struct TestFrame {
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
	std::vector<uint8> bytes;

	TestFrame(int32 width, int32 height, int32 padding = 0);
	void Set(int32 x, int32 y, uint32 rgb);
	uint32 Get(int32 x, int32 y) const;
	void Fill(uint32 rgb);
};

// A frame whose pixels depend on x, y and seed, using at most `colors`
// different colours.
TestFrame PatternFrame(int32 width, int32 height, uint32 seed, int32 colors = 16);

// A frame of fewer than 256 colours in which each PNG scanline filter wins
// somewhere: a horizontal gradient, a vertical one, noise and flat runs.
TestFrame ShapesFrame(int32 width, int32 height, uint32 seed);

// Writes the frame to the sink.
status_t WriteTestFrame(FrameSink* sink, const TestFrame& frame);

SinkInfo Info(int32 width, int32 height, double fps = 30, int32 scale = 1,
	const std::string& audioPath = std::string());

#endif
