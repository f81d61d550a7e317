#ifndef ZEDIZAZI_SONG_TEXT_H
#define ZEDIZAZI_SONG_TEXT_H

#include <SupportDefs.h>
#include <VisualizationPlugin.h>

class AudioSource;

/* The name of a song as the add-on shows it, and the record that carries
   it. All text is UTF-8. */

// Between the artist and the title.
#define SONG_TEXT_SEPARATOR " - "

// Writes the song's name into `text`, `size` bytes with the terminating
// zero: "Artist - Title" when both tags are there, the title alone when
// only it is, else the file name of `path` without its folder and its
// extension. A name too long is cut after the last whole character that
// fits. `text` is always zero-terminated when `size` is at least 1.
void MakeSongText(const char* artist, const char* title, const char* path, char* text, size_t size);

// Fills every byte of `info` for `source`: its name, its duration in
// microseconds, and its track number and count (0 when unknown).
void MakeSongInfo(const AudioSource& source, SongInfoStruct* info);

// Copies what fits of `source` into `buffer` of `size` bytes, cut on a
// character boundary and zero-terminated; returns the bytes copied.
size_t CopyWholeCharacters(const char* source, char* buffer, size_t size);

#endif
