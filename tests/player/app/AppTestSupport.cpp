/*
 * Runs the player's binary through RunProgram, with PULSE_SERVER naming a socket that does not
 * exist unless the caller's own entry replaces it.
 */
#include "AppTestSupport.h"

RunResult RunPlayer(const std::vector<std::string>& arguments,
	const std::map<std::string, std::string>& environment, const std::string& input)
{
	std::vector<std::string> argv = {ZEDIZAZI_PATH};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	std::map<std::string, std::string> variables = {
		{"PULSE_SERVER", "unix:/nonexistent/zedizazi-test"}};
	for (const auto& entry : environment)
		variables[entry.first] = entry.second;
	return RunProgram(argv, variables, input);
}
