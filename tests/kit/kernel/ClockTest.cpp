/*
 * Checks the wall clock, the monotonic clock and thread ids. A time given to kit::SetRealTimeClock
 * stays in force until it is released, so a test that sets it must release it before ending.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <thread>

#include <KitHost.h>
#include <OS.h>

TEST(ClockTest, RealTimeClockIsTheWallClockUntilAHostSetsIt)
{
	bigtime_t wall = (bigtime_t)time(NULL) * 1000000;
	bigtime_t now = real_time_clock_usecs();
	// Within a minute of time(): the same clock, not a monotonic one.
	EXPECT_LT(llabs(now - wall), 60 * 1000000LL);

	kit::SetRealTimeClock(123456789);
	EXPECT_EQ(real_time_clock_usecs(), 123456789);
	EXPECT_EQ(real_time_clock(), 123u);
	// A negative time is an ordinary setting, so it can't double as the mark of an unset clock.
	kit::SetRealTimeClock(-5);
	EXPECT_EQ(real_time_clock_usecs(), -5);
	kit::ReleaseRealTimeClock();
	EXPECT_LT(llabs(real_time_clock_usecs() - wall), 60 * 1000000LL);
}

TEST(ClockTest, SystemTimeIsMonotonicAndIgnoresTheSetClock)
{
	// If system_time followed the set clock, it would stay at 0 and fail the last check.
	kit::SetRealTimeClock(0);
	bigtime_t previous = system_time();
	for (int i = 0; i < 1000; i++) {
		bigtime_t now = system_time();
		EXPECT_GE(now, previous);
		previous = now;
	}
	EXPECT_GT(previous, 0);
	kit::ReleaseRealTimeClock();
}

TEST(ClockTest, ThreadsHaveDistinctStableIds)
{
	thread_id self = find_thread(NULL);
	EXPECT_GT(self, 0);
	EXPECT_EQ(find_thread(NULL), self);
	thread_id other = -1;
	std::thread([&] { other = find_thread(NULL); }).join();
	EXPECT_GT(other, 0);
	EXPECT_NE(other, self);
}
