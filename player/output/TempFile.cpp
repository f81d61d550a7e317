#include "TempFile.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

// How many names Create tries before giving up, when other files already use
// them. Names hold the process id and a counter, so one clash is already rare.
static const int kCreateAttempts = 100;

// How many links in a row Create follows to find the file a target names,
// as the system does (ELOOP beyond).
static const int kMostLinks = 40;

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

// The file that path names once every symbolic link at its end is
// followed, also when the last link leads nowhere yet.
static std::string FollowLinks(const std::string& path)
{
	std::string current = path;
	for (int hop = 0; hop < kMostLinks; hop++) {
		struct stat st;
		if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
			return current;
		char buffer[PATH_MAX];
		ssize_t length = readlink(current.c_str(), buffer, sizeof(buffer) - 1);
		if (length <= 0)
			return current;
		std::string link(buffer, size_t(length));
		if (link[0] == '/')
			current = link;
		else {
			std::string folder = FolderOf(current);
			current = (folder == "/" ? std::string("/") : folder + "/") + link;
		}
	}
	return current;
}

std::string TempFile::SystemError(int error)
{
	std::string text = strerror(error);
	if (!text.empty())
		text[0] = char(tolower(uint8(text[0])));
	return text;
}

bool TempFile::IsStream(const std::string& target)
{
	if (target == "-")
		return true;
	struct stat st;
	return stat(target.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}

TempFile::~TempFile()
{
	Discard();
}

status_t TempFile::Create(const std::string& target)
{
	Discard();
	fTarget = target;

	if (IsStream(target)) {
		// A FIFO blocks here until somebody reads it, as any writer would.
		int fd = target == "-" ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3)
							   : open(target.c_str(), O_WRONLY | O_CLOEXEC);
		if (fd < 0) {
			const int openErrno = errno;
			return Fail(B_IO_ERROR, "cannot open '" + target + "': " + SystemError(openErrno));
		}
		fStream = fdopen(fd, "wb");
		if (fStream == nullptr) {
			const int openErrno = errno;
			close(fd);
			return Fail(B_IO_ERROR, "cannot open '" + target + "': " + SystemError(openErrno));
		}
		fStreaming = true;
		return B_OK;
	}

	fDestination = FollowLinks(target);
	std::string folder = FolderOf(fDestination);
	std::string prefix = (folder == "/" ? std::string("/") : folder + "/") + ".zedizazi-"
		+ std::to_string(getpid()) + "-";

	for (int attempt = 0; attempt < kCreateAttempts; attempt++) {
		std::string path = prefix + std::to_string(sNameCounter++) + ".tmp";
		// Registered before it exists, so that a signal between the two
		// cannot leave it.
		fCleanup.SetFile(path);
		// Mode 0666 lets the umask decide, as for any new file.
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (fd < 0) {
			const int openErrno = errno;
			fCleanup.Clear();
			if (openErrno == EEXIST)
				continue;
			const bool denied = openErrno == EACCES || openErrno == EPERM || openErrno == EROFS;
			return Fail(denied ? B_PERMISSION_DENIED : B_IO_ERROR,
				"cannot create a file in folder '" + folder + "': " + SystemError(openErrno));
		}
		fStream = fdopen(fd, "wb");
		if (fStream == nullptr) {
			const int openErrno = errno;
			close(fd);
			unlink(path.c_str());
			fCleanup.Clear();
			return Fail(B_IO_ERROR, "cannot open '" + path + "': " + SystemError(openErrno));
		}
		fTempPath = path;
		return B_OK;
	}
	return Fail(B_IO_ERROR, "cannot find a free temporary name in folder '" + folder + "'");
}

int TempFile::Descriptor() const
{
	return fStream != nullptr ? fileno(fStream) : -1;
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
	if (fStreaming)
		return Fail(B_NOT_ALLOWED, "cannot go back in a stream");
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
	errno = 0;
	bool failed = fflush(fStream) != 0 || ferror(fStream) != 0;
	int savedErrno = errno;
	if (fclose(fStream) != 0 && !failed) {
		failed = true;
		savedErrno = errno;
	}
	fStream = nullptr;
	if (failed) {
		return Fail(B_IO_ERROR,
			fTarget + ": " + (savedErrno != 0 ? SystemError(savedErrno) : "write failed"));
	}
	return B_OK;
}

status_t TempFile::Commit(off_t minimumSize)
{
	if (!IsActive())
		return Fail(B_NO_INIT, "no file to complete");
	off_t written = fStream != nullptr ? ftello(fStream) : -1;
	status_t status = CloseStream();
	if (status != B_OK) {
		Discard();
		return status;
	}
	if (fStreaming) {
		fStreaming = false;
		return B_OK;
	}

	// What reached the file is what was written to it (or, for a file
	// another process wrote, at least what it must hold): a file that came
	// out shorter lost its end somewhere.
	struct stat st;
	if (stat(fTempPath.c_str(), &st) != 0) {
		const int statErrno = errno;
		status = Fail(B_IO_ERROR, fTarget + ": " + SystemError(statErrno));
		Discard();
		return status;
	}
	if (st.st_size < minimumSize || (written >= 0 && st.st_size != written)) {
		status = Fail(B_IO_ERROR,
			fTarget + ": the finished file holds " + std::to_string(int64(st.st_size))
				+ " bytes, not " + std::to_string(int64(written >= 0 ? written : minimumSize)));
		Discard();
		return status;
	}
	if (rename(fTempPath.c_str(), fDestination.c_str()) != 0) {
		const int renameErrno = errno;
		status = Fail(B_IO_ERROR,
			"cannot rename '" + fTempPath + "' to '" + fDestination
				+ "': " + SystemError(renameErrno));
		Discard();
		return status;
	}
	fCleanup.Clear();
	fTempPath.clear();
	return B_OK;
}

void TempFile::Discard()
{
	if (fStream != nullptr) {
		fclose(fStream);
		fStream = nullptr;
	}
	fStreaming = false;
	if (!fTempPath.empty()) {
		unlink(fTempPath.c_str());
		fTempPath.clear();
	}
	fCleanup.Clear();
}

status_t TempFile::Fail(status_t status, const std::string& message)
{
	fError = message;
	return status;
}

status_t TempFile::WriteFailed()
{
	const int writeErrno = errno;
	return Fail(B_IO_ERROR, fTarget + ": " + SystemError(writeErrno));
}
