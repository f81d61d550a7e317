/*
 * Reads and writes whole pictures through libpng, and separately takes PNG files apart by hand so
 * that tests can look at chunks and animation frames. ReadPngChunks splits a file and checks its
 * CRCs; DecodeApngFrames gathers the data of each frame from those chunks and passes it to
 * DecodeRgbScanlines, which inflates it and undoes the filters. The chunk and frame functions
 * record problems as non-fatal test failures and still return, so a caller may get an empty or
 * partial result.
 */
#include "Png.h"

#include "Files.h"
#include "PngPixels.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <stdlib.h>
#include <string.h>

bool ReadPng(const std::string& path, Picture* picture)
{
	return ReadPngPixels(path, &picture->width, &picture->height, &picture->pixels);
}

bool WritePng(const std::string& path, const Picture& picture)
{
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	image.width = png_uint_32(picture.width);
	image.height = png_uint_32(picture.height);
	image.format = PNG_FORMAT_RGB;
	// libpng gets three bytes per pixel, red first, without padding between rows; 0x0b1d2f becomes
	// 0x0b, 0x1d, 0x2f.
	std::vector<uint8> rgb(picture.pixels.size() * 3);
	for (size_t i = 0; i < picture.pixels.size(); i++) {
		rgb[i * 3] = uint8(picture.pixels[i] >> 16);
		rgb[i * 3 + 1] = uint8(picture.pixels[i] >> 8);
		rgb[i * 3 + 2] = uint8(picture.pixels[i]);
	}
	return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

std::vector<PngChunk> ReadPngChunks(const std::string& path)
{
	static const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<PngChunk> chunks;
	std::vector<uint8> bytes = ReadFile(path);
	if (bytes.size() < 8 || memcmp(bytes.data(), kSignature, 8) != 0) {
		ADD_FAILURE() << path << " has no PNG signature";
		return chunks;
	}
	size_t offset = 8;
	// Twelve bytes are the least a chunk takes: length, type and CRC at four bytes each, around
	// data that may be empty.
	while (offset + 12 <= bytes.size()) {
		const uint32 length = Big32(&bytes[offset]);
		if (offset + 12 + length > bytes.size()) {
			ADD_FAILURE() << path << ": chunk runs past the end of the file";
			return chunks;
		}
		PngChunk chunk;
		chunk.type.assign(reinterpret_cast<const char*>(&bytes[offset + 4]), 4);
		chunk.data.assign(
			bytes.begin() + long(offset) + 8, bytes.begin() + long(offset) + 8 + long(length));
		// The CRC covers the type and the data but not the length field, hence 4 + length bytes
		// from the type on.
		const uint32 crc = uint32(crc32(0, &bytes[offset + 4], 4 + length));
		EXPECT_EQ(crc, Big32(&bytes[offset + 8 + length])) << "CRC of " << chunk.type;
		chunks.push_back(chunk);
		offset += 12 + length;
	}
	EXPECT_EQ(offset, bytes.size()) << path << " has bytes after its last chunk";
	return chunks;
}

std::vector<uint32> DecodeRgbScanlines(
	const std::vector<uint8>& compressed, int32 width, int32 height)
{
	const size_t rowBytes = size_t(width) * 3;
	// Every row has one filter byte before its pixels: a picture 7 wide and 3 high takes 3 * (21 +
	// 1) = 66 bytes.
	std::vector<uint8> raw((rowBytes + 1) * size_t(height));
	uLongf rawSize = uLongf(raw.size());
	if (uncompress(raw.data(), &rawSize, compressed.data(), uLong(compressed.size())) != Z_OK
		|| rawSize != raw.size()) {
		ADD_FAILURE() << "picture data does not inflate to " << raw.size() << " bytes";
		return std::vector<uint32>();
	}

	// The first row has nothing above it, and the filters count that as zeros.
	std::vector<uint8> previous(rowBytes, 0);
	std::vector<uint8> row(rowBytes);
	std::vector<uint32> pixels;
	for (int32 y = 0; y < height; y++) {
		const uint8* line = &raw[size_t(y) * (rowBytes + 1)];
		const uint8 filter = line[0];
		for (size_t i = 0; i < rowBytes; i++) {
			// The same colour component of the pixel to the left (a), above (b) and above left
			// (c); three bytes back is one RGB pixel.
			int a = i >= 3 ? row[i - 3] : 0;
			int b = previous[i];
			int c = i >= 3 ? previous[i - 3] : 0;
			int predictor = 0;
			switch (filter) {
				case 0:
					break;
				case 1:
					predictor = a;
					break;
				case 2:
					predictor = b;
					break;
				case 3:
					predictor = (a + b) / 2;
					break;
				case 4: {
					// The Paeth predictor takes the neighbour closest to a + b - c, with ties
					// going to a, then b. For a = 10, b = 20, c = 12, p is 18 and the distances
					// are 8, 2 and 6, so b is taken.
					int p = a + b - c;
					int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
					predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
					break;
				}
				default:
					ADD_FAILURE() << "unknown filter " << int(filter);
					return std::vector<uint32>();
			}
			// The sum wraps at 256, as the filters require: 200 + 100 gives 44.
			row[i] = uint8(line[1 + i] + predictor);
		}
		for (int32 x = 0; x < width; x++) {
			pixels.push_back(uint32(row[size_t(x) * 3]) << 16 | uint32(row[size_t(x) * 3 + 1]) << 8
				| row[size_t(x) * 3 + 2]);
		}
		previous = row;
	}
	return pixels;
}

std::vector<std::vector<uint32>> DecodeApngFrames(const std::vector<PngChunk>& chunks)
{
	std::vector<std::vector<uint32>> frames;
	if (chunks.empty() || chunks[0].type != "IHDR" || chunks[0].data.size() < 8) {
		ADD_FAILURE() << "no IHDR chunk first";
		return frames;
	}
	const int32 width = int32(Big32(&chunks[0].data[0]));
	const int32 height = int32(Big32(&chunks[0].data[4]));
	// A frame's data may span several chunks; it ends at the next fcTL.
	std::vector<uint8> data;
	bool inFrame = false;
	// Closes the frame gathered so far. Before the first fcTL there is none, so an IDAT found
	// there, a still picture outside the animation, yields no frame.
	auto flush = [&]() {
		if (inFrame)
			frames.push_back(DecodeRgbScanlines(data, width, height));
		data.clear();
	};
	for (const PngChunk& chunk : chunks) {
		if (chunk.type == "fcTL") {
			flush();
			inFrame = true;
		} else if (chunk.type == "IDAT" && inFrame) {
			data.insert(data.end(), chunk.data.begin(), chunk.data.end());
		} else if (chunk.type == "fdAT" && chunk.data.size() >= 4) {
			// The first four bytes are the sequence number, which is not part of the compressed
			// stream.
			data.insert(data.end(), chunk.data.begin() + 4, chunk.data.end());
		}
	}
	// No fcTL follows the last frame, so it is closed here.
	flush();
	return frames;
}
