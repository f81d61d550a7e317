/*
 * Runs ffmpeg and ffprobe through RunProgram and turns their standard output into pixels or
 * key=value maps that tests can compare. The exit codes are checked with EXPECT, so a failure is
 * recorded but the function goes on and returns what it could parse. WriteFakeFfmpeg instead puts
 * a shell script in the program's place.
 */
#include "Ffmpeg.h"

#include "Files.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

std::string FindFfmpeg()
{
	return FindProgram("ffmpeg");
}

std::string WriteFakeFfmpeg(const std::string& folder, const std::string& script)
{
	const std::string path = folder + "/ffmpeg";
	WriteText(path, "#!/bin/sh\n" + script + "\n");
	EXPECT_EQ(chmod(path.c_str(), 0755), 0) << path;
	return folder;
}

std::vector<std::vector<uint32>> DecodeWithFfmpeg(
	const std::string& path, int32 width, int32 height)
{
	// The "file:" prefix keeps a colon in the path from being read as a protocol, and passthrough
	// keeps ffmpeg from repeating or dropping frames to even out the rate.
	RunResult result = RunProgram({FindFfmpeg(), "-v", "error", "-i", "file:" + path, "-fps_mode",
		"passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
	EXPECT_EQ(result.exitCode, 0) << "ffmpeg could not decode " << path << ": " << result.err;
	const std::string& raw = result.out;
	// Three bytes a pixel: a 4 x 2 picture takes 24 bytes, so 48 bytes of output are two frames.
	// An incomplete last frame fails the test and is left out.
	const size_t frameBytes = size_t(width) * size_t(height) * 3;
	std::vector<std::vector<uint32>> frames;
	EXPECT_EQ(raw.size() % frameBytes, 0u);
	for (size_t offset = 0; offset + frameBytes <= raw.size(); offset += frameBytes) {
		std::vector<uint32> pixels;
		const uint8* bytes = reinterpret_cast<const uint8*>(raw.data()) + offset;
		for (size_t i = 0; i < frameBytes; i += 3)
			pixels.push_back(uint32(bytes[i]) << 16 | uint32(bytes[i + 1]) << 8 | bytes[i + 2]);
		frames.push_back(pixels);
	}
	return frames;
}

std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path)
{
	// ffprobe fills nb_read_frames only with -count_frames; compact=p=0 prints one line per
	// stream, without the section name, its fields parted by bars.
	RunResult result = RunProgram({FindProgram("ffprobe"), "-v", "error", "-count_frames",
		"-show_entries", "stream=codec_type,codec_name,width,height,pix_fmt,nb_read_frames", "-of",
		"compact=p=0", "file:" + path});
	EXPECT_EQ(result.exitCode, 0) << "ffprobe rejects " << path << ": " << result.err;
	const std::string& output = result.out;
	std::vector<std::map<std::string, std::string>> streams;
	size_t position = 0;
	while (position < output.size()) {
		size_t end = output.find('\n', position);
		if (end == std::string::npos)
			end = output.size();
		std::string line = output.substr(position, end - position);
		position = end + 1;
		if (line.empty())
			continue;
		std::map<std::string, std::string> stream;
		size_t field = 0;
		while (field <= line.size()) {
			size_t bar = line.find('|', field);
			if (bar == std::string::npos)
				bar = line.size();
			std::string pair = line.substr(field, bar - field);
			size_t equals = pair.find('=');
			if (equals != std::string::npos)
				stream[pair.substr(0, equals)] = pair.substr(equals + 1);
			field = bar + 1;
		}
		streams.push_back(stream);
	}
	return streams;
}
