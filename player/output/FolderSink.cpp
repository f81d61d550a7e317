/*
 * Stores each frame of a render as a separate numbered PNG in one directory. DoBegin prepares the
 * directory and proves it can be written, then DoWriteFrame passes each picture through fFile
 * under a temporary name and commits it. fWritten and fMadeFolder record what this render has put
 * on disk. DoAbort undoes exactly that, and DoFinish clears both so that nothing is undone later.
 */
#include "FolderSink.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <inttypes.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

FolderSink::FolderSink(const std::string& folder, bool overwrite)
	: fFolder(folder), fOverwrite(overwrite)
{
	// "out//" becomes "out", while "/" alone keeps its slash and stays the root.
	while (fFolder.size() > 1 && fFolder.back() == '/')
		fFolder.pop_back();
}

// The base destructor can no longer reach this class's hook, so the cleanup has to run here. After
// DoFinish it finds nothing to remove.
FolderSink::~FolderSink()
{
	DoAbort();
}

std::string FolderSink::FrameName(int64 number)
{
	char name[40];
	snprintf(name, sizeof(name), "frame-%06" PRId64 ".png", number);
	return name;
}

bool FolderSink::IsFrameName(const char* name)
{
	if (strncmp(name, "frame-", 6) != 0)
		return false;
	const char* digits = name + 6;
	size_t count = 0;
	while (isdigit(uint8(digits[count])))
		count++;
	// At least six digits, then exactly the suffix: "frame-1000000.png" passes, "frame-00001.png"
	// and "frame-000001.png.bak" do not.
	return count >= 6 && strcmp(digits + count, ".png") == 0;
}

std::vector<std::string> FolderSink::FramesIn(const std::string& folder)
{
	std::vector<std::string> names;
	DIR* dir = opendir(folder.c_str());
	if (dir == nullptr)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		if (IsFrameName(entry->d_name))
			names.push_back(entry->d_name);
	}
	closedir(dir);
	return names;
}

status_t FolderSink::DoBegin(const SinkInfo& info)
{
	fWidth = info.width;
	fHeight = info.height;

	struct stat st;
	fMadeFolder = false;
	fWritten = 0;
	if (stat(fFolder.c_str(), &st) != 0 && errno == ENOENT) {
		if (mkdir(fFolder.c_str(), 0777) != 0) {
			// Kept at once, because building the message may change errno.
			const int makeErrno = errno;
			return Fail(makeErrno == ENOENT ? B_NAME_NOT_FOUND : B_IO_ERROR,
				"cannot make folder '" + fFolder + "': " + TempFile::SystemError(makeErrno));
		}
		fMadeFolder = true;
	}
	if (stat(fFolder.c_str(), &st) != 0) {
		const int statErrno = errno;
		return Fail(
			B_IO_ERROR, "cannot use folder '" + fFolder + "': " + TempFile::SystemError(statErrno));
	}
	if (!S_ISDIR(st.st_mode))
		return Fail(B_BAD_VALUE, "'" + fFolder + "' is not a folder");

	const std::vector<std::string> earlier = FramesIn(fFolder);
	if (!earlier.empty() && !fOverwrite) {
		return Fail(B_FILE_EXISTS,
			"folder '" + fFolder
				+ "' holds frames of an earlier render (give -y to remove them first)");
	}
	for (const std::string& name : earlier) {
		const std::string path = fFolder + "/" + name;
		// A frame that vanished since the listing is as good as removed.
		if (unlink(path.c_str()) != 0 && errno != ENOENT) {
			const int unlinkErrno = errno;
			return Fail(
				B_IO_ERROR, "cannot remove '" + path + "': " + TempFile::SystemError(unlinkErrno));
		}
	}

	// Finding out now that the folder is not writable saves rendering a
	// whole file for nothing.
	status_t status = fFile.Create(fFolder + "/" + FrameName(1));
	fFile.Discard();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

status_t FolderSink::DoWriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	std::string path = fFolder + "/" + FrameName(FrameCount() + 1);
	status_t status = fFile.Create(path);
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	status = fEncoder.Write(fFile.Stream(), bgra, bytesPerRow, fWidth, fHeight);
	if (status != B_OK)
		return Fail(status, path + ": " + fEncoder.ErrorMessage());
	status = fFile.Commit();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	// Counted only after the commit, so frames 1 to fWritten are the ones that carry their final
	// names.
	fWritten++;
	return B_OK;
}

status_t FolderSink::DoFinish()
{
	fWritten = 0;
	fMadeFolder = false;
	return B_OK;
}

void FolderSink::DoAbort()
{
	// A render that fails takes its frames with it, and the folder when it
	// made it, so that the folder is as it was.
	fFile.Discard();
	for (int64 number = 1; number <= fWritten; number++)
		unlink((fFolder + "/" + FrameName(number)).c_str());
	fWritten = 0;
	// rmdir removes only an empty folder, so one that has gained other files stays.
	if (fMadeFolder)
		rmdir(fFolder.c_str());
	fMadeFolder = false;
}
