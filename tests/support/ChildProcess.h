#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

/* A program the test runs beside itself: started with Start, its standard
   output and error going to files, ended by the test (Signal, Wait) or, if
   the test forgets, by the destructor with SIGKILL. It gets SIGKILL as well
   when the test process dies. */
class ChildProcess {
public:
	ChildProcess() = default;
	~ChildProcess();

	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	/* Starts argv[0] (found on $PATH unless it holds a slash) with this
	   process's environment changed by `environment` (an empty value removes
	   a variable); stdin is /dev/null, stdout and stderr go to the files
	   given ("" for /dev/null). False, with *error saying why, when it could
	   not start. */
	bool Start(const std::vector<std::string>& argv,
		const std::map<std::string, std::string>& environment, const std::string& outPath,
		const std::string& errPath, std::string* error);

	pid_t Pid() const { return fPid; }
	bool Running();
	void Signal(int signal);
	/* Waits for the program to end, at most `bound`: true with *exitCode its
	   status (-1 when a signal ended it); false when it still runs. */
	bool Wait(int* exitCode, std::chrono::milliseconds bound = std::chrono::seconds(60));

	/* The CPU time of all its threads so far, in nanoseconds, from
	   /proc/PID/task/ * /schedstat; -1 when it cannot be read. */
	long long CpuNanoseconds() const;

private:
	pid_t fPid = -1;
	bool fReaped = false;
	int fStatus = 0;
};

#endif
