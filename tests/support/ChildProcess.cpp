/*
 * Starts a program with fork and execve and follows it by pid until it is reaped. Start prepares
 * the environment, the argument array and the program's path in the parent, so the child only has
 * to arm its death signal, redirect its streams and exec. Running collects the status with a
 * waitpid that does not block and sets fReaped; Wait repeats it until a deadline. Signal and the
 * destructor look at fReaped first, because a reaped pid may already belong to another process.
 */
#include "ChildProcess.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace {

// Merging through a map leaves one entry per name: with HOME=/a inherited, a change to "/b" yields
// only HOME=/b, and a change to "" drops HOME altogether.
std::vector<std::string> Environment(const std::map<std::string, std::string>& changes)
{
	std::map<std::string, std::string> variables;
	for (char** entry = environ; *entry != nullptr; entry++) {
		const char* equals = strchr(*entry, '=');
		if (equals != nullptr)
			variables[std::string(*entry, size_t(equals - *entry))] = equals + 1;
	}
	for (const auto& [name, value] : changes) {
		if (value.empty())
			variables.erase(name);
		else
			variables[name] = value;
	}
	std::vector<std::string> entries;
	for (const auto& [name, value] : variables)
		entries.push_back(name + "=" + value);
	return entries;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged until execve; the
// closing null is the end marker execve needs.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
	std::vector<char*> pointers;
	for (std::string& text : texts)
		pointers.push_back(&text[0]);
	pointers.push_back(nullptr);
	return pointers;
}

void Redirect(int fd, const std::string& path, int flags)
{
	int file = open(path.empty() ? "/dev/null" : path.c_str(), flags, 0644);
	if (file >= 0) {
		dup2(file, fd);
		close(file);
	}
}

}

ChildProcess::~ChildProcess()
{
	if (fPid > 0 && !fReaped) {
		kill(fPid, SIGKILL);
		int status;
		// Reaps the killed program so that no zombie stays behind; an interrupted wait is simply
		// taken up again.
		while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
		}
	}
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
	const std::map<std::string, std::string>& environment, const std::string& outPath,
	const std::string& errPath, std::string* error)
{
	if (argv.empty()) {
		*error = "no program to run";
		return false;
	}
	std::vector<std::string> envText = Environment(environment);
	std::vector<char*> envp = Pointers(envText);
	std::vector<std::string> args = argv;
	std::vector<char*> argp = Pointers(args);
	// Looked up before the fork: the child only execs.
	const char* pathVariable = nullptr;
	for (const std::string& entry : envText) {
		if (entry.compare(0, 5, "PATH=") == 0)
			pathVariable = entry.c_str() + 5;
	}
	std::string program = argv[0];
	if (program.find('/') == std::string::npos && pathVariable != nullptr) {
		std::string folders = pathVariable;
		size_t start = 0;
		// For "/a:/b" start goes 0, 3, 6 and the loop ends past the size of 5. When no folder has
		// the program, `program` stays argv[0].
		while (start <= folders.size()) {
			size_t end = folders.find(':', start);
			if (end == std::string::npos)
				end = folders.size();
			std::string candidate = folders.substr(start, end - start) + "/" + argv[0];
			start = end + 1;
			if (access(candidate.c_str(), X_OK) == 0) {
				program = candidate;
				break;
			}
		}
	}
	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid < 0) {
		*error = std::string("cannot start ") + argv[0] + ": " + strerror(errno);
		return false;
	}
	if (pid == 0) {
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		// A parent that died between fork and prctl sends no death signal any more; the changed
		// parent pid gives it away.
		if (getppid() != parent)
			_exit(126);
		Redirect(STDIN_FILENO, "", O_RDONLY);
		Redirect(STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC);
		Redirect(STDERR_FILENO, errPath, O_WRONLY | O_CREAT | O_TRUNC);
		execve(program.c_str(), argp.data(), envp.data());
		// Reached only when execve failed. Start returns true in the parent all the same, so a
		// missing program shows up as exit code 127 from Wait.
		_exit(127);
	}
	fPid = pid;
	fReaped = false;
	return true;
}

bool ChildProcess::Running()
{
	if (fPid <= 0 || fReaped)
		return false;
	pid_t got = waitpid(fPid, &fStatus, WNOHANG);
	if (got == fPid)
		fReaped = true;
	return !fReaped;
}

void ChildProcess::Signal(int signal)
{
	if (fPid > 0 && !fReaped)
		kill(fPid, signal);
}

bool ChildProcess::Wait(int* exitCode, std::chrono::milliseconds bound)
{
	auto deadline = std::chrono::steady_clock::now() + bound;
	while (Running()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	// Running is false for a program never started too; without this check the initial fStatus of
	// 0 would pass for a successful exit.
	if (fPid <= 0)
		return false;
	*exitCode = WIFEXITED(fStatus) ? WEXITSTATUS(fStatus) : -1;
	return true;
}

long long ChildProcess::CpuNanoseconds() const
{
	std::string folder = "/proc/" + std::to_string(fPid) + "/task";
	DIR* tasks = opendir(folder.c_str());
	if (tasks == nullptr)
		return -1;
	long long total = 0;
	while (dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		std::string path = folder + "/" + entry->d_name + "/schedstat";
		FILE* file = fopen(path.c_str(), "r");
		// A thread may end between readdir and fopen, so a file that is gone is skipped and not
		// taken as an error.
		if (file == nullptr)
			continue;
		long long run = 0;
		if (fscanf(file, "%lld", &run) == 1)
			total += run;
		fclose(file);
	}
	closedir(tasks);
	return total;
}
