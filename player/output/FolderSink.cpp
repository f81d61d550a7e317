/*
 * Writes each frame as its own numbered PNG in a folder that must already exist. DoBegin checks
 * the folder, then DoWriteFrame creates, encodes and commits one file per frame, reusing fFile
 * each time. No list of finished files is kept, so DoAbort deals only with the one in fFile.
 */
#include "FolderSink.h"

#include <errno.h>
#include <inttypes.h>
#include <string.h>
#include <sys/stat.h>

FolderSink::FolderSink(const std::string& folder) : fFolder(folder)
{
	// The size check keeps the root folder "/" from becoming an empty path.
	while (fFolder.size() > 1 && fFolder.back() == '/')
		fFolder.pop_back();
}

std::string FolderSink::FrameName(int64 number)
{
	char name[40];
	// Frame 7 becomes "frame-000007.png"; names sort in frame order up to 999999, after which they
	// grow longer.
	snprintf(name, sizeof(name), "frame-%06" PRId64 ".png", number);
	return name;
}

status_t FolderSink::DoBegin(const SinkInfo& info)
{
	fWidth = info.width;
	fHeight = info.height;

	struct stat st;
	if (stat(fFolder.c_str(), &st) != 0) {
		return Fail(errno == ENOENT ? B_NAME_NOT_FOUND : B_IO_ERROR,
			"cannot use folder '" + fFolder + "': " + strerror(errno));
	}
	if (!S_ISDIR(st.st_mode))
		return Fail(B_BAD_VALUE, "'" + fFolder + "' is not a folder");

	// Finding out now that the folder is not writable saves rendering a
	// whole file for nothing.
	status_t status = fFile.Create(fFolder + "/" + FrameName(1));
	// Only the attempt matters, so the trial file is dropped before its status is looked at.
	fFile.Discard();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

status_t FolderSink::DoWriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	// With FrameCount() at 0 this gives number 1, the name DoBegin tried.
	std::string path = fFolder + "/" + FrameName(FrameCount() + 1);
	status_t status = fFile.Create(path);
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	status = fEncoder.Write(fFile.Stream(), bgra, bytesPerRow, fWidth, fHeight);
	if (status != B_OK)
		return Fail(status, "cannot write '" + path + "': " + fEncoder.ErrorMessage());
	status = fFile.Commit();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

status_t FolderSink::DoFinish()
{
	return B_OK;
}

void FolderSink::DoAbort()
{
	fFile.Discard();
}
