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
   through links is read once. */
class Playlist {
public:
	// Adds `path`. A missing or unreadable path adds nothing and returns an
	// error; unreadable subfolders of a folder are skipped. Each problem
	// leaves one message in Errors().
	status_t AddPath(const char* path);

	// Adds each of `count` paths; B_OK when all of them could be added.
	status_t AddPaths(int32 count, const char* const* paths);

	const std::vector<std::string>& Files() const { return fFiles; }
	const std::vector<std::string>& Errors() const { return fErrors; }

private:
	typedef std::set<std::pair<dev_t, ino_t>> FolderSet;

	status_t _AddFolder(const std::string& path, FolderSet& visited);
	status_t _Fail(status_t status, const std::string& path, const std::string& reason);

	std::vector<std::string> fFiles;
	std::vector<std::string> fErrors;
};

#endif
