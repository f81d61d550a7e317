#ifndef ZEDIZAZI_INTERRUPTS_H
#define ZEDIZAZI_INTERRUPTS_H

#include <sys/types.h>

#include <string>

// What a render leaves behind when SIGINT, SIGTERM or SIGHUP ends it: the
// temporary files it writes and the children it runs. Install() sets handlers
// for the three signals that kill every registered child (SIGKILL, then reap
// it), remove every registered file and end the process with status
// 128 + signal. The handler only reads a fixed table of slots, so it does
// nothing that is not async-signal-safe; entries are added and cleared from
// any thread.
namespace interrupts {

// Sets the handlers. Calling it again does nothing.
void Install();

// The exit status the handler ends the process with for signal.
inline int ExitStatusFor(int signal)
{
	return 128 + signal;
}

}

// One registered file or child; clearing it or destroying it takes it out of
// the table again. When the table is full, the entry is simply not kept.
class CleanupEntry {
public:
	CleanupEntry() = default;
	~CleanupEntry() { Clear(); }
	CleanupEntry(const CleanupEntry&) = delete;
	CleanupEntry& operator=(const CleanupEntry&) = delete;

	// A file to remove; replaces what the entry held.
	void SetFile(const std::string& path);
	// A child to kill; replaces what the entry held.
	void SetChild(pid_t pid);
	void Clear();

private:
	int fSlot = -1;
};

#endif
