#include "XvfbServer.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <X11/Xlib.h>

namespace {

// How long the server may take to start: far more than it needs, so that
// only a server that cannot start fails.
const auto kStartBound = std::chrono::seconds(30);

pid_t sPid = -1;
std::string sDisplay;
std::string sError;

void Stop()
{
	if (sPid > 0) {
		kill(sPid, SIGTERM);
		waitpid(sPid, nullptr, 0);
		sPid = -1;
	}
}

/* Reads the display number Xvfb writes once it accepts connections; -1 when
   it ends or the bound passes first. */
int ReadDisplayNumber(int fd)
{
	auto deadline = std::chrono::steady_clock::now() + kStartBound;
	std::string text;
	while (text.find('\n') == std::string::npos) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return -1;
		pollfd pfd = {fd, POLLIN, 0};
		if (poll(&pfd, 1, (int)left.count()) <= 0)
			continue;
		char buffer[32];
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got <= 0)
			return -1;
		text.append(buffer, (size_t)got);
	}
	return atoi(text.c_str());
}

bool Launch(const char* screen, std::string* error)
{
	int fds[2];
	if (pipe(fds) != 0) {
		*error = std::string("cannot make a pipe for Xvfb: ") + strerror(errno);
		return false;
	}
	std::string fdText = std::to_string(fds[1]);
	const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen, "-nolisten",
		"tcp", "-noreset", nullptr};
	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid < 0) {
		*error = std::string("cannot start Xvfb: ") + strerror(errno);
		close(fds[0]);
		close(fds[1]);
		return false;
	}
	if (pid == 0) {
		// The server must not outlive a test process that crashes.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		if (getppid() != parent)
			_exit(1);
		close(fds[0]);
		int null = open("/dev/null", O_RDWR);
		dup2(null, STDIN_FILENO);
		dup2(null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		execvp(argv[0], (char* const*)argv);
		_exit(127);
	}
	sPid = pid;
	// Registered before anything connects to the server, so that it runs
	// after they have let go of it.
	atexit(Stop);
	close(fds[1]);
	int number = ReadDisplayNumber(fds[0]);
	close(fds[0]);
	if (number < 0) {
		*error = "Xvfb did not start or did not say which display it took";
		return false;
	}
	sDisplay = ":" + std::to_string(number);
	setenv("DISPLAY", sDisplay.c_str(), 1);
	::Display* display = XOpenDisplay(sDisplay.c_str());
	if (display == nullptr) {
		*error = "Xvfb does not answer on " + sDisplay;
		return false;
	}
	XCloseDisplay(display);
	return true;
}

}

bool XvfbServer::Start(const char* screen, std::string* error)
{
	static const bool sStarted = Launch(screen, &sError);
	*error = sError;
	return sStarted;
}

const std::string& XvfbServer::Display()
{
	return sDisplay;
}
