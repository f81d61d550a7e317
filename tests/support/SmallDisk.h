#ifndef TESTS_SUPPORT_SMALL_DISK_H
#define TESTS_SUPPORT_SMALL_DISK_H

#include "RunProgram.h"

#include <map>
#include <string>
#include <vector>

/* A real file system of a few kilobytes, for tests of what programs do when
   the disk is full: Run starts a program in a private mount namespace (as
   the root of a user namespace of its own, which needs no privileges) with a
   tmpfs of the given size mounted on an empty folder, and lists what the
   program left on it once it has ended. The mount exists only for that
   program and its children, and goes with them. */
class SmallDisk {
public:
	/* Why small disks cannot be made here, or an empty string when they can
	   (it needs unshare from util-linux and unprivileged user namespaces). */
	static std::string Unavailable();

	/* A disk of `kilobytes` to mount on the folder `mountPoint`, which must
	   exist. */
	SmallDisk(const std::string& mountPoint, int kilobytes);

	/* Runs argv as RunProgram does, with the disk mounted. */
	RunResult Run(const std::vector<std::string>& argv,
		const std::map<std::string, std::string>& environment = {});

	/* The names on the disk when the last program run ended, sorted,
	   without "." and "..". */
	const std::vector<std::string>& Left() const { return fLeft; }

private:
	std::string fMountPoint;
	int fKilobytes;
	std::vector<std::string> fLeft;
};

#endif
