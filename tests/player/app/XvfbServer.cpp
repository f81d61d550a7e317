/*
 * Runs one Xvfb child for the whole process and hands out its display name. Launch forks the
 * server, reads the display number it writes into a pipe, sets DISPLAY and then connects once to
 * prove that the server answers.
 */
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

#include <X11/Xlib.h>

namespace {

// How long the server may take to start, in milliseconds: generous, for a
// loaded machine.
const int kStartTimeout = 30000;

std::string sDisplay;
std::string sError;

bool Launch(std::string* error);

}

bool XvfbServer::Start(std::string* error)
{
	// A function-local static is initialised once, even with several threads calling, so later
	// calls repeat the first result and its message, a failure included.
	static bool sStarted = Launch(&sError);
	*error = sError;
	return sStarted;
}

const std::string& XvfbServer::Display()
{
	return sDisplay;
}

namespace {

bool Launch(std::string* error)
{
	int fds[2];
	if (pipe(fds) != 0) {
		*error = strerror(errno);
		return false;
	}
	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid < 0) {
		*error = strerror(errno);
		return false;
	}
	if (pid == 0) {
		// The server ends when the test process does, and writes its display
		// number to descriptor 3.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		// The death signal covers only a parent that dies after prctl; a changed parent id shows
		// that it died before.
		if (getppid() != parent)
			_exit(1);
		dup2(fds[1], 3);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0",
			"1024x768x24", (char*)NULL);
		_exit(127);
	}
	// With this copy of the write end closed, a server that exits early gives end of file, and the
	// loop below ends without waiting out the timeout.
	close(fds[1]);

	std::string number;
	struct pollfd poller = {fds[0], POLLIN, 0};
	while (number.empty() || number.back() != '\n') {
		if (poll(&poller, 1, kStartTimeout) <= 0)
			break;
		char c;
		if (read(fds[0], &c, 1) != 1)
			break;
		number += c;
	}
	close(fds[0]);
	if (number.empty() || number.back() != '\n') {
		*error = "Xvfb did not start or did not say which display it took";
		return false;
	}
	number.pop_back();
	sDisplay = ":" + number;
	setenv("DISPLAY", sDisplay.c_str(), 1);

	::Display* display = XOpenDisplay(sDisplay.c_str());
	if (display == NULL) {
		*error = "cannot open the display " + sDisplay;
		return false;
	}
	XCloseDisplay(display);
	return true;
}

}
