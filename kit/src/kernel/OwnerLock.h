#ifndef KIT_KERNEL_OWNER_LOCK_H
#define KIT_KERNEL_OWNER_LOCK_H

#include <condition_variable>
#include <mutex>

#include <OS.h>

namespace kit {

/* A lock that belongs to one thread at a time and that its owner may take
   again: each Lock needs its Unlock. It records its owner, so that IsLocked
   can answer for the calling thread. Kill() makes every present and future
   Lock fail at once; a looper kills its lock as it is destroyed, so threads
   waiting for it wake instead of hanging. The object itself never holds a
   mutex between calls, so it may be destroyed while logically held. */
class OwnerLock {
public:
	/* B_OK when held, B_TIMED_OUT, or B_BAD_VALUE once killed. A timeout of
	   B_INFINITE_TIMEOUT waits for ever. */
	status_t Lock(bigtime_t timeout = B_INFINITE_TIMEOUT);
	/* Gives one level back; only the owner may. */
	void Unlock();
	/* Gives every level back and returns how many the caller held. */
	int32 UnlockAll();
	/* Takes the lock count levels deep, as UnlockAll left it. */
	status_t Relock(int32 count);

	bool IsLockedByCaller() const;
	thread_id Owner() const;
	int32 Count() const;

	void Kill();
	bool IsDead() const;

private:
	mutable std::mutex fMutex;
	std::condition_variable fReleased;
	thread_id fOwner = -1;
	int32 fCount = 0;
	bool fDead = false;
};

}

#endif
