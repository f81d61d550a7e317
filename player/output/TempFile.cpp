/*
 * Writes a file beside its target and moves it into place when complete. Create opens the stream,
 * Write and WriteAt fill it, and Commit closes, checks and renames. fTempPath is set from a
 * successful Create until Commit or Discard, so it tells whether a file is still to be removed;
 * fStream can be null sooner, after CloseStream.
 */
#include "TempFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

// How many names Create tries before giving up, when other files already use
// them. Names hold the process id and a counter, so one clash is already rare.
static const int kCreateAttempts = 100;

// Shared by all objects in the process, and atomic so that threads creating files at once draw
// different numbers.
static std::atomic<uint32> sNameCounter{0};

std::string FolderOf(const std::string& path)
{
	size_t slash = path.find_last_of('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

TempFile::~TempFile()
{
	Discard();
}

status_t TempFile::Create(const std::string& target)
{
	Discard();

	std::string folder = FolderOf(target);
	size_t slash = target.find_last_of('/');
	std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
	// For "/music/a.png", process 812 and counter 0 this leads to "/music/.a.png.812-0.tmp".
	// Staying in the target's folder matters because rename cannot cross file systems.
	std::string prefix = (folder == "/" ? std::string("/") : folder + "/") + "." + base + "."
		+ std::to_string(getpid()) + "-";

	for (int attempt = 0; attempt < kCreateAttempts; attempt++) {
		std::string path = prefix + std::to_string(sNameCounter++) + ".tmp";
		// Mode 0666 lets the umask decide, as for any new file.
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (fd < 0) {
			const int openErrno = errno;
			// O_EXCL refuses an existing file instead of reusing it, so a taken name just leads to
			// the next counter value.
			if (openErrno == EEXIST)
				continue;
			const bool denied = openErrno == EACCES || openErrno == EPERM || openErrno == EROFS;
			return Fail(denied ? B_PERMISSION_DENIED : B_IO_ERROR,
				"cannot create a file in folder '" + folder + "': " + strerror(openErrno));
		}
		fStream = fdopen(fd, "wb");
		if (fStream == nullptr) {
			const int openErrno = errno;
			close(fd);
			// fTempPath is not set yet, so Discard would not remove this file.
			unlink(path.c_str());
			return Fail(B_IO_ERROR, "cannot open '" + path + "': " + strerror(openErrno));
		}
		fTarget = target;
		fTempPath = path;
		return B_OK;
	}
	return Fail(B_IO_ERROR, "cannot find a free temporary name in folder '" + folder + "'");
}

status_t TempFile::Write(const void* data, size_t size)
{
	if (fStream == nullptr)
		return Fail(B_NO_INIT, "'" + fTarget + "' is not open for writing");
	if (size > 0 && fwrite(data, 1, size, fStream) != size)
		return WriteFailed();
	return B_OK;
}

status_t TempFile::WriteAt(off_t offset, const void* data, size_t size)
{
	if (fStream == nullptr)
		return Fail(B_NO_INIT, "'" + fTarget + "' is not open for writing");
	// Seeking can first write out buffered bytes, so a failure here is reported as a failed write.
	if (fseeko(fStream, offset, SEEK_SET) != 0)
		return WriteFailed();
	status_t status = Write(data, size);
	if (status != B_OK)
		return status;
	if (fseeko(fStream, 0, SEEK_END) != 0)
		return WriteFailed();
	return B_OK;
}

status_t TempFile::CloseStream()
{
	if (fStream == nullptr)
		return B_OK;
	// ferror also remembers an earlier failed write, including one made directly through Stream().
	bool failed = fflush(fStream) != 0 || ferror(fStream) != 0;
	int savedErrno = errno;
	// The stream is closed even after a failure, but the first error is the one reported.
	if (fclose(fStream) != 0 && !failed) {
		failed = true;
		savedErrno = errno;
	}
	// fclose releases the stream even when it fails, so Discard must not find the pointer and
	// close it again.
	fStream = nullptr;
	if (failed)
		return Fail(B_IO_ERROR, "cannot write '" + fTarget + "': " + strerror(savedErrno));
	return B_OK;
}

status_t TempFile::Commit()
{
	if (!IsActive())
		return Fail(B_NO_INIT, "no file to complete");
	status_t status = CloseStream();
	if (status != B_OK) {
		Discard();
		return status;
	}
	if (rename(fTempPath.c_str(), fTarget.c_str()) != 0) {
		const int renameErrno = errno;
		// The message is built before Discard, which clears fTempPath.
		status = Fail(B_IO_ERROR,
			"cannot rename '" + fTempPath + "' to '" + fTarget + "': " + strerror(renameErrno));
		Discard();
		return status;
	}
	fTempPath.clear();
	return B_OK;
}

void TempFile::Discard()
{
	if (fStream != nullptr) {
		fclose(fStream);
		fStream = nullptr;
	}
	if (!fTempPath.empty()) {
		unlink(fTempPath.c_str());
		fTempPath.clear();
	}
}

status_t TempFile::Fail(status_t status, const std::string& message)
{
	fError = message;
	return status;
}

status_t TempFile::WriteFailed()
{
	const int writeErrno = errno;
	return Fail(B_IO_ERROR, "cannot write '" + fTarget + "': " + strerror(writeErrno));
}
