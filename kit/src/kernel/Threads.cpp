/*
 * Starts the kit's threads, hands out thread ids and lets callers wait for threads to finish. A
 * started thread has a record in one shared table, guarded by one mutex; at its end it marks that
 * record as ended and signals. A waiter then takes the record out and joins the thread, as does
 * the next spawn. Joins happen with the mutex released, since an ending thread needs it to mark
 * itself.
 */
#include "kernel/Threads.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <KitHost.h>
#include <KitTesting.h>

namespace kit {

namespace {

// Shared by spawned threads and by threads that first ask find_thread for their id, so the two
// never collide.
std::atomic<thread_id> sNextThreadId{1};
thread_local thread_id tThreadId = -1;

struct ThreadRecord {
	std::thread thread;
	bool ended = false;
	// Claimed by Wait under the table's mutex; JoinEnded then leaves the record alone, as a
	// std::thread can be joined only once.
	bool joining = false;
};

/* Every kit thread not yet joined. Records are removed by whoever joins. */
class ThreadTable {
public:
	thread_id Spawn(const char* name, std::function<void()> body)
	{
		JoinEnded();
		thread_id id = sNextThreadId.fetch_add(1);
		std::shared_ptr<ThreadRecord> record;
		std::string threadName;
		try {
			record = std::make_shared<ThreadRecord>();
			threadName = name != NULL ? name : "";
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
		// Held until the thread object is stored in its record: a body that returns at once blocks
		// at its end until then, so nobody sees an ended record without its thread.
		std::lock_guard<std::mutex> guard(fMutex);
		// A system out of threads or memory is an error code, as it is for
		// every other kit call, never an exception through the caller.
		try {
			fThreads[id] = record;
			record->thread = _Start(id, std::move(threadName), std::move(body));
		} catch (const std::system_error&) {
			fThreads.erase(id);
			return B_NO_MORE_THREADS;
		} catch (const std::bad_alloc&) {
			fThreads.erase(id);
			return B_NO_MEMORY;
		}
		return id;
	}

	std::thread _Start(thread_id id, std::string threadName, std::function<void()> body)
	{
		return std::thread([this, id, threadName, body = std::move(body)] {
			// Set before the body runs, so find_thread inside it gives the id that Spawn returned.
			tThreadId = id;
			// The system keeps at most 15 characters of a thread's name.
			pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
			body();
			std::lock_guard<std::mutex> guard(fMutex);
			auto it = fThreads.find(id);
			if (it != fThreads.end())
				it->second->ended = true;
			fEnded.notify_all();
		});
	}

	status_t Wait(thread_id id)
	{
		// A thread that joined itself would never return.
		if (id == find_thread(NULL))
			return B_NOT_ALLOWED;
		std::shared_ptr<ThreadRecord> record;
		{
			std::unique_lock<std::mutex> guard(fMutex);
			auto it = fThreads.find(id);
			if (it == fThreads.end() || it->second->joining)
				return B_BAD_THREAD_ID;
			record = it->second;
			record->joining = true;
		}
		// The record stays in the table during the join, so the thread still counts until it is
		// really gone.
		record->thread.join();
		std::lock_guard<std::mutex> guard(fMutex);
		fThreads.erase(id);
		fEnded.notify_all();
		return B_OK;
	}

	status_t WaitUntilAtMost(int32 remaining, bigtime_t timeout)
	{
		auto deadline =
			std::chrono::steady_clock::now() + std::chrono::microseconds(timeout > 0 ? timeout : 0);
		while (true) {
			JoinEnded();
			std::unique_lock<std::mutex> guard(fMutex);
			// Also wakes for a thread that can be joined, since only joining shrinks the table.
			// With remaining 2 and 4 records, one ended, the wait returns, the size is still above
			// 2, and the next round joins that one and waits again with 3.
			auto joinable = [&] {
				if ((int32)fThreads.size() <= remaining)
					return true;
				for (auto& entry : fThreads) {
					if (entry.second->ended && !entry.second->joining)
						return true;
				}
				return false;
			};
			if (!fEnded.wait_until(guard, deadline, joinable))
				return B_TIMED_OUT;
			if ((int32)fThreads.size() <= remaining)
				return B_OK;
		}
	}

	// Waits for ids from mark upwards: with mark 7, threads 5 and 6 may go on running.
	status_t WaitSince(thread_id mark, bigtime_t timeout)
	{
		auto deadline =
			std::chrono::steady_clock::now() + std::chrono::microseconds(timeout > 0 ? timeout : 0);
		while (true) {
			JoinEnded();
			std::unique_lock<std::mutex> guard(fMutex);
			auto later = [&] {
				for (auto& entry : fThreads) {
					if (entry.first >= mark)
						return true;
				}
				return false;
			};
			auto changed = [&] {
				if (!later())
					return true;
				for (auto& entry : fThreads) {
					if (entry.second->ended && !entry.second->joining)
						return true;
				}
				return false;
			};
			if (!fEnded.wait_until(guard, deadline, changed))
				return B_TIMED_OUT;
			if (!later())
				return B_OK;
		}
	}

	void JoinEnded()
	{
		std::vector<std::shared_ptr<ThreadRecord>> ended;
		{
			std::lock_guard<std::mutex> guard(fMutex);
			for (auto it = fThreads.begin(); it != fThreads.end();) {
				if (it->second->ended && !it->second->joining) {
					ended.push_back(it->second);
					// Erased under the mutex, so two callers cannot join the same thread.
					it = fThreads.erase(it);
				} else {
					++it;
				}
			}
		}
		for (auto& record : ended)
			record->thread.join();
	}

	int32 Count()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return (int32)fThreads.size();
	}

private:
	std::mutex fMutex;
	std::condition_variable fEnded;
	std::map<thread_id, std::shared_ptr<ThreadRecord>> fThreads;
};

/* Never destroyed: a thread may still end after static destruction began.
   Threads that ended by then are joined at exit. */
ThreadTable& Table()
{
	static ThreadTable* table = [] {
		ThreadTable* t = new ThreadTable;
		atexit([] { Table().JoinEnded(); });
		return t;
	}();
	return *table;
}

}

thread_id SpawnThread(const char* name, std::function<void()> body)
{
	return Table().Spawn(name, std::move(body));
}

status_t WaitForThread(thread_id thread)
{
	return Table().Wait(thread);
}

int32 CountKitThreads()
{
	return Table().Count();
}

void JoinEndedThreads()
{
	Table().JoinEnded();
}

status_t WaitForKitThreads(int32 remaining, bigtime_t timeout)
{
	return Table().WaitUntilAtMost(remaining, timeout);
}

thread_id KitThreadMark()
{
	// Reads the next id without using it up, so any thread spawned later has this id or a higher
	// one.
	return sNextThreadId.load();
}

status_t WaitForKitThreadsSince(thread_id mark, bigtime_t timeout)
{
	return Table().WaitSince(mark, timeout);
}

}

thread_id find_thread(const char* name)
{
	if (name != NULL)
		return B_NAME_NOT_FOUND;
	// A thread the kit did not start gets its id here, but no record: WaitForThread answers
	// B_BAD_THREAD_ID for it.
	if (kit::tThreadId < 0)
		kit::tThreadId = kit::sNextThreadId.fetch_add(1);
	return kit::tThreadId;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds > 0)
		std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
	return B_OK;
}
