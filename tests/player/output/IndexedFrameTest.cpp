#include "GifSink.h"
#include "SinkTestSupport.h"

#include "Files.h"
#include "Gif.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

/* A frame handed over as 8-bit indices and their colours writes the same
   bytes as the same frame handed over as 32-bit pixels. */

namespace {

// A B_RGB32 pixel as it lies in memory: blue, green, red, unused.
uint32 Pixel(uint8 red, uint8 green, uint8 blue, uint8 unused = 255)
{
	const uint8 bytes[4] = {blue, green, red, unused};
	uint32 pixel;
	memcpy(&pixel, bytes, 4);
	return pixel;
}

// A colour map in which some indices share a colour (as in a system map
// whose greys repeat) and whose unused bytes vary.
std::vector<uint32> ColorMap()
{
	std::vector<uint32> colors(256);
	for (int32 i = 0; i < 256; i++)
		colors[i] = Pixel(uint8(i * 3), uint8(255 - i), uint8(i * 7), uint8(i));
	colors[200] = colors[10];
	colors[201] = colors[10] ^ Pixel(0, 0, 0, 0xff);
	colors[77] = colors[3];
	return colors;
}

struct IndexedFrame {
	int32 bytesPerRow;
	std::vector<uint8> indices;
};

// width x height indices drawn from `palette`, in runs, rows padded by
// `padding` bytes of junk.
IndexedFrame MakeFrame(
	int32 width, int32 height, int32 padding, const std::vector<uint8>& palette, int32 seed)
{
	IndexedFrame frame;
	frame.bytesPerRow = width + padding;
	frame.indices.assign(size_t(frame.bytesPerRow) * height, 0xee);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			const size_t pick = size_t((x / 3 + y * 5 + seed) % int32(palette.size()));
			frame.indices[size_t(y) * frame.bytesPerRow + x] = palette[pick];
		}
	}
	return frame;
}

std::vector<uint8> Expand(
	const IndexedFrame& frame, int32 width, int32 height, const std::vector<uint32>& colors)
{
	std::vector<uint8> bgra(size_t(width) * height * 4);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			memcpy(&bgra[(size_t(y) * width + x) * 4],
				&colors[frame.indices[size_t(y) * frame.bytesPerRow + x]], 4);
		}
	}
	return bgra;
}

// Writes the frames to a GIF, each frame as indices where `indexed` says so
// (cycling) and as pixels otherwise; returns the file's bytes.
std::vector<uint8> WriteGif(const std::vector<IndexedFrame>& frames, const SinkInfo& info,
	const std::vector<uint32>& colors, const std::vector<bool>& indexed)
{
	TempFolder folder;
	const std::string path = folder / "anim.gif";
	GifSink sink(path);
	EXPECT_EQ(sink.Begin(info), B_OK) << sink.ErrorMessage();
	for (size_t i = 0; i < frames.size(); i++) {
		status_t status;
		if (indexed[i % indexed.size()]) {
			status = sink.WriteIndexedFrame(
				frames[i].indices.data(), frames[i].bytesPerRow, colors.data());
		} else {
			std::vector<uint8> bgra = Expand(frames[i], info.width, info.height, colors);
			status = sink.WriteFrame(bgra.data(), info.width * 4);
		}
		EXPECT_EQ(status, B_OK) << sink.ErrorMessage();
	}
	EXPECT_EQ(sink.Finish(), B_OK) << sink.ErrorMessage();
	return ReadFile(path);
}

} // namespace

TEST(IndexedFrameTest, GifFromIndicesIsByteForByteTheGifFromPixels)
{
	const std::vector<uint32> colors = ColorMap();
	const std::vector<uint8> kFew = {10, 200, 3, 77, 201, 0};
	const std::vector<uint8> kOthers = {10, 5, 99, 255, 3};
	std::vector<uint8> all(256);
	for (int32 i = 0; i < 256; i++)
		all[i] = uint8(i * 13);

	const struct {
		const char* name;
		std::vector<IndexedFrame> frames;
		SinkInfo info;
		std::vector<bool> indexed;
	} kCases[] = {
		{"shared colours, a frame needing its own table, then the first again",
			{MakeFrame(40, 12, 0, kFew, 0), MakeFrame(40, 12, 0, kOthers, 1),
				MakeFrame(40, 12, 0, kFew, 2)},
			Info(40, 12, 25), {true}},
		{"every index, padded rows", {MakeFrame(64, 9, 7, all, 0), MakeFrame(64, 9, 7, all, 3)},
			Info(64, 9, 30), {true}},
		{"one colour only", {MakeFrame(5, 5, 0, {201}, 0)}, Info(5, 5, 10), {true}},
		{"above 100 fps: frames left out, the last held",
			{MakeFrame(20, 4, 0, kFew, 0), MakeFrame(20, 4, 0, kOthers, 1),
				MakeFrame(20, 4, 0, all, 2), MakeFrame(20, 4, 0, kFew, 3)},
			Info(20, 4, 250), {true}},
		{"indices and pixels in turn",
			{MakeFrame(30, 6, 2, kFew, 0), MakeFrame(30, 6, 2, kOthers, 1),
				MakeFrame(30, 6, 2, all, 2), MakeFrame(30, 6, 2, kFew, 3)},
			Info(30, 6, 150), {true, false}},
		{"scaled three times", {MakeFrame(16, 5, 3, kFew, 0), MakeFrame(16, 5, 3, kOthers, 1)},
			Info(16, 5, 30, 3), {true}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::vector<uint8> fromIndices = WriteGif(c.frames, c.info, colors, c.indexed);
		const std::vector<uint8> fromPixels = WriteGif(c.frames, c.info, colors, {false});
		ASSERT_FALSE(fromPixels.empty());
		EXPECT_TRUE(fromIndices == fromPixels)
			<< fromIndices.size() << " bytes against " << fromPixels.size();

		// And it is the picture: the last frame, always shown, decodes to
		// the colours of its indices.
		GifFile gif;
		std::string error;
		ASSERT_TRUE(DecodeGif(fromIndices, &gif, &error)) << error;
		ASSERT_FALSE(gif.frames.empty());
		const IndexedFrame& last = c.frames.back();
		const int32 scale = c.info.scale;
		int32 wrong = 0;
		for (int32 y = 0; y < c.info.height * scale; y++) {
			for (int32 x = 0; x < c.info.width * scale; x++) {
				uint8 bytes[4];
				memcpy(bytes,
					&colors[last.indices[size_t(y / scale) * last.bytesPerRow + x / scale]], 4);
				const uint32 rgb = uint32(bytes[2]) << 16 | uint32(bytes[1]) << 8 | bytes[0];
				wrong += gif.frames.back().pixels[size_t(y) * c.info.width * scale + x] != rgb;
			}
		}
		EXPECT_EQ(wrong, 0);
	}
}

TEST(IndexedFrameTest, IndicesOutsideBeginAndFinishOrWithoutColoursFail)
{
	const std::vector<uint32> colors = ColorMap();
	const IndexedFrame frame = MakeFrame(8, 2, 0, {1, 2}, 0);
	TempFolder folder;
	{
		GifSink sink(folder / "early.gif");
		EXPECT_EQ(sink.WriteIndexedFrame(frame.indices.data(), 8, colors.data()), B_NO_INIT);
	}
	const struct {
		const char* name;
		const uint8* indices;
		int32 bytesPerRow;
		const uint32* colors;
	} kCases[] = {
		{"no indices", NULL, 8, colors.data()},
		{"no colours", frame.indices.data(), 8, NULL},
		{"rows shorter than the width", frame.indices.data(), 7, colors.data()},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::string path = folder / "bad.gif";
		GifSink sink(path);
		ASSERT_EQ(sink.Begin(Info(8, 2)), B_OK);
		EXPECT_EQ(sink.WriteIndexedFrame(c.indices, c.bytesPerRow, c.colors), B_BAD_VALUE);
		EXPECT_FALSE(sink.ErrorMessage().empty());
		EXPECT_FALSE(Exists(path));
	}
}
