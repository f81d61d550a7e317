#include "Interrupts.h"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

namespace {

// Enough for every temporary file and child of one render, many times over.
const int kSlotCount = 64;

enum SlotState { kFree, kFilling, kFile, kChild };

struct Slot {
	std::atomic<int> state{kFree};
	pid_t pid = -1;
	char path[PATH_MAX];
};

Slot sSlots[kSlotCount];
std::atomic<bool> sInstalled{false};

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void EndRender(int signal)
{
	// Children first, so that none writes a file again after its removal.
	for (Slot& slot : sSlots) {
		if (slot.state.load(std::memory_order_acquire) == kChild) {
			kill(slot.pid, SIGKILL);
			while (waitpid(slot.pid, nullptr, 0) < 0 && errno == EINTR) {
			}
		}
	}
	for (Slot& slot : sSlots) {
		if (slot.state.load(std::memory_order_acquire) == kFile)
			unlink(slot.path);
	}
	_exit(interrupts::ExitStatusFor(signal));
}

// Takes a free slot and marks it as being filled; -1 when none is free.
int TakeSlot()
{
	for (int i = 0; i < kSlotCount; i++) {
		int expected = kFree;
		if (sSlots[i].state.compare_exchange_strong(expected, kFilling))
			return i;
	}
	return -1;
}

}

void interrupts::Install()
{
	if (sInstalled.exchange(true))
		return;
	struct sigaction action;
	memset(&action, 0, sizeof(action));
	action.sa_handler = EndRender;
	// While one of them is handled, the others wait: the handler ends the
	// process anyway.
	sigemptyset(&action.sa_mask);
	for (int signal : kSignals)
		sigaddset(&action.sa_mask, signal);
	for (int signal : kSignals)
		sigaction(signal, &action, nullptr);
}

void CleanupEntry::SetFile(const std::string& path)
{
	Clear();
	if (path.size() >= PATH_MAX)
		return;
	fSlot = TakeSlot();
	if (fSlot < 0)
		return;
	memcpy(sSlots[fSlot].path, path.c_str(), path.size() + 1);
	sSlots[fSlot].state.store(kFile, std::memory_order_release);
}

void CleanupEntry::SetChild(pid_t pid)
{
	Clear();
	fSlot = TakeSlot();
	if (fSlot < 0)
		return;
	sSlots[fSlot].pid = pid;
	sSlots[fSlot].state.store(kChild, std::memory_order_release);
}

void CleanupEntry::Clear()
{
	if (fSlot < 0)
		return;
	sSlots[fSlot].state.store(kFree, std::memory_order_release);
	fSlot = -1;
}
