/*
 * Exercises counting semaphores through their status codes and counts, with real threads on the
 * blocking side. A count below zero tells how many units waiting threads still want, and
 * WaitForWaiters watches for it so that a test releases or deletes only once its threads are
 * blocked. Threads report through shared variables, whose final values are read after the join.
 * Each test creates its own semaphores.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <OS.h>

#include "WaitFor.h"

namespace {

int32 CountOf(sem_id sem)
{
	int32 count = 0;
	EXPECT_EQ(get_sem_count(sem, &count), B_OK);
	return count;
}

// Waits until the given number of threads block on the semaphore.
bool WaitForWaiters(sem_id sem, int32 waiters)
{
	return WaitFor([&] {
		int32 count = 0;
		return get_sem_count(sem, &count) == B_OK && count == -waiters;
	});
}

}

TEST(SemaphoreTest, CreateGivesDistinctIdsAndRejectsNegativeCounts)
{
	sem_id a = create_sem(1, "a");
	sem_id b = create_sem(0, "b");
	EXPECT_GT(a, 0);
	EXPECT_GT(b, 0);
	EXPECT_NE(a, b);
	EXPECT_EQ(create_sem(-1, "bad"), B_BAD_VALUE);

	sem_info info;
	ASSERT_EQ(get_sem_info(a, &info), B_OK);
	EXPECT_STREQ(info.name, "a");
	EXPECT_EQ(info.count, 1);
	delete_sem(a);
	delete_sem(b);
}

TEST(SemaphoreTest, ReleaseHandsOffToAWaitingThread)
{
	sem_id sem = create_sem(0, "hand-off");
	// B_ERROR stands for no answer yet, so the check before the release shows that the waiter has
	// not returned.
	std::atomic<status_t> result{B_ERROR};
	std::thread waiter([&] { result = acquire_sem(sem); });
	ASSERT_TRUE(WaitForWaiters(sem, 1));
	EXPECT_EQ(result.load(), B_ERROR);
	EXPECT_EQ(release_sem(sem), B_OK);
	waiter.join();
	EXPECT_EQ(result.load(), B_OK);
	EXPECT_EQ(CountOf(sem), 0);
	delete_sem(sem);
}

TEST(SemaphoreTest, TimeoutsAnswerWithoutTheUnit)
{
	sem_id sem = create_sem(0, "timeouts");
	struct Case {
		uint32 flags;
		bigtime_t timeout;
		status_t expected;
	} cases[] = {
		{B_RELATIVE_TIMEOUT, 0, B_WOULD_BLOCK},
		{B_RELATIVE_TIMEOUT, 1000, B_TIMED_OUT},
		{B_ABSOLUTE_TIMEOUT, system_time() - 1, B_TIMED_OUT},
		{B_ABSOLUTE_TIMEOUT, system_time() + 1000, B_TIMED_OUT},
	};
	// The absolute deadlines were fixed when the table was built. Even if the earlier 1000
	// microsecond wait uses up the last one, the answer is still B_TIMED_OUT; only the relative
	// timeout of 0 gives B_WOULD_BLOCK.
	for (const Case& c : cases)
		EXPECT_EQ(acquire_sem_etc(sem, 1, c.flags, c.timeout), c.expected) << c.flags;
	// An acquire that gave up must take back its claim, or the count would stay below zero.
	EXPECT_EQ(CountOf(sem), 0);

	release_sem_etc(sem, 2, 0);
	EXPECT_EQ(acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 0), B_OK);
	EXPECT_EQ(acquire_sem_etc(sem, 0, 0, 0), B_BAD_VALUE);
	delete_sem(sem);
}

TEST(SemaphoreTest, DeletingWakesEveryWaiterWithBadId)
{
	sem_id sem = create_sem(0, "deleted while waited on");
	const int kWaiters = 3;
	std::atomic<int> bad{0};
	std::vector<std::thread> waiters;
	for (int i = 0; i < kWaiters; i++) {
		waiters.emplace_back([&, i] {
			status_t status = i == 0
				? acquire_sem(sem)
				: acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, B_INFINITE_TIMEOUT);
			if (status == B_BAD_SEM_ID)
				bad++;
		});
	}
	// Deleting earlier could let a late thread find the id already gone and pass without ever
	// being woken.
	ASSERT_TRUE(WaitForWaiters(sem, kWaiters));
	EXPECT_EQ(delete_sem(sem), B_OK);
	for (auto& waiter : waiters)
		waiter.join();
	EXPECT_EQ(bad.load(), kWaiters);
}

TEST(SemaphoreTest, DeletedAndUnknownIdsAreRefused)
{
	sem_id deleted = create_sem(1, "gone");
	delete_sem(deleted);
	int32 count;
	for (sem_id id : {deleted, (sem_id)0, (sem_id)-5, (sem_id)0x7fffffff}) {
		EXPECT_EQ(acquire_sem(id), B_BAD_SEM_ID) << id;
		EXPECT_EQ(acquire_sem_etc(id, 1, B_RELATIVE_TIMEOUT, 0), B_BAD_SEM_ID) << id;
		EXPECT_EQ(release_sem(id), B_BAD_SEM_ID) << id;
		EXPECT_EQ(get_sem_count(id, &count), B_BAD_SEM_ID) << id;
		EXPECT_EQ(delete_sem(id), B_BAD_SEM_ID) << id;
	}
	// A new semaphore never takes a deleted one's id.
	sem_id fresh = create_sem(1, "fresh");
	EXPECT_NE(fresh, deleted);
	delete_sem(fresh);
}

TEST(SemaphoreTest, CountOfOneAdmitsOneHolderAtATime)
{
	sem_id sem = create_sem(1, "mutual exclusion");
	const int kThreads = 8;
	const int kRounds = 2000;
	std::atomic<int> inside{0};
	std::atomic<int> overlaps{0};
	// Not atomic: only the semaphore orders the increments, so broken exclusion can show up as a
	// total below 8 * 2000 = 16000.
	int counter = 0;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < kRounds; i++) {
				acquire_sem(sem);
				if (inside.fetch_add(1) != 0)
					overlaps++;
				counter++;
				// Must come before the release; otherwise the next holder could still see 1 and
				// report a false overlap.
				inside.fetch_sub(1);
				release_sem(sem);
			}
		});
	}
	for (auto& thread : threads)
		thread.join();
	EXPECT_EQ(overlaps.load(), 0);
	EXPECT_EQ(counter, kThreads * kRounds);
	EXPECT_EQ(CountOf(sem), 1);
	delete_sem(sem);
}
