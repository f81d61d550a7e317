/*
 * Makes a uniquely named folder on construction and removes its whole tree on destruction. The
 * path is stored only once the folder exists, so an empty path means there is nothing to remove.
 * Listing and removal share one function that reads a folder's names.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

std::vector<std::string> ListNames(const std::string& path)
{
	std::vector<std::string> names;
	DIR* folder = opendir(path.c_str());
	if (folder == nullptr)
		return names;
	while (dirent* entry = readdir(folder)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(folder);
	std::sort(names.begin(), names.end());
	return names;
}

/* Removes a tree without following links; folders get their permissions back
   first, so that one a test locked can be emptied. */
void RemoveTree(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return;
	if (!S_ISDIR(st.st_mode)) {
		unlink(path.c_str());
		return;
	}
	chmod(path.c_str(), 0700);
	// The names are all read and the folder closed before anything is deleted, so removal doesn't
	// disturb the reading, and deep trees don't pile up open folders.
	for (const std::string& name : ListNames(path))
		RemoveTree(path + "/" + name);
	rmdir(path.c_str());
}

} // namespace

TempFolder::TempFolder()
{
	const char* base = getenv("TMPDIR");
	std::string pattern =
		std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/zedizazi-test-XXXXXX";
	// mkdtemp replaces the six X's in place, so `pattern` is the real path afterwards.
	if (mkdtemp(&pattern[0]) == nullptr) {
		ADD_FAILURE() << "cannot make a folder like " << pattern << ": " << strerror(errno);
		return;
	}
	fPath = pattern;
}

TempFolder::~TempFolder()
{
	if (!fPath.empty())
		RemoveTree(fPath);
}

std::vector<std::string> TempFolder::Names() const
{
	return ListNames(fPath);
}
