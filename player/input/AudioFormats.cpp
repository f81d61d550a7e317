/*
 * Tells by a file's extension whether the decoding library can read it. A fixed table ties
 * extensions to formats, and the library is asked once which of these it has. The result is kept
 * for the life of the process, and each name is compared with that list.
 */
#include "AudioFormats.h"

#include <sndfile.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

namespace {

// Extensions and the container and encoding they stand for; an encoding of 0
// takes any. Only those the library was built with are offered.
const struct {
	const char* extension;
	int container;
	int encoding;
} kKnownFormats[] = {
	{"wav", SF_FORMAT_WAV, 0},
	{"wave", SF_FORMAT_WAV, 0},
	{"aif", SF_FORMAT_AIFF, 0},
	{"aiff", SF_FORMAT_AIFF, 0},
	{"aifc", SF_FORMAT_AIFF, 0},
	{"au", SF_FORMAT_AU, 0},
	{"snd", SF_FORMAT_AU, 0},
	{"caf", SF_FORMAT_CAF, 0},
	{"w64", SF_FORMAT_W64, 0},
	{"rf64", SF_FORMAT_RF64, 0},
	{"flac", SF_FORMAT_FLAC, 0},
	{"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
	{"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
	{"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
	{"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

// Goes through the library's list of containers or encodings, as the two commands choose, looking
// for `format`.
bool LibraryHas(int command, int countCommand, int format)
{
	int count = 0;
	sf_command(NULL, countCommand, &count, sizeof(count));
	for (int index = 0; index < count; index++) {
		SF_FORMAT_INFO info = {};
		// The field carries the index in and, on success, the format's code out, so it is set anew
		// on each turn.
		info.format = index;
		if (sf_command(NULL, command, &info, sizeof(info)) == 0 && info.format == format)
			return true;
	}
	return false;
}

std::vector<std::string> FindExtensions()
{
	std::vector<std::string> extensions;
	for (const auto& known : kKnownFormats) {
		if (!LibraryHas(SFC_GET_FORMAT_MAJOR, SFC_GET_FORMAT_MAJOR_COUNT, known.container))
			continue;
		if (known.encoding != 0
			&& !LibraryHas(SFC_GET_FORMAT_SUBTYPE, SFC_GET_FORMAT_SUBTYPE_COUNT, known.encoding)) {
			continue;
		}
		extensions.push_back(known.extension);
	}
	return extensions;
}

} // namespace

const std::vector<std::string>& AudioFormats::Extensions()
{
	// Built on the first call; C++ has other threads wait until it is complete.
	static const std::vector<std::string> extensions = FindExtensions();
	return extensions;
}

bool AudioFormats::IsAudioFileName(const char* fileName)
{
	const char* slash = strrchr(fileName, '/');
	const char* name = slash != NULL ? slash + 1 : fileName;
	const char* dot = strrchr(name, '.');
	// The folder part is gone by now, so a dot in "a.b/song" does not count. A name like ".wav" is
	// a hidden file without an extension.
	if (dot == NULL || dot == name)
		return false;

	const std::vector<std::string>& extensions = Extensions();
	return std::any_of(extensions.begin(), extensions.end(), [dot](const std::string& extension) {
		return strcasecmp(extension.c_str(), dot + 1) == 0;
	});
}
