#ifndef ZEDIZAZI_VALIDATE_COMMAND_H
#define ZEDIZAZI_VALIDATE_COMMAND_H

#include <SupportDefs.h>

#include <string>
#include <vector>

/* zedizazi validate ADDON... [--strictness 1-10] [--rounds N] [--json]:
   puts each add-on through the checks of the host contract, each check in
   a child process of its own with a time limit; one line per check and a
   summary, or one JSON document. Exit status 0 only when every check
   passed. */
struct ValidateOptions {
	std::vector<std::string> addons;
	int32 strictness = 5;
	int32 rounds = 100;
	double timeout = 60;
	bool json = false;
	// Only these checks, when any are named.
	std::vector<std::string> checks;
	// The hidden entry of the child process: run this one check here.
	std::string runCheck;
};

namespace CLI {
class App;
}

// Adds the verb and its options to the program's command line, filling
// `options` when it is parsed.
CLI::App* AddValidateVerb(CLI::App* app, ValidateOptions* options);

class ValidateCommand {
public:
	explicit ValidateCommand(const ValidateOptions& options);

	int Run();

private:
	ValidateOptions fOptions;
};

#endif
