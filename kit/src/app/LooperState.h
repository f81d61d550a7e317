#ifndef KIT_APP_LOOPER_STATE_H
#define KIT_APP_LOOPER_STATE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <Looper.h>
#include <OS.h>

#include "kernel/OwnerLock.h"

namespace kit {

/* A message waiting in a looper's queue and whom it is for. */
struct QueuedMessage {
	BMessage* message = nullptr;
	BHandler* target = nullptr;
	bool preferred = false;
};

/* The part of a looper that may outlive it: its lock, its queue and whether
   it still exists. Loopers are named by a token in the registry; whoever
   finds the state there keeps it alive through a shared_ptr and can lock or
   post to it safely even while the looper is being destroyed. The looper's
   own pointer is valid only while the state is registered. */
class LooperState : public std::enable_shared_from_this<LooperState> {
public:
	~LooperState();

	/* Queues a message the state then owns; once the looper has ended
	   (Close), deletes it instead. */
	void Post(BMessage* message, BHandler* target, bool preferred);
	/* Waits for the next message; with a hand-off spin set, looks for one
	   that long before it sleeps. */
	QueuedMessage Next();
	/* Deletes whatever is queued. */
	void DropQueued();
	/* The looper is gone: deletes whatever is queued, and whatever is
	   posted from now on, since nothing will ever handle it. */
	void Close();
	int32 CountQueued();

	OwnerLock lock;
	int32 token = 0;
	std::atomic<BLooper*> looper{nullptr};
	std::atomic<thread_id> thread{-1};
	/* Quit has been asked for: the looper answers as gone from now on. */
	std::atomic<bool> quitting{false};
	/* The looper is a BWindow. */
	std::atomic<bool> isWindow{false};
	/* Quit was called on the looper's own thread: destroy after dispatch. */
	bool terminating = false;
	/* A window's update was asked for by a thread that holds its lock; the
	   update message is posted as that thread lets the lock go, so that the
	   window's thread wakes once, to a lock it can take. Touched with the
	   lock held. */
	bool postUpdateOnUnlock = false;
	/* A window's updates, for a host that waits for them without a message
	   (WaitForWindowUpdate): how many were asked for (each with the window
	   locked); how many had been asked for when an update last began (also
	   locked); and that count again once the window's thread has let the
	   lock go after it (PublishUpdates). A waiter sleeps on updatesMade. */
	std::atomic<uint64> updatesAsked{0};
	std::atomic<uint64> updatesBegun{0};
	std::atomic<uint64> updatesDone{0};
	std::atomic<int32> updateWaiters{0};
	std::mutex updateMutex;
	std::condition_variable updatesMade;
	/* On the looper's thread, with the lock free: tells the waiters of the
	   updates begun so far. */
	void PublishUpdates();
	/* Handlers of the looper, itself first; touched with the lock held. */
	std::vector<BHandler*> handlers;
	/* Keeps the state alive as long as the looper exists. */
	std::shared_ptr<LooperState> self;

private:
	std::mutex fQueueMutex;
	std::condition_variable fQueued;
	std::deque<QueuedMessage> fQueue;
	bool fClosed = false;
	/* The queue's length, for a spinning Next to watch without the mutex. */
	std::atomic<int32> fQueuedCount{0};
};

/* Every message posted to a looper is in flight from Post until its looper
   has dispatched it (and let the lock go) or dropped it: kept for
   WaitForLoopersIdle. MessagesDone tells that `count` of them are through. */
void MessagesDone(int32 count);

/* The hand-off spin (SetHandOffSpin), in microseconds; 0 when off. */
bigtime_t HandOffSpin();

/* Spins until `ready()` is true or `usecs` have passed; true when it is. */
template <typename Ready>
bool SpinUntil(bigtime_t usecs, Ready ready)
{
	if (usecs <= 0)
		return ready();
	bigtime_t end = system_time() + usecs;
	for (int32 round = 0;; round++) {
		if (ready())
			return true;
		// The clock is read now and then only: it costs more than a look.
		if ((round & 63) == 63 && system_time() >= end)
			return false;
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#endif
	}
}

/* Live loopers by token. Tokens are never reused. */
namespace LooperRegistry {

int32 Register(const std::shared_ptr<LooperState>& state);
/* The token the next looper made gets: every looper made from now on has
   this one or a greater one. */
int32 NextToken();
void Unregister(int32 token);
std::shared_ptr<LooperState> Find(int32 token);
std::shared_ptr<LooperState> FindByThread(thread_id thread);
/* Every registered state, in the order the loopers were made. */
std::vector<std::shared_ptr<LooperState>> All();
/* Compares pointers only, so it is safe for a looper that is gone. */
std::shared_ptr<LooperState> FindByLooper(const BLooper* looper);

}

}

#endif
