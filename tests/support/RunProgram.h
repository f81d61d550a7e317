#ifndef TESTS_SUPPORT_RUN_PROGRAM_H
#define TESTS_SUPPORT_RUN_PROGRAM_H

#include <map>
#include <string>
#include <vector>

struct RunResult {
	int exitCode = -1; // -1 when a signal ended the program or it did not start
	std::string out;
	std::string err;
};

/* Runs argv[0], found on $PATH unless it holds a slash, with the given
   arguments and no shell between; waits for it to end and returns its exit
   status and everything it wrote. `environment` is added to this process's
   environment (an empty value removes a variable); standard input comes from
   the file `input`, or /dev/null when that is empty. */
RunResult RunProgram(const std::vector<std::string>& argv,
	const std::map<std::string, std::string>& environment = {},
	const std::string& input = std::string());

/* The path of the executable `name` in the folders of `searchPath` (by
   default $PATH), or an empty string. */
std::string FindProgram(const std::string& name, const char* searchPath = nullptr);

#endif
