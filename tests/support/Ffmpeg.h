#ifndef TESTS_SUPPORT_FFMPEG_H
#define TESTS_SUPPORT_FFMPEG_H

#include <SupportDefs.h>

#include <map>
#include <string>
#include <vector>

/* The ffmpeg on $PATH, or an empty string. */
std::string FindFfmpeg();

/* Writes an executable shell script called ffmpeg into `folder`, standing in
   for the real program, and returns the folder, to be used as $PATH. */
std::string WriteFakeFfmpeg(const std::string& folder, const std::string& script);

/* Decodes every frame of a picture, animation or video with ffmpeg, as
   0xRRGGBB pixels of width x height each; fails the test when ffmpeg cannot. */
std::vector<std::vector<uint32>> DecodeWithFfmpeg(
	const std::string& path, int32 width, int32 height);

/* The streams of a media file as ffprobe sees them, one key=value map each:
   codec_type, codec_name, width, height, pix_fmt and nb_read_frames. */
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path);

#endif
