#include "SmallDisk.h"

#include "Files.h"
#include "TempFolder.h"

#include <algorithm>

namespace {

// Mounts the disk, runs the program given after the script's own name, and
// lists the disk into the file named by $SMALL_DISK_LIST before the
// namespace, and with it the disk, goes away. The program's status is the
// script's.
const char* const kScript =
	"mount -t tmpfs -o size=\"$SMALL_DISK_KB\"k tmpfs \"$SMALL_DISK_AT\" || exit 125\n"
	"\"$@\"\n"
	"status=$?\n"
	"ls -A1 \"$SMALL_DISK_AT\" > \"$SMALL_DISK_LIST\"\n"
	"exit $status\n";

}

std::string SmallDisk::Unavailable()
{
	static std::string reason = [] {
		if (FindProgram("unshare").empty())
			return std::string("unshare is not installed");
		TempFolder folder;
		RunResult probe = RunProgram({"unshare", "-rm", "sh", "-c",
			"mount -t tmpfs -o size=4k tmpfs \"$0\"", folder.Path()});
		if (probe.exitCode != 0) {
			return "cannot mount a tmpfs in a user namespace here: "
				+ probe.err.substr(0, probe.err.find('\n'));
		}
		return std::string();
	}();
	return reason;
}

SmallDisk::SmallDisk(const std::string& mountPoint, int kilobytes)
	: fMountPoint(mountPoint), fKilobytes(kilobytes)
{
}

RunResult SmallDisk::Run(
	const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment)
{
	TempFolder scratch;
	const std::string list = scratch / "left";
	std::map<std::string, std::string> variables = environment;
	variables["SMALL_DISK_KB"] = std::to_string(fKilobytes);
	variables["SMALL_DISK_AT"] = fMountPoint;
	variables["SMALL_DISK_LIST"] = list;

	std::vector<std::string> command = {"unshare", "-rm", "sh", "-c", kScript, "small-disk"};
	command.insert(command.end(), argv.begin(), argv.end());
	RunResult result = RunProgram(command, variables);

	fLeft.clear();
	if (!Exists(list))
		return result;
	for (const std::string& line : ReadLines(list)) {
		if (!line.empty())
			fLeft.push_back(line);
	}
	std::sort(fLeft.begin(), fLeft.end());
	return result;
}
