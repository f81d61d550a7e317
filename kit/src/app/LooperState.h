#ifndef KIT_APP_LOOPER_STATE_H
#define KIT_APP_LOOPER_STATE_H

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <Looper.h>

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

	/* Queues a message the state then owns. */
	void Post(BMessage* message, BHandler* target, bool preferred);
	/* Waits for the next message. */
	QueuedMessage Next();
	/* Deletes whatever is queued. */
	void DropQueued();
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
	/* Handlers of the looper, itself first; touched with the lock held. */
	std::vector<BHandler*> handlers;
	/* Keeps the state alive as long as the looper exists. */
	std::shared_ptr<LooperState> self;

private:
	std::mutex fQueueMutex;
	std::condition_variable fQueued;
	std::deque<QueuedMessage> fQueue;
};

/* Live loopers by token. Tokens are never reused. */
namespace LooperRegistry {

int32 Register(const std::shared_ptr<LooperState>& state);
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
