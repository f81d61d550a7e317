/*
 * Keeps counting semaphores behind numeric ids. Each call looks its id up in one table and then
 * works under the semaphore's own mutex, so waiting on one does not block the others. Acquiring
 * sleeps until the count covers the request, and releasing raises the count and wakes the waiters.
 * Deleting takes the id out of the table first and then marks the semaphore, so threads already
 * asleep wake and fail with B_BAD_SEM_ID.
 */
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include <KitTesting.h>
#include <OS.h>

namespace {

struct Semaphore {
	std::mutex mutex;
	std::condition_variable changed;
	int32 count = 0;
	int32 waiting = 0;
	bool deleted = false;
	thread_id latestHolder = -1;
	char name[B_OS_NAME_LENGTH] = {};
};

/* Live semaphores by id. Ids only grow, so a deleted id never names another
   semaphore. Waiters keep their semaphore alive through its shared_ptr while
   the table may already have dropped it. */
class SemaphoreTable {
public:
	sem_id Create(int32 count, const char* name)
	{
		auto sem = std::make_shared<Semaphore>();
		sem->count = count;
		// The copy stops one byte short of the zeroed array, so a long name is cut and still ends
		// in a null.
		if (name != NULL)
			strncpy(sem->name, name, B_OS_NAME_LENGTH - 1);
		std::lock_guard<std::mutex> guard(fMutex);
		sem_id id = fNextId++;
		fSemaphores[id] = sem;
		return id;
	}

	std::shared_ptr<Semaphore> Find(sem_id id)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		auto it = fSemaphores.find(id);
		return it != fSemaphores.end() ? it->second : nullptr;
	}

	std::shared_ptr<Semaphore> Remove(sem_id id)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		auto it = fSemaphores.find(id);
		if (it == fSemaphores.end())
			return nullptr;
		auto sem = it->second;
		fSemaphores.erase(it);
		return sem;
	}

	int32 Count()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return (int32)fSemaphores.size();
	}

private:
	std::mutex fMutex;
	std::map<sem_id, std::shared_ptr<Semaphore>> fSemaphores;
	sem_id fNextId = 1;
};

SemaphoreTable& Table()
{
	// Left allocated for good, so calls made during static destruction still find the table.
	static SemaphoreTable* table = new SemaphoreTable;
	return *table;
}

}

sem_id create_sem(int32 count, const char* name)
{
	if (count < 0)
		return B_BAD_VALUE;
	return Table().Create(count, name);
}

status_t delete_sem(sem_id id)
{
	auto sem = Table().Remove(id);
	if (!sem)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> guard(sem->mutex);
	sem->deleted = true;
	sem->changed.notify_all();
	return B_OK;
}

status_t acquire_sem(sem_id id)
{
	return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
	if (count < 1)
		return B_BAD_VALUE;
	auto sem = Table().Find(id);
	if (!sem)
		return B_BAD_SEM_ID;

	std::unique_lock<std::mutex> guard(sem->mutex);
	auto ready = [&] { return sem->deleted || sem->count >= count; };
	// Counts this thread as waiting until it leaves by whichever return. Declared after guard, it
	// is destroyed before the mutex unlocks, so the decrement is still protected.
	struct Waiting {
		int32& waiting;
		Waiting(int32& w) : waiting(w) { waiting++; }
		~Waiting() { waiting--; }
	} waiting(sem->waiting);
	if ((flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0 && timeout != B_INFINITE_TIMEOUT) {
		bigtime_t relative = timeout;
		if ((flags & B_ABSOLUTE_TIMEOUT) != 0)
			relative = timeout - system_time();
		// A timeout of 0 still succeeds when the count suffices; otherwise a relative 0 gives
		// B_WOULD_BLOCK, and a negative timeout or a past deadline gives B_TIMED_OUT.
		if (relative <= 0 && !ready())
			return (flags & B_RELATIVE_TIMEOUT) != 0 && timeout == 0 ? B_WOULD_BLOCK : B_TIMED_OUT;
		if (!sem->changed.wait_for(
				guard, std::chrono::microseconds(relative > 0 ? relative : 0), ready)) {
			return B_TIMED_OUT;
		}
	} else {
		sem->changed.wait(guard, ready);
	}
	if (sem->deleted)
		return B_BAD_SEM_ID;
	sem->count -= count;
	sem->latestHolder = find_thread(NULL);
	return B_OK;
}

status_t release_sem(sem_id id)
{
	return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags)
{
	(void)flags;
	if (count < 1)
		return B_BAD_VALUE;
	auto sem = Table().Find(id);
	if (!sem)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> guard(sem->mutex);
	// A delete may come between the lookup and the lock.
	if (sem->deleted)
		return B_BAD_SEM_ID;
	sem->count += count;
	// Waiters may ask for different amounts: after a release of 1 from 0, a thread needing 3 must
	// sleep on while one needing 1 goes ahead, so waking a single thread could pick the wrong one.
	sem->changed.notify_all();
	return B_OK;
}

status_t get_sem_count(sem_id id, int32* threadCount)
{
	if (threadCount == NULL)
		return B_BAD_VALUE;
	auto sem = Table().Find(id);
	if (!sem)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> guard(sem->mutex);
	// Threads waiting count below zero, as the kernel reports them.
	*threadCount = sem->count - sem->waiting;
	return B_OK;
}

status_t _get_sem_info(sem_id id, sem_info* info, size_t size)
{
	if (info == NULL || size != sizeof(sem_info))
		return B_BAD_VALUE;
	auto sem = Table().Find(id);
	if (!sem)
		return B_BAD_SEM_ID;
	std::lock_guard<std::mutex> guard(sem->mutex);
	info->sem = id;
	info->team = 1;
	memcpy(info->name, sem->name, sizeof(info->name));
	info->count = sem->count;
	info->latest_holder = sem->latestHolder;
	return B_OK;
}

int32 kit::CountSemaphores()
{
	return Table().Count();
}
