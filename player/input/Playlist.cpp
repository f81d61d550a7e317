/*
 * Turns the paths a user gives into one flat, ordered list of songs, fFiles. AddPath sorts out
 * what a path is: _AddFolder walks a folder and those below it, _AddPlaylist resolves a list's
 * entries and passes them to _AddEntry, which may lead to further folders and lists. One set of
 * visited device and inode pairs goes through all the calls below one AddPath, so that loops end.
 * Failures are gathered as text in fErrors by way of _Fail, while the songs found stay in the
 * list.
 */
#include "Playlist.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "AudioFormats.h"

namespace {

status_t StatusFor(int error)
{
	switch (error) {
		case ENOENT:
		case ENOTDIR:
			return B_NAME_NOT_FOUND;
		case EACCES:
			return B_PERMISSION_DENIED;
		default:
			return B_IO_ERROR;
	}
}

std::string ReasonFor(int error)
{
	// ENOTDIR means that a part of the path before its last is not a folder; to the user that is a
	// missing file as well.
	if (error == ENOENT || error == ENOTDIR)
		return "no such file or folder";
	return strerror(error);
}

// The largest playlist read, in bytes: far more than any list of songs
// takes, so that a huge file named like one is not read into memory.
const off_t kMostPlaylistBytes = 16 << 20;

std::string Trimmed(const std::string& text)
{
	const char* whitespace = " \t\r\n";
	size_t first = text.find_first_not_of(whitespace);
	if (first == std::string::npos)
		return std::string();
	// For "  a b \r" the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3
	// characters remain: "a b". Taking '\r' off also handles lines that end in CR LF.
	return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The path of a file:// address, with its %XX escapes undone; "" when the
// address names another host.
std::string PathOfFileAddress(const std::string& address)
{
	// The caller has checked the seven characters of the scheme, in any case of letters, so they
	// are cut off by length.
	std::string rest = address.substr(strlen("file://"));
	if (rest.compare(0, strlen("localhost/"), "localhost/") == 0)
		rest = rest.substr(strlen("localhost"));
	if (rest.empty() || rest[0] != '/')
		return std::string();
	std::string path;
	for (size_t i = 0; i < rest.size(); i++) {
		// "%20" gives 2 * 16 + 0 = 32, a space. A '%' without two hex digits after it, as in
		// "/a%2", is kept as written.
		if (rest[i] == '%' && i + 2 < rest.size() + 0 && HexValue(rest[i + 1]) >= 0
			&& HexValue(rest[i + 2]) >= 0) {
			path += (char)(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
			i += 2;
		} else {
			path += rest[i];
		}
	}
	return path;
}

// The entries of a playlist's text, in order, as written: an .m3u or .m3u8
// has one a line, with comments after '#'; a .pls has them as FileN=.
std::vector<std::string> PlaylistEntries(const std::string& text, bool pls)
{
	std::vector<std::string> entries;
	size_t start = 0;
	// Skips a UTF-8 byte order mark, which would otherwise become part of the first entry.
	if (text.compare(0, 3, "\xef\xbb\xbf") == 0)
		start = 3;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string line = Trimmed(text.substr(start, end - start));
		// After a last line without a newline this lies past the text's end, which ends the loop.
		start = end + 1;
		if (line.empty() || line[0] == '#' || line[0] == ';')
			continue;
		if (pls) {
			// "File1=a.ogg" gives "a.ogg", while "[playlist]" and "Title1=..." are passed over.
			// The cut is at the first '=', so a file name may hold others.
			size_t equals = line.find('=');
			if (equals == std::string::npos || strncasecmp(line.c_str(), "file", 4) != 0)
				continue;
			line = Trimmed(line.substr(equals + 1));
			if (line.empty())
				continue;
		}
		entries.push_back(line);
	}
	return entries;
}

} // namespace

status_t Playlist::AddPath(const char* path)
{
	// Standard input is a song of its own.
	if (strcmp(path, "-") == 0) {
		fFiles.push_back(path);
		return B_OK;
	}
	std::string name(path);
	// "/music//" becomes "/music", but "/" alone stays.
	while (name.size() > 1 && name.back() == '/')
		name.pop_back();

	struct stat status;
	if (stat(name.c_str(), &status) != 0) {
		// Saved at once, since later library calls may change errno.
		int error = errno;
		return _Fail(StatusFor(error), path, ReasonFor(error));
	}
	// Starts empty for each path given, so a folder given twice is listed twice.
	FolderSet visited;
	if (S_ISDIR(status.st_mode))
		return _AddFolder(name, visited);
	if (S_ISREG(status.st_mode) && AudioFormats::IsPlaylistName(name.c_str()))
		return _AddPlaylist(name, visited);
	// A file named outright is taken whatever its extension; only files found in folders are
	// chosen by name.
	fFiles.push_back(path);
	return B_OK;
}

status_t Playlist::_AddPlaylist(const std::string& path, FolderSet& visited)
{
	struct stat status;
	if (stat(path.c_str(), &status) != 0) {
		int error = errno;
		return _Fail(StatusFor(error), path, ReasonFor(error));
	}
	// A list that names itself, directly or through another list, ends here without an error.
	// Likewise, a list reached twice below one AddPath adds its songs once.
	if (!visited.insert(std::make_pair(status.st_dev, status.st_ino)).second)
		return B_OK;
	if (status.st_size > kMostPlaylistBytes)
		return _Fail(B_BAD_DATA, path, "too large to be a playlist");
	FILE* file = fopen(path.c_str(), "rbe");
	if (file == NULL) {
		int error = errno;
		return _Fail(StatusFor(error), path, ReasonFor(error));
	}
	std::string text;
	char buffer[16384];
	size_t count;
	// The size is checked again while reading, as the file may have grown since stat; `text` can
	// pass the limit by at most one buffer.
	while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0
		&& text.size() <= (size_t)kMostPlaylistBytes)
		text.append(buffer, count);
	bool failed = ferror(file) != 0;
	fclose(file);
	if (failed)
		return _Fail(B_IO_ERROR, path, "cannot be read");

	const char* extension = strrchr(path.c_str(), '.');
	bool pls = extension != NULL && strcasecmp(extension, ".pls") == 0;
	size_t slash = path.rfind('/');
	// Relative entries count from the list's own folder: "lists/a.m3u" gives "lists", "a.m3u"
	// gives "." and "/a.m3u" gives "/".
	std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
	std::vector<std::string> skipped;
	for (std::string entry : PlaylistEntries(text, pls)) {
		std::string target;
		if (strncasecmp(entry.c_str(), "file://", 7) == 0) {
			target = PathOfFileAddress(entry);
		} else if (entry.find("://") == std::string::npos) {
			// Lists made on other systems separate folders with '\'.
			if (entry.find('/') == std::string::npos)
				std::replace(entry.begin(), entry.end(), '\\', '/');
			target = entry[0] == '/' ? entry : folder + "/" + entry;
		}
		// `target` is still empty for an address of another scheme or host, so such an entry is
		// reported as skipped.
		if (target.empty() || _AddEntry(target, visited) != B_OK)
			skipped.push_back(entry);
	}
	if (!skipped.empty()) {
		std::string names;
		for (const std::string& entry : skipped)
			names += (names.empty() ? "" : ", ") + entry;
		// Called only to record the message; missing entries do not make the list itself fail.
		_Fail(B_OK, path,
			std::to_string(skipped.size()) + (skipped.size() == 1 ? " entry" : " entries")
				+ " not found, skipped: " + names);
	}
	return B_OK;
}

// Unlike AddPath, records no error for a missing path, since the playlist reports all its skipped
// entries in one message; "-" has no special meaning here.
status_t Playlist::_AddEntry(const std::string& path, FolderSet& visited)
{
	struct stat status;
	if (stat(path.c_str(), &status) != 0)
		return B_NAME_NOT_FOUND;
	if (S_ISDIR(status.st_mode))
		return _AddFolder(path, visited);
	if (S_ISREG(status.st_mode) && AudioFormats::IsPlaylistName(path.c_str()))
		return _AddPlaylist(path, visited);
	fFiles.push_back(path);
	return B_OK;
}

status_t Playlist::AddPaths(int32 count, const char* const* paths)
{
	status_t result = B_OK;
	for (int32 index = 0; index < count; index++) {
		status_t status = AddPath(paths[index]);
		// The first failure is what the caller gets, but the paths after it are still added.
		if (result == B_OK)
			result = status;
	}
	return result;
}

status_t Playlist::_AddFolder(const std::string& path, FolderSet& visited)
{
	struct stat status;
	if (stat(path.c_str(), &status) != 0) {
		int error = errno;
		return _Fail(StatusFor(error), path, ReasonFor(error));
	}
	// stat follows links, so a link back to a folder above has that folder's device and inode and
	// is not entered again.
	if (!visited.insert(std::make_pair(status.st_dev, status.st_ino)).second)
		return B_OK;

	DIR* folder = opendir(path.c_str());
	if (folder == NULL) {
		int error = errno;
		return _Fail(StatusFor(error), path, ReasonFor(error));
	}
	std::vector<std::string> names;
	while (struct dirent* entry = readdir(folder)) {
		// Leaves out hidden names, and with them "." and "..", which would lead the walk up out of
		// the folder.
		if (entry->d_name[0] != '.')
			names.push_back(entry->d_name);
	}
	// Closed before the walk goes deeper, so nested folders do not each hold a descriptor open.
	closedir(folder);
	// std::string compares as unsigned bytes, as strcmp does.
	std::sort(names.begin(), names.end());

	std::string prefix = path == "/" ? path : path + "/";
	for (const std::string& name : names) {
		std::string child = prefix + name;
		if (stat(child.c_str(), &status) != 0)
			continue; // a dangling link
		// A subfolder that cannot be read leaves its message in fErrors, but its status is dropped
		// and the walk goes on. Playlists found in a folder are not opened.
		if (S_ISDIR(status.st_mode))
			_AddFolder(child, visited);
		else if (S_ISREG(status.st_mode) && AudioFormats::IsAudioFileName(name.c_str()))
			fFiles.push_back(child);
	}
	return B_OK;
}

// Hands `status` back so that callers can record and return in one statement.
status_t Playlist::_Fail(status_t status, const std::string& path, const std::string& reason)
{
	fErrors.push_back(path + ": " + reason);
	return status;
}
