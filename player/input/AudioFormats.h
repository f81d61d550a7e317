#ifndef ZEDIZAZI_AUDIO_FORMATS_H
#define ZEDIZAZI_AUDIO_FORMATS_H

#include <string>
#include <vector>

/* The kinds of audio file that the installed decoding library reads, known
   by the extensions of their names. Safe to use from any thread. */
class AudioFormats {
public:
	// Whether `fileName`'s extension (compared without regard to case)
	// names a format that can be read.
	static bool IsAudioFileName(const char* fileName);

	// The readable extensions, in lower case, without the dot.
	static const std::vector<std::string>& Extensions();
};

#endif
