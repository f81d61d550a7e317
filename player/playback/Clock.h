#ifndef ZEDIZAZI_CLOCK_H
#define ZEDIZAZI_CLOCK_H

#include <SupportDefs.h>

#include <condition_variable>
#include <mutex>

/* The time the live player paces itself by, and the way it waits: a seam, so
   that tests can drive the player's time themselves.

   Now is monotonic, in microseconds. WaitUntil blocks the calling thread
   until Now() has reached the deadline or until Interrupt is called; an
   Interrupt that comes while nobody waits makes the next WaitUntil return at
   once, so a wake-up is never lost. One thread waits at a time; any thread
   may interrupt. */
class Clock {
public:
	virtual ~Clock() {}

	virtual bigtime_t Now() = 0;
	virtual void WaitUntil(bigtime_t deadline) = 0;
	virtual void Interrupt() = 0;
};

/* The monotonic clock of the system (system_time()). */
class RealClock : public Clock {
public:
	RealClock();

	bigtime_t Now() override;
	void WaitUntil(bigtime_t deadline) override;
	void Interrupt() override;

private:
	std::mutex fMutex;
	std::condition_variable fCondition;
	bool fInterrupted;
};

#endif
