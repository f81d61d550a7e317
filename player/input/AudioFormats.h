#ifndef ZEDIZAZI_AUDIO_FORMATS_H
#define ZEDIZAZI_AUDIO_FORMATS_H

#include <string>
#include <vector>

/* The kinds of audio file that the installed FFmpeg libraries read, known by
   the extensions of their names, and the playlists the player reads. A file
   given by name is tried whatever its name (a video's sound track plays
   too); the extensions choose what a folder adds. Safe to use from any
   thread. */
class AudioFormats {
public:
	// Whether `fileName`'s extension (compared without regard to case)
	// names a format that can be read.
	static bool IsAudioFileName(const char* fileName);
	// Whether it names a playlist: .m3u, .m3u8 or .pls.
	static bool IsPlaylistName(const char* fileName);

	// The readable extensions, in lower case, without the dot.
	static const std::vector<std::string>& Extensions();
};

#endif
