/*
 * Reads time in microseconds: system_time follows the monotonic clock and ignores any set time,
 * while the real-time calls return one fixed value between SetRealTimeClock and
 * ReleaseRealTimeClock.
 */
#include <time.h>

#include <atomic>

#include <KitHost.h>
#include <OS.h>

namespace {

/* The time a host has set, read by real_time_clock_usecs while sIsSet. */
std::atomic<bool> sIsSet{false};
std::atomic<bigtime_t> sSetTime{0};

bigtime_t ReadClock(clockid_t clock)
{
	struct timespec now;
	clock_gettime(clock, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

}

bigtime_t system_time(void)
{
	return ReadClock(CLOCK_MONOTONIC);
}

bigtime_t real_time_clock_usecs(void)
{
	if (sIsSet.load(std::memory_order_acquire))
		return sSetTime.load(std::memory_order_acquire);
	return ReadClock(CLOCK_REALTIME);
}

uint32 real_time_clock(void)
{
	return (uint32)(real_time_clock_usecs() / 1000000);
}

namespace kit {

void SetRealTimeClock(bigtime_t usecs)
{
	// The value goes in before the flag, so a reader that sees the flag set also sees this time.
	sSetTime.store(usecs, std::memory_order_release);
	sIsSet.store(true, std::memory_order_release);
}

void ReleaseRealTimeClock()
{
	sIsSet.store(false, std::memory_order_release);
}

}
