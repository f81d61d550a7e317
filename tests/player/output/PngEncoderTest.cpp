#include "PngEncoder.h"

#include "Png.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

// A write that fails says the system's reason. Unbuffered,
// the full device makes libpng's first write fail.
TEST(PngEncoderTest, FailedWriteGivesTheReason)
{
	FILE* full = fopen("/dev/full", "wb");
	ASSERT_NE(full, nullptr);
	setvbuf(full, nullptr, _IONBF, 0);
	std::vector<uint8> pixels(8 * 8 * 4, 0x40);
	PngEncoder encoder;
	EXPECT_EQ(encoder.Write(full, pixels.data(), 8 * 4, 8, 8), B_ERROR);
	fclose(full);
	EXPECT_EQ(encoder.ErrorMessage(), "no space left on device");

	// The same encoder goes on to write a good picture.
	TempFolder folder;
	const std::string path = folder / "after.png";
	FILE* file = fopen(path.c_str(), "wb");
	ASSERT_NE(file, nullptr);
	// Blue, green, red, unused: 0x102030 in RGB.
	for (size_t i = 0; i < pixels.size(); i += 4) {
		pixels[i] = 0x30;
		pixels[i + 1] = 0x20;
		pixels[i + 2] = 0x10;
	}
	EXPECT_EQ(encoder.Write(file, pixels.data(), 8 * 4, 8, 8), B_OK) << encoder.ErrorMessage();
	fclose(file);
	Picture picture;
	ASSERT_TRUE(ReadPng(path, &picture));
	EXPECT_EQ(picture.width, 8);
	EXPECT_EQ(picture.height, 8);
	EXPECT_EQ(picture.At(7, 7), 0x102030u);
}
