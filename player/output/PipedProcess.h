#ifndef ZEDIZAZI_PIPED_PROCESS_H
#define ZEDIZAZI_PIPED_PROCESS_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "Interrupts.h"

// A child program that reads what we write. It is started with posix_spawn
// from an argument vector, never through a shell, so arguments are passed as
// they are. Its standard input is a pipe from us; its standard output is
// discarded unless SetOutput gives it a descriptor; its standard error, and
// what it writes to descriptor 3, are kept in unnamed files in memory (not in
// the temporary folder, which may be full), so that it can never block on a
// full pipe while we block writing to it. The child runs in a process group
// of its own, so that a terminal's interrupt reaches us and not it, and it is
// registered with Interrupts, so that a signal that ends us ends it first.
// Destroying a running process kills it. Used by one thread at a time.
class PipedProcess {
public:
	PipedProcess() = default;
	~PipedProcess();
	PipedProcess(const PipedProcess&) = delete;
	PipedProcess& operator=(const PipedProcess&) = delete;

	// Looks for an executable file called name in the folders of
	// searchPath, a colon-separated list like $PATH. Empty entries are
	// skipped rather than taken as the current folder. Returns its path, or
	// an empty string.
	static std::string FindExecutable(const std::string& name, const char* searchPath);

	// Starts executable with arguments. B_OK, or an error with
	// ErrorMessage() saying what could not be made or started.
	status_t Start(const std::string& executable, const std::vector<std::string>& arguments);
	// The descriptor the next Start gives the child as its standard output;
	// -1 for none (/dev/null). The caller keeps it open until Start.
	void SetOutput(int fd) { fOutput = fd; }
	// Whether the next Start gives the child a second input, a pipe from us
	// on its descriptor 4 (for a second stream, read as "pipe:4").
	void SetSecondInput(bool wanted) { fWantSecond = wanted; }
	bool IsRunning() const { return fPid > 0; }

	// Writes all of data to the child's input. When the child has gone away
	// this fails with B_IO_ERROR; SIGPIPE is held back for the call, so it
	// never ends our process.
	status_t Write(const void* data, size_t size);
	// The same for the second input.
	status_t WriteSecond(const void* data, size_t size);

	// Closes the child's input and waits for it to end. B_OK when it exited
	// with status 0; otherwise an error, with ErrorMessage() saying how it
	// ended ("exit status 1", "ended by signal 9") or why it could not be
	// waited for.
	status_t Wait();
	// Ends the child at once and reaps it.
	void Kill();

	// What the child wrote to its standard error, trimmed, lines joined by
	// " / ", at most the last few hundred characters.
	std::string ErrorOutput() const;
	// The same lines one by one, trimmed, without empty ones.
	std::vector<std::string> ErrorLines() const;
	// The last `bytes` bytes of what the child wrote to descriptor 3.
	std::string SideOutput(size_t bytes) const;

	const std::string& ErrorMessage() const { return fError; }

private:
	void CloseInput();
	status_t WriteTo(int fd, const void* data, size_t size);
	status_t Fail(status_t status, const std::string& message);

	pid_t fPid = -1;
	int fInput = -1;
	int fSecond = -1;
	bool fWantSecond = false;
	int fErrorFile = -1;
	int fSideFile = -1;
	int fOutput = -1;
	CleanupEntry fCleanup;
	std::string fError;
};

#endif
