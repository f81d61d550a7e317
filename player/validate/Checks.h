#ifndef ZEDIZAZI_CHECKS_H
#define ZEDIZAZI_CHECKS_H

#include <SupportDefs.h>

#include <string>
#include <vector>

/* The checks of an add-on against the host contract of the plug-in API,
   each run in a process of its own (RunCheck in the child). */

struct CheckOptions {
	// Rounds of the checks that repeat: Init and Cleanup, and the threads
	// with a user close.
	int32 rounds = 100;
};

struct CheckInfo {
	const char* name;
	// The lowest strictness the check runs at.
	int32 strictness;
	const char* summary;
};

// Every check, in the order they run.
const std::vector<CheckInfo>& AllChecks();
const CheckInfo* FindCheck(const std::string& name);

// The speed check's bounds: the median Render at most this share of a frame
// at 60 frames a second, the 99th percentile at most the second share.
const double kFrameSeconds = 1.0 / 60;
const double kMedianFrameShare = 0.25;
const double kP99FrameShare = 0.5;

// Heap memory that the rounds of Init and Cleanup may add in all, for what
// the kit and the C library keep once they have been used.
const size_t kHeapSlack = 256 * 1024;

// Runs the check here, in this process, against the add-on at `path`.
// Returns what a pass has to say (may be empty); throws CheckFailure.
std::string RunCheck(const std::string& name, const std::string& path, const CheckOptions& options);

#endif
