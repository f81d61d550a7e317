/*
 * Each call takes fMutex briefly to inspect or change the owner and depth, and a waiting Lock
 * sleeps on fReleased, which gives the mutex up meanwhile. Dropping the depth to 0 wakes one
 * waiter; killing wakes them all. UnlockAll and Relock work as a pair, to let go of a nested lock
 * and later restore its depth.
 */
#include "kernel/OwnerLock.h"

#include <chrono>

namespace kit {

status_t OwnerLock::Lock(bigtime_t timeout)
{
	thread_id self = find_thread(NULL);
	std::unique_lock<std::mutex> guard(fMutex);
	if (fDead)
		return B_BAD_VALUE;
	if (fOwner == self) {
		fCount++;
		return B_OK;
	}
	auto available = [&] { return fDead || fCount == 0; };
	if (timeout == B_INFINITE_TIMEOUT) {
		fReleased.wait(guard, available);
	} else if (!fReleased.wait_for(
				   guard, std::chrono::microseconds(timeout > 0 ? timeout : 0), available)) {
		return B_TIMED_OUT;
	}
	// The wait also ends on Kill, so waking up alone does not mean the lock is free.
	if (fDead)
		return B_BAD_VALUE;
	fOwner = self;
	fCount = 1;
	return B_OK;
}

void OwnerLock::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner != find_thread(NULL) || fCount == 0)
		return;
	if (--fCount == 0) {
		fOwner = -1;
		fReleased.notify_one();
	}
}

int32 OwnerLock::UnlockAll()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fOwner != find_thread(NULL))
		return 0;
	int32 count = fCount;
	fCount = 0;
	fOwner = -1;
	fReleased.notify_one();
	return count;
}

status_t OwnerLock::Relock(int32 count)
{
	if (count <= 0)
		return B_OK;
	status_t status = Lock();
	if (status != B_OK)
		return status;
	std::lock_guard<std::mutex> guard(fMutex);
	// Lock has added one level already: with count 3, 1 + 2 restores 3.
	fCount += count - 1;
	return B_OK;
}

bool OwnerLock::IsLockedByCaller() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return !fDead && fCount > 0 && fOwner == find_thread(NULL);
}

thread_id OwnerLock::Owner() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount > 0 ? fOwner : -1;
}

int32 OwnerLock::Count() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCount;
}

void OwnerLock::Kill()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fDead = true;
	fOwner = -1;
	fCount = 0;
	fReleased.notify_all();
}

bool OwnerLock::IsDead() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fDead;
}

}
