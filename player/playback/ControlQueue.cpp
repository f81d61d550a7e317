/*
 * A locked first-in, first-out queue whose Post also interrupts the registered clock.
 */
#include "ControlQueue.h"

#include "Clock.h"

ControlQueue::ControlQueue() : fClock(NULL)
{
}

void ControlQueue::SetClock(Clock* clock)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fClock = clock;
}

void ControlQueue::Post(PlayerEvent event)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fEvents.push_back(event);
	// Interrupted under the lock, so SetClock cannot swap the clock between check and call.
	if (fClock != NULL)
		fClock->Interrupt();
}

bool ControlQueue::Take(PlayerEvent* event)
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fEvents.empty())
		return false;
	*event = fEvents.front();
	fEvents.pop_front();
	return true;
}
