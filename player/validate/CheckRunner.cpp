/*
 * Both sides of running one check in a separate process. In the parent, CheckRunner::Run spawns
 * the program again with a pipe on the result descriptor, gathers the lines the child writes, and
 * turns them, the exit status and the time limit into one CheckResult. In the child,
 * RunCheckInChild runs the check and reports through WriteLine, while Step notes what is about to
 * happen. The last step received names the place when the child crashes or hangs.
 */
#include "CheckRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "CheckFailure.h"

extern char** environ;

namespace {

// Stays -1, which makes WriteLine and so Step do nothing, until RunCheckInChild finds the
// descriptor open.
int sResultDescriptor = -1;

void WriteLine(const std::string& kind, const std::string& text)
{
	if (sResultDescriptor < 0)
		return;
	std::string line = kind + " " + text;
	// One call must give one line, as the parent splits at newlines: the second half of a two-line
	// failure text would otherwise be dropped.
	for (char& c : line) {
		if (c == '\n' || c == '\r')
			c = ' ';
	}
	line += '\n';
	const char* data = line.data();
	size_t left = line.size();
	while (left > 0) {
		ssize_t written = write(sResultDescriptor, data, left);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return;
		data += written;
		left -= (size_t)written;
	}
}

std::string SignalText(int signal)
{
	// Signal 11 gives "SIGSEGV (Segmentation fault)"; a signal without an abbreviation falls back
	// to its number.
	const char* abbreviation = sigabbrev_np(signal);
	std::string name = abbreviation != NULL ? std::string("SIG") + abbreviation
											: "signal " + std::to_string(signal);
	return name + " (" + strsignal(signal) + ")";
}

std::string SecondsText(double seconds)
{
	char text[32];
	snprintf(text, sizeof(text), "%g", seconds);
	return text;
}

// What the child said, line by line.
struct ChildLines {
	std::string buffer;
	std::string step;
	std::string result; // "PASS ..." or "FAIL ..."

	void Take(const char* data, size_t size)
	{
		buffer.append(data, size);
		size_t end;
		// Only whole lines are taken; a part such as "STEP In" waits in the buffer for the next
		// read.
		while ((end = buffer.find('\n')) != std::string::npos) {
			std::string line = buffer.substr(0, end);
			buffer.erase(0, end + 1);
			if (line.compare(0, 5, "STEP ") == 0)
				step = line.substr(5);
			else if (line.compare(0, 5, "PASS ") == 0 || line.compare(0, 5, "FAIL ") == 0)
				result = line;
		}
	}

	std::string During() const { return step.empty() ? "" : " during " + step; }
};

bool ReadAvailable(int descriptor, ChildLines* lines)
{
	char chunk[4096];
	for (;;) {
		ssize_t got = read(descriptor, chunk, sizeof(chunk));
		if (got > 0) {
			lines->Take(chunk, (size_t)got);
			continue;
		}
		if (got < 0 && errno == EINTR)
			continue;
		// 0: every writer has closed it; EAGAIN: nothing more for now.
		return got == 0;
	}
}

} // namespace

void Step(const std::string& what)
{
	WriteLine("STEP", what);
}

std::string SelfExecutable()
{
	char path[4096];
	// readlink adds no terminating zero, so the string is built from the length it returns.
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return "/proc/self/exe";
	return std::string(path, (size_t)length);
}

int RunCheckInChild(const std::string& check, const std::string& addon, const CheckOptions& options)
{
	sResultDescriptor = fcntl(kResultDescriptor, F_GETFD) != -1 ? kResultDescriptor : -1;
	int status = 1;
	try {
		// RunCheck unloads the add-on before it returns, so PASS is not written if unloading
		// crashes.
		std::string detail = RunCheck(check, addon, options);
		WriteLine("PASS", detail);
		status = 0;
	} catch (const CheckFailure& failure) {
		WriteLine("FAIL", failure.what());
	} catch (const std::exception& exception) {
		WriteLine("FAIL", std::string("the check stopped: ") + exception.what());
	}
	// Whatever the add-on left running is not given the chance to run on
	// through the exit handlers.
	fflush(stdout);
	fflush(stderr);
	_exit(status);
}

CheckRunner::CheckRunner(const std::string& executable, double timeout)
	: fExecutable(executable), fTimeout(timeout)
{
}

CheckResult CheckRunner::Run(
	const std::string& check, const std::string& addon, const CheckOptions& options) const
{
	CheckResult result;
	result.name = check;
	auto started = std::chrono::steady_clock::now();
	auto finish = [&](bool passed, const std::string& detail) {
		result.passed = passed;
		result.detail = detail;
		result.seconds =
			std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		return result;
	};

	int pipe[2];
	// Close-on-exec keeps both pipe ends out of the child; the dup2 copy on kResultDescriptor
	// lacks the flag and stays open.
	if (pipe2(pipe, O_CLOEXEC) != 0)
		return finish(false, std::string("cannot make a pipe: ") + strerror(errno));
	std::string rounds = std::to_string(options.rounds);
	std::vector<std::string> arguments = {
		fExecutable, "validate", "--run-check", check, "--rounds", rounds, addon};
	std::vector<char*> argv;
	for (std::string& argument : arguments)
		argv.push_back(&argument[0]);
	argv.push_back(NULL);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipe[1], kResultDescriptor);
	posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	// Group 0 makes the child the leader of a new group whose id is its pid, which kill(-child)
	// below relies on.
	posix_spawnattr_setpgroup(&attributes, 0);
	sigset_t defaults;
	// Ignored and blocked signals pass through exec, so SIGPIPE's default action and an empty mask
	// are set for the child.
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	sigset_t none;
	sigemptyset(&none);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setflags(
		&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
	pid_t child = -1;
	int spawned =
		posix_spawn(&child, fExecutable.c_str(), &actions, &attributes, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attributes);
	// Our copy of the write end has to go, or the read end would never report that all writers
	// have closed.
	close(pipe[1]);
	if (spawned != 0) {
		close(pipe[0]);
		return finish(false, "cannot start " + fExecutable + ": " + strerror(spawned));
	}
	// ReadAvailable reads until nothing is left; on a blocking pipe it would hang there past the
	// deadline.
	fcntl(pipe[0], F_SETFL, O_NONBLOCK);

	// The child's end is seen through a descriptor of its own where the
	// kernel has them, so that a process it left holding the pipe open does
	// not keep us waiting.
	int childDescriptor = (int)syscall(SYS_pidfd_open, child, 0);
	ChildLines lines;
	bool ended = false;
	bool closed = false;
	auto deadline = started + std::chrono::duration<double>(fTimeout);
	while (!ended) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now())
						.count();
		if (left <= 0)
			break;
		struct pollfd watched[2];
		int count = 0;
		if (!closed)
			watched[count++] = {pipe[0], POLLIN, 0};
		if (childDescriptor >= 0)
			watched[count++] = {childDescriptor, POLLIN, 0};
		if (count == 0) {
			// No descriptor for the child and the pipe is closed: it has
			// ended or is about to.
			break;
		}
		int ready = poll(watched, (nfds_t)count, (int)std::min<long long>(left, 1000));
		if (ready < 0 && errno != EINTR)
			break;
		if (!closed && ReadAvailable(pipe[0], &lines))
			closed = true;
		// The child's entry is added last, so it is at count - 1 whether or not the pipe is still
		// watched.
		if (childDescriptor >= 0 && count > 0 && (watched[count - 1].revents & POLLIN) != 0)
			ended = true;
	}

	int status = 0;
	bool timedOut = false;
	bool reaped = false;
	if (!ended && !closed) {
		timedOut = true;
	} else if (!ended) {
		// The pipe closed without a descriptor for the child: wait for its
		// end within what is left of the limit.
		while (!reaped) {
			reaped = waitpid(child, &status, WNOHANG) == child;
			if (!reaped && std::chrono::steady_clock::now() > deadline) {
				timedOut = true;
				break;
			}
			struct timespec pause = {0, 1000000};
			if (!reaped)
				nanosleep(&pause, NULL);
		}
	}
	if (!reaped) {
		// Unreaped, the child keeps its group's id ours: whatever is in that
		// group goes with it.
		kill(-child, SIGKILL);
		// A child that had already ended keeps its own status here; SIGKILL shows up only in one
		// that was still running.
		waitpid(child, &status, 0);
	}
	// Lines written just before the end may still be in the pipe.
	ReadAvailable(pipe[0], &lines);
	close(pipe[0]);
	if (childDescriptor >= 0)
		close(childDescriptor);

	if (timedOut)
		return finish(false, "timed out after " + SecondsText(fTimeout) + " s" + lines.During());
	if (WIFSIGNALED(status))
		return finish(false, "killed by " + SignalText(WTERMSIG(status)) + lines.During());
	int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	// A check without detail sends "PASS ", whose substr(5) is empty. PASS counts only with status
	// 0, FAIL with any exit status.
	if (lines.result.compare(0, 5, "PASS ") == 0 && code == 0)
		return finish(true, lines.result.substr(5));
	if (lines.result.compare(0, 5, "FAIL ") == 0)
		return finish(false, lines.result.substr(5));
	return finish(
		false, "exited with status " + std::to_string(code) + " and no result" + lines.During());
}
