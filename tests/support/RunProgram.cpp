/*
 * Runs a program directly, without a shell, and collects its exit status and output. The
 * environment and arguments are turned into null-terminated pointer arrays, the child's three
 * standard streams are opened on files by spawn actions, and the output is read back once the
 * child has ended. Failures to start come back in the result's error text with exit code -1.
 * FindProgram is a separate search through a list of folders.
 */
#include "RunProgram.h"

#include "Files.h"
#include "TempFolder.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string> Environment(const std::map<std::string, std::string>& changes)
{
	// Keyed by name, so that a change replaces the inherited value instead of adding a second
	// entry for the same variable.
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

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// null at the end marks the end of the array for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
	std::vector<char*> pointers;
	for (std::string& text : texts)
		pointers.push_back(&text[0]);
	pointers.push_back(nullptr);
	return pointers;
}

} // namespace

RunResult RunProgram(const std::vector<std::string>& argv,
	const std::map<std::string, std::string>& environment, const std::string& input)
{
	RunResult result;
	if (argv.empty()) {
		result.err = "no program to run";
		return result;
	}
	// Output goes to files, not pipes, so that a program that writes much to
	// both never blocks on the one not being read.
	TempFolder scratch;
	const std::string outPath = scratch / "out";
	const std::string errPath = scratch / "err";

	std::vector<std::string> envText = Environment(environment);
	std::vector<char*> envp = Pointers(envText);
	std::vector<std::string> args = argv;
	std::vector<char*> argp = Pointers(args);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(
		&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
	posix_spawn_file_actions_addopen(
		&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_addopen(
		&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	pid_t pid;
	// The error is the return value, not errno. The environment built above applies to the child;
	// the program itself is looked up on this process's $PATH.
	int error = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0) {
		result.err = "cannot start " + argv[0] + ": " + strerror(error);
		return result;
	}
	int status = 0;
	// A signal handled by this process can interrupt the wait, which then has to start again.
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	// Both files must be read before `scratch` goes out of scope and removes them.
	result.out = ReadText(outPath);
	result.err = ReadText(errPath);
	return result;
}

std::string FindProgram(const std::string& name, const char* searchPath)
{
	if (searchPath == nullptr)
		searchPath = getenv("PATH");
	if (searchPath == nullptr)
		return std::string();
	const std::string folders = searchPath;
	size_t start = 0;
	// For the last folder `end` is the length of the list, so `start` moves past it and the loop
	// ends. A trailing colon leaves one more empty entry, which is skipped.
	while (start <= folders.size()) {
		size_t end = folders.find(':', start);
		if (end == std::string::npos)
			end = folders.size();
		const std::string folder = folders.substr(start, end - start);
		start = end + 1;
		if (folder.empty())
			continue;
		const std::string path = folder + "/" + name;
		struct stat st;
		// The regular file test is needed because access() also grants X_OK on folders that may be
		// searched.
		if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0)
			return path;
	}
	return std::string();
}
