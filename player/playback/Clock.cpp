#include "Clock.h"

#include <chrono>

#include <OS.h>

RealClock::RealClock() : fInterrupted(false)
{
}

bigtime_t RealClock::Now()
{
	return system_time();
}

void RealClock::WaitUntil(bigtime_t deadline)
{
	// system_time() and steady_clock both count CLOCK_MONOTONIC, so the
	// deadline carries over as an offset from now.
	// A wait longer than an hour is cut short; callers wait in a loop anyway,
	// and the time point must not overflow.
	const bigtime_t kLongestWait = 3600000000LL;
	bigtime_t remaining = deadline - Now();
	if (remaining > kLongestWait)
		remaining = kLongestWait;
	std::unique_lock<std::mutex> lock(fMutex);
	auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(remaining);
	fCondition.wait_until(lock, until, [this] { return fInterrupted; });
	fInterrupted = false;
}

void RealClock::Interrupt()
{
	std::lock_guard<std::mutex> guard(fMutex);
	fInterrupted = true;
	fCondition.notify_all();
}
