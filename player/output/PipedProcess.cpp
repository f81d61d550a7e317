#include "PipedProcess.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

// How much of the child's standard error ErrorOutput reads, in bytes from
// the end: enough for the last few messages, short enough for one line.
static const off_t kErrorTail = 600;

// Returns fd, or a duplicate of it above the standard descriptors, so that
// the child's dup2 onto 0, 1 or 2 always is a real copy that loses the
// close-on-exec flag.
static int AboveStandardFds(int fd)
{
	// A negative value from a failed call passes through with errno untouched, so Start can check
	// the result once.
	if (fd > 2 || fd < 0)
		return fd;
	int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
	close(fd);
	return moved;
}

// The tail of what a file in memory holds, from its start to its end.
static std::string Tail(int fd, off_t bytes)
{
	if (fd < 0)
		return std::string();
	off_t size = lseek(fd, 0, SEEK_END);
	if (size <= 0)
		return std::string();
	off_t start = size > bytes ? size - bytes : 0;
	std::string text(size_t(size - start), '\0');
	ssize_t got = pread(fd, &text[0], text.size(), start);
	text.resize(got > 0 ? size_t(got) : 0);
	return text;
}

static void CloseFd(int* fd)
{
	if (*fd >= 0) {
		close(*fd);
		*fd = -1;
	}
}

PipedProcess::~PipedProcess()
{
	Kill();
	CloseFd(&fErrorFile);
	CloseFd(&fSideFile);
}

std::string PipedProcess::FindExecutable(const std::string& name, const char* searchPath)
{
	if (searchPath == nullptr || name.empty())
		return std::string();
	const char* start = searchPath;
	while (true) {
		const char* end = strchr(start, ':');
		size_t length = end != nullptr ? size_t(end - start) : strlen(start);
		if (length > 0) {
			std::string candidate(start, length);
			if (candidate.back() != '/')
				candidate += '/';
			candidate += name;
			struct stat st;
			// Folders can pass the X_OK test too, so the entry must also be a regular file.
			if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)
				&& access(candidate.c_str(), X_OK) == 0) {
				return candidate;
			}
		}
		if (end == nullptr)
			return std::string();
		start = end + 1;
	}
}

status_t PipedProcess::Start(
	const std::string& executable, const std::vector<std::string>& arguments)
{
	Kill();
	CloseFd(&fErrorFile);
	CloseFd(&fSideFile);

	fErrorFile = AboveStandardFds(memfd_create("zedizazi-child-stderr", MFD_CLOEXEC));
	fSideFile = AboveStandardFds(memfd_create("zedizazi-child-side", MFD_CLOEXEC));
	if (fErrorFile < 0 || fSideFile < 0) {
		const int createErrno = errno;
		return Fail(
			B_IO_ERROR, std::string("cannot make a file in memory: ") + strerror(createErrno));
	}
	// Descriptor 3 in the child is dup2'd from fSideFile, so it must not be 3
	// here (a dup2 onto itself keeps the close-on-exec flag).
	if (fSideFile == 3) {
		int moved = fcntl(fSideFile, F_DUPFD_CLOEXEC, 4);
		close(fSideFile);
		fSideFile = moved;
		if (fSideFile < 0)
			return Fail(
				B_IO_ERROR, std::string("cannot make a file in memory: ") + strerror(errno));
	}

	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0) {
		const int pipeErrno = errno;
		return Fail(B_IO_ERROR, std::string("cannot create a pipe: ") + strerror(pipeErrno));
	}
	int readEnd = AboveStandardFds(fds[0]);
	fInput = AboveStandardFds(fds[1]);
	// The second input's read end goes to descriptor 4: above 4 here, so
	// that the child's other descriptors are not overwritten by it first.
	int secondEnd = -1;
	if (fWantSecond) {
		int second[2];
		if (pipe2(second, O_CLOEXEC) != 0) {
			const int pipeErrno = errno;
			close(readEnd);
			CloseInput();
			return Fail(B_IO_ERROR, std::string("cannot create a pipe: ") + strerror(pipeErrno));
		}
		secondEnd = fcntl(second[0], F_DUPFD_CLOEXEC, 5);
		close(second[0]);
		fSecond = AboveStandardFds(second[1]);
	}
	// The child's output, like its other descriptors, must not be one it is
	// about to be given: copy it above them.
	int output = fOutput >= 0 ? fcntl(fOutput, F_DUPFD_CLOEXEC, 4) : -1;
	fOutput = -1;

	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(executable.c_str()));
	for (const std::string& argument : arguments)
		argv.push_back(const_cast<char*>(argument.c_str()));
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, readEnd, 0);
	if (output >= 0)
		posix_spawn_file_actions_adddup2(&actions, output, 1);
	else
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_adddup2(&actions, fErrorFile, 2);
	posix_spawn_file_actions_adddup2(&actions, fSideFile, 3);
	if (secondEnd >= 0)
		posix_spawn_file_actions_adddup2(&actions, secondEnd, 4);

	// The child starts with no signals blocked and SIGPIPE at its default,
	// whatever this thread had.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t none;
	sigemptyset(&none);
	posix_spawnattr_setsigmask(&attributes, &none);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setpgroup(&attributes, 0);
	posix_spawnattr_setflags(
		&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

	pid_t pid;
	int result = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	close(readEnd);
	if (secondEnd >= 0)
		close(secondEnd);
	if (output >= 0)
		close(output);
	if (result != 0) {
		CloseInput();
		return Fail(B_ERROR, "cannot start '" + executable + "': " + strerror(result));
	}
	fPid = pid;
	fCleanup.SetChild(pid);
	return B_OK;
}

status_t PipedProcess::Write(const void* data, size_t size)
{
	return WriteTo(fInput, data, size);
}

status_t PipedProcess::WriteSecond(const void* data, size_t size)
{
	return WriteTo(fSecond, data, size);
}

status_t PipedProcess::WriteTo(int fd, const void* data, size_t size)
{
	if (fd < 0)
		return B_NO_INIT;

	sigset_t pipeSignal;
	sigemptyset(&pipeSignal);
	sigaddset(&pipeSignal, SIGPIPE);
	sigset_t oldMask;
	pthread_sigmask(SIG_BLOCK, &pipeSignal, &oldMask);
	sigset_t pending;
	sigpending(&pending);
	const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

	status_t status = B_OK;
	int writeError = 0;
	const uint8* bytes = static_cast<const uint8*>(data);
	while (size > 0) {
		ssize_t written = write(fd, bytes, size);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			writeError = errno;
			status = B_IO_ERROR;
			break;
		}
		bytes += written;
		size -= size_t(written);
	}

	if (writeError == EPIPE && !wasPending) {
		// Take the SIGPIPE this write raised before it is unblocked.
		struct timespec zero = {0, 0};
		while (sigtimedwait(&pipeSignal, nullptr, &zero) < 0 && errno == EINTR) {
		}
	}
	pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
	return status;
}

status_t PipedProcess::Wait()
{
	CloseInput();
	if (fPid <= 0)
		return Fail(B_NO_INIT, "not running");
	int status;
	pid_t result;
	do {
		result = waitpid(fPid, &status, 0);
	} while (result < 0 && errno == EINTR);
	fPid = -1;
	fCleanup.Clear();
	if (result < 0) {
		const int waitErrno = errno;
		return Fail(B_ERROR, std::string("cannot wait for it: ") + strerror(waitErrno));
	}
	if (WIFEXITED(status)) {
		if (WEXITSTATUS(status) == 0)
			return B_OK;
		return Fail(B_ERROR, "exit status " + std::to_string(WEXITSTATUS(status)));
	}
	return Fail(B_ERROR,
		WIFSIGNALED(status) ? std::string("ended by signal ") + std::to_string(WTERMSIG(status))
							: std::string("ended abnormally"));
}

void PipedProcess::Kill()
{
	CloseInput();
	if (fPid <= 0)
		return;
	kill(fPid, SIGKILL);
	while (waitpid(fPid, nullptr, 0) < 0 && errno == EINTR) {
	}
	fPid = -1;
	fCleanup.Clear();
}

std::string PipedProcess::SideOutput(size_t bytes) const
{
	return Tail(fSideFile, off_t(bytes));
}

std::vector<std::string> PipedProcess::ErrorLines() const
{
	const std::string text = Tail(fErrorFile, kErrorTail);
	std::vector<std::string> lines;
	size_t position = 0;
	while (position < text.size()) {
		size_t end = text.find('\n', position);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(position, end - position);
		while (!line.empty() && isspace(uint8(line.back())))
			line.pop_back();
		size_t first = 0;
		while (first < line.size() && isspace(uint8(line[first])))
			first++;
		if (first < line.size())
			lines.push_back(line.substr(first));
		position = end + 1;
	}
	return lines;
}

std::string PipedProcess::ErrorOutput() const
{
	std::string joined;
	for (const std::string& line : ErrorLines()) {
		if (!joined.empty())
			joined += " / ";
		joined += line;
	}
	return joined;
}

status_t PipedProcess::Fail(status_t status, const std::string& message)
{
	fError = message;
	return status;
}

void PipedProcess::CloseInput()
{
	if (fInput >= 0) {
		close(fInput);
		fInput = -1;
	}
	if (fSecond >= 0) {
		close(fSecond);
		fSecond = -1;
	}
}
