#ifndef ZEDIZAZI_PLAYLIST_H
#define ZEDIZAZI_PLAYLIST_H

#include <SupportDefs.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

/* The songs named on the command line, in playing order.

   A file is taken as it is given, whatever its name: opening it will tell
   whether it is audio. A folder adds the files in it whose names end in an
   audio extension (AudioFormats), and the contents of its subfolders, all in
   the byte order of the names at each level, a subfolder in its name's place.
   Hidden names (starting with a dot) are skipped, and a folder reached twice
   through links is read once.

   A playlist given by name (.m3u, .m3u8, .pls) adds its entries in order:
   paths relative to the playlist's folder or absolute, file:// addresses,
   folders and other playlists (each playlist read once). Comments and
   blank lines are skipped; entries that are missing, or addresses of other
   kinds, are skipped and named in one message per playlist. Playlists
   found inside a folder are not read, so that a folder plays its songs
   once. */
class Playlist {
public:
	// Adds `path` ("-" is standard input). A missing or unreadable path
	// adds nothing and returns an error; unreadable subfolders of a folder
	// are skipped, and a playlist's missing entries too (B_OK). Each
	// problem leaves one message in Errors().
	status_t AddPath(const char* path);

	// Adds each of `count` paths; B_OK when all of them could be added.
	status_t AddPaths(int32 count, const char* const* paths);

	const std::vector<std::string>& Files() const { return fFiles; }
	const std::vector<std::string>& Errors() const { return fErrors; }

private:
	typedef std::set<std::pair<dev_t, ino_t>> FolderSet;

	status_t _AddFolder(const std::string& path, FolderSet& visited);
	status_t _AddPlaylist(const std::string& path, FolderSet& visited);
	// Adds a playlist's entry: B_NAME_NOT_FOUND when it is not there.
	status_t _AddEntry(const std::string& path, FolderSet& visited);
	status_t _Fail(status_t status, const std::string& path, const std::string& reason);

	std::vector<std::string> fFiles;
	std::vector<std::string> fErrors;
};

#endif
