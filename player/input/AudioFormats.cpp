/*
 * Decides from a file's name alone whether it is audio that can be read or a playlist. A fixed
 * table is filtered once against the containers and decoders FFmpeg reports, and the result is
 * kept for the rest of the run. Both name checks take the extension through the same helper and
 * ignore its case; the playlist check does not depend on FFmpeg.
 */
#include "AudioFormats.h"

#include <string.h>
#include <strings.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Extensions, the container that reads them and a codec they usually hold;
// only those whose container and codec the libraries were built with are
// offered.
const struct {
	const char* extension;
	// A name for av_find_input_format, which accepts any one of a demuxer's comma-separated names,
	// so "mov" finds the one that also reads mp4 and m4a.
	const char* container;
	AVCodecID codec;
} kKnownFormats[] = {
	{"mp3", "mp3", AV_CODEC_ID_MP3},
	{"m4a", "mov", AV_CODEC_ID_AAC},
	{"m4b", "mov", AV_CODEC_ID_AAC},
	{"aac", "aac", AV_CODEC_ID_AAC},
	{"alac", "mov", AV_CODEC_ID_ALAC},
	{"flac", "flac", AV_CODEC_ID_FLAC},
	{"ogg", "ogg", AV_CODEC_ID_VORBIS},
	{"oga", "ogg", AV_CODEC_ID_VORBIS},
	{"opus", "ogg", AV_CODEC_ID_OPUS},
	{"wv", "wv", AV_CODEC_ID_WAVPACK},
	{"ape", "ape", AV_CODEC_ID_APE},
	{"wav", "wav", AV_CODEC_ID_PCM_S16LE},
	{"wave", "wav", AV_CODEC_ID_PCM_S16LE},
	{"aif", "aiff", AV_CODEC_ID_PCM_S16BE},
	{"aiff", "aiff", AV_CODEC_ID_PCM_S16BE},
	{"aifc", "aiff", AV_CODEC_ID_PCM_S16BE},
	{"au", "au", AV_CODEC_ID_PCM_S16BE},
	{"caf", "caf", AV_CODEC_ID_PCM_S16LE},
	{"w64", "w64", AV_CODEC_ID_PCM_S16LE},
	{"mka", "matroska", AV_CODEC_ID_VORBIS},
	{"wma", "asf", AV_CODEC_ID_WMAV2},
	{"mpc", "mpc8", AV_CODEC_ID_MUSEPACK8},
	{"tta", "tta", AV_CODEC_ID_TTA},
};

std::vector<std::string> FindExtensions()
{
	std::vector<std::string> extensions;
	for (const auto& known : kKnownFormats) {
		if (av_find_input_format(known.container) != NULL
			&& avcodec_find_decoder(known.codec) != NULL) {
			extensions.push_back(known.extension);
		}
	}
	return extensions;
}

const char* ExtensionOf(const char* fileName)
{
	// Folders are cut off first so that a dot in one does not count: "a.b/song" has no extension.
	const char* slash = strrchr(fileName, '/');
	const char* name = slash != NULL ? slash + 1 : fileName;
	const char* dot = strrchr(name, '.');
	// A leading dot marks a hidden file, so ".mp3" has no extension; "song." gives an empty one,
	// which matches no entry.
	if (dot == NULL || dot == name)
		return NULL;
	return dot + 1;
}

} // namespace

const std::vector<std::string>& AudioFormats::Extensions()
{
	// Filled on the first call; C++ makes other threads wait until that is done.
	static const std::vector<std::string> extensions = FindExtensions();
	return extensions;
}

bool AudioFormats::IsAudioFileName(const char* fileName)
{
	const char* extension = ExtensionOf(fileName);
	if (extension == NULL)
		return false;
	const std::vector<std::string>& extensions = Extensions();
	return std::any_of(extensions.begin(), extensions.end(), [extension](const std::string& known) {
		return strcasecmp(known.c_str(), extension) == 0;
	});
}

bool AudioFormats::IsPlaylistName(const char* fileName)
{
	const char* extension = ExtensionOf(fileName);
	return extension != NULL
		&& (strcasecmp(extension, "m3u") == 0 || strcasecmp(extension, "m3u8") == 0
			|| strcasecmp(extension, "pls") == 0);
}
