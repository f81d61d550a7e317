#ifndef ZEDIZAZI_CHECK_RUNNER_H
#define ZEDIZAZI_CHECK_RUNNER_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include "Checks.h"

/* One check's outcome: passed, with what it had to say, or failed, with the
   reason (the add-on's contract broken, the signal that ended it, or the
   time limit), and the call it was in. */
struct CheckResult {
	std::string name;
	bool passed = false;
	std::string detail;
	double seconds = 0;
};

/* Runs each check in a child process of its own: the program at
   `executable`, started with posix_spawn (no shell) as

	   EXECUTABLE validate --run-check NAME --rounds N ADDON

   in a process group of its own, its standard output sent to our standard
   error. The child writes what it does and its result as lines on
   descriptor 3 (RunCheckInChild). A child that outlives `timeout` seconds
   has its whole group killed. */
class CheckRunner {
public:
	CheckRunner(const std::string& executable, double timeout);

	CheckResult Run(
		const std::string& check, const std::string& addon, const CheckOptions& options) const;

private:
	std::string fExecutable;
	double fTimeout;
};

// The descriptor a child writes its lines to.
const int kResultDescriptor = 3;

// The child's side: runs the check, writes its result on kResultDescriptor
// and returns the exit status for it (0 when it passed).
int RunCheckInChild(
	const std::string& check, const std::string& addon, const CheckOptions& options);

// The path of the running program.
std::string SelfExecutable();

#endif
