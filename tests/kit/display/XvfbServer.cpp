#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <KitControl.h>

#include "XProbe.h"

namespace {

// How long the server may take to start: far more than it needs, so that only a server that
// cannot start fails.
const auto kStartBound = std::chrono::seconds(30);

/* Reads the display number Xvfb writes when it is ready; -1 when it ends or the bound
   passes first. */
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

}

pid_t XvfbServer::sPid = -1;

void XvfbServer::SetUp()
{
	int fds[2];
	ASSERT_EQ(pipe(fds), 0);
	std::string fdText = std::to_string(fds[1]);
	const char* argv[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", fScreen.c_str(),
		"-nolisten", "tcp", "-noreset", nullptr};
	pid_t parent = getpid();
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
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
	atexit(Stop);
	close(fds[1]);
	int number = ReadDisplayNumber(fds[0]);
	close(fds[0]);
	ASSERT_GE(number, 0) << "Xvfb did not start";
	std::string name = ":" + std::to_string(number);
	setenv("DISPLAY", name.c_str(), 1);
	ASSERT_TRUE(XProbe::Open(name.c_str(), kStartBound)) << "Xvfb does not answer on " << name;
	ASSERT_EQ(kit::SetDisplay("x11"), B_OK);
	ASSERT_STREQ(kit::DisplayName(), "x11");
}

void XvfbServer::Stop()
{
	// Registered before the kit made its display, so this runs after the kit let go of it.
	XProbe::Close();
	if (sPid > 0) {
		kill(sPid, SIGTERM);
		waitpid(sPid, nullptr, 0);
		sPid = -1;
	}
}
