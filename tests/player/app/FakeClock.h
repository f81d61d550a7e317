#ifndef ZEDIZAZI_FAKE_CLOCK_H
#define ZEDIZAZI_FAKE_CLOCK_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <OS.h>

#include "Clock.h"

/* A clock that moves only when the test moves it. The player's thread waits
   in WaitUntil; the test sees that it waits, and for which deadline, and
   lets the time reach it. */
class FakeClock : public Clock {
public:
	bigtime_t Now() override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fNow;
	}

	void WaitUntil(bigtime_t deadline) override
	{
		std::unique_lock<std::mutex> lock(fMutex);
		fWaiting = true;
		fWaits++;
		fDeadline = deadline;
		fCondition.notify_all();
		fCondition.wait(lock, [&] { return fNow >= deadline || fInterrupted; });
		fInterrupted = false;
		fWaiting = false;
	}

	void Interrupt() override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fInterrupted = true;
		fCondition.notify_all();
	}

	// Waits, within a generous bound, until the player's thread waits for a
	// deadline it has not reached; false if it never does, or once Stop has
	// been called.
	bool WaitForWaiter()
	{
		std::unique_lock<std::mutex> lock(fMutex);
		return fCondition.wait_for(lock, std::chrono::seconds(30), [&] {
			return fStopped || (fWaiting && !fInterrupted && fDeadline > fNow);
		}) && !fStopped;
	}

	// Nobody will wait any more (the player's thread has ended).
	void Stop()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fStopped = true;
		fCondition.notify_all();
	}

	// The deadline waited for (B_INFINITE_TIMEOUT while paused).
	bigtime_t Deadline()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fDeadline;
	}

	// How many waits have begun: the same count twice means the player's
	// thread waited all along in between, unless it was then interrupted.
	int64 Waits()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fWaits;
	}

	void AdvanceTo(bigtime_t time)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (time > fNow)
			fNow = time;
		fCondition.notify_all();
	}

	void Advance(bigtime_t by)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fNow += by;
		fCondition.notify_all();
	}

private:
	std::mutex fMutex;
	std::condition_variable fCondition;
	bigtime_t fNow = 1000000;
	bigtime_t fDeadline = 0;
	int64 fWaits = 0;
	bool fWaiting = false;
	bool fInterrupted = false;
	bool fStopped = false;
};

#endif
