/*
 * Turns paths into one flat, ordered list of files. Anything but a folder is appended as given,
 * while a folder is walked depth first with its names sorted, so the order does not depend on
 * readdir. Failures leave a message and return a status, and the remaining paths are still tried.
 */
#include "Playlist.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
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
	if (error == ENOENT || error == ENOTDIR)
		return "no such file or folder";
	return strerror(error);
}

} // namespace

status_t Playlist::AddPath(const char* path)
{
	std::string name(path);
	// Keeps the last character, so "/" survives while "music//" becomes "music".
	while (name.size() > 1 && name.back() == '/')
		name.pop_back();

	struct stat status;
	if (stat(name.c_str(), &status) != 0) {
		int error = errno;
		return _Fail(StatusFor(error), path, ReasonFor(error));
	}
	if (S_ISDIR(status.st_mode)) {
		// The set lasts for one call, so a folder given twice is added twice.
		FolderSet visited;
		return _AddFolder(name, visited);
	}
	fFiles.push_back(path);
	return B_OK;
}

status_t Playlist::AddPaths(int32 count, const char* const* paths)
{
	status_t result = B_OK;
	for (int32 index = 0; index < count; index++) {
		status_t status = AddPath(paths[index]);
		// Keeps the first error; later successes do not hide it.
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
	// Recorded before descending, so a link back to a parent folder ends the recursion here.
	if (!visited.insert(std::make_pair(status.st_dev, status.st_ino)).second)
		return B_OK;

	DIR* folder = opendir(path.c_str());
	if (folder == NULL) {
		int error = errno;
		return _Fail(StatusFor(error), path, ReasonFor(error));
	}
	std::vector<std::string> names;
	while (struct dirent* entry = readdir(folder)) {
		if (entry->d_name[0] != '.')
			names.push_back(entry->d_name);
	}
	// Closed before recursing, so deep trees do not hold a handle open per level.
	closedir(folder);
	// std::string compares as unsigned bytes, as strcmp does.
	std::sort(names.begin(), names.end());

	std::string prefix = path == "/" ? path : path + "/";
	for (const std::string& name : names) {
		std::string child = prefix + name;
		if (stat(child.c_str(), &status) != 0)
			continue; // a dangling link
		if (S_ISDIR(status.st_mode))
			_AddFolder(child, visited);
		else if (S_ISREG(status.st_mode) && AudioFormats::IsAudioFileName(name.c_str()))
			fFiles.push_back(child);
	}
	return B_OK;
}

status_t Playlist::_Fail(status_t status, const std::string& path, const std::string& reason)
{
	fErrors.push_back(path + ": " + reason);
	return status;
}
