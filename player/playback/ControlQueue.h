#ifndef ZEDIZAZI_CONTROL_QUEUE_H
#define ZEDIZAZI_CONTROL_QUEUE_H

#include <deque>
#include <mutex>

class Clock;

/* What the user or the add-on asks of the playback. */
enum PlayerEvent {
	kCloseEvent, // the add-on's window was closed
	kQuitEvent,
	kTogglePauseEvent,
	kSeekBackEvent,
	kSeekForwardEvent,
	kNextEvent,
	kPreviousEvent
};

/* Hands events from the host looper's thread to the playback loop. Post may
   come from any thread and wakes the loop through its clock; Take is for the
   loop's thread. */
class ControlQueue {
public:
	ControlQueue();

	// The clock whose WaitUntil the loop blocks in; NULL for none.
	void SetClock(Clock* clock);

	void Post(PlayerEvent event);
	// The oldest event not yet taken; false when there is none.
	bool Take(PlayerEvent* event);

private:
	std::mutex fMutex;
	std::deque<PlayerEvent> fEvents;
	Clock* fClock;
};

#endif
