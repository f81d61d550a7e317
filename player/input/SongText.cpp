#include "SongText.h"

#include <stdint.h>

#include <string.h>

#include <string>

#include "AudioSource.h"

namespace {

bool IsEmpty(const char* text)
{
	return text == NULL || text[0] == '\0';
}

std::string FileNameWithoutExtension(const char* path)
{
	if (path == NULL)
		return std::string();
	std::string name(path);
	while (name.size() > 1 && name.back() == '/')
		name.pop_back();
	size_t slash = name.rfind('/');
	if (slash != std::string::npos)
		name.erase(0, slash + 1);
	// A leading dot starts a hidden name, not an extension.
	size_t dot = name.rfind('.');
	if (dot != std::string::npos && dot > 0)
		name.erase(dot);
	return name;
}

bool IsContinuationByte(char byte)
{
	return ((unsigned char)byte & 0xc0) == 0x80;
}

} // namespace

size_t CopyWholeCharacters(const char* source, char* buffer, size_t size)
{
	if (size == 0)
		return 0;
	size_t length = strlen(source);
	if (length >= size) {
		length = size - 1;
		// Back up to the lead byte of the character that does not fit.
		while (length > 0 && IsContinuationByte(source[length]))
			length--;
	}
	memcpy(buffer, source, length);
	buffer[length] = '\0';
	return length;
}

void MakeSongText(const char* artist, const char* title, const char* path, char* text, size_t size)
{
	std::string name;
	if (!IsEmpty(title) && !IsEmpty(artist))
		name = std::string(artist) + SONG_TEXT_SEPARATOR + title;
	else if (!IsEmpty(title))
		name = title;
	else
		name = FileNameWithoutExtension(path);
	CopyWholeCharacters(name.c_str(), text, size);
}

void MakeSongInfo(const AudioSource& source, SongInfoStruct* info)
{
	memset(info, 0, sizeof(*info));
	MakeSongText(
		source.Artist(), source.Title(), source.Path(), info->songText, sizeof(info->songText));
	info->trackNumber = source.TrackNumber();
	info->trackCount = source.TrackCount();

	// Whole seconds and the rest apart, so that no step overflows; a length
	// whose microseconds the record cannot hold (over 292,000 years) is
	// unknown.
	int64 frames = source.FrameCount();
	int64 rate = source.SampleRate();
	if (frames > 0 && rate > 0 && frames / rate <= INT64_MAX / 1000000 - 1)
		info->duration = frames / rate * 1000000 + frames % rate * 1000000 / rate;
}
