#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <KitHost.h>
#include <KitTesting.h>
#include <Message.h>

#include "app/LooperState.h"

namespace kit {

LooperState::~LooperState()
{
	DropQueued();
}

namespace {

std::atomic<bigtime_t> sHandOffSpin{0};

/* Messages posted and not yet through their looper, and whoever waits for
   none to be (WaitForLoopersIdle). Only a waiter makes the last one through
   take the mutex: with nobody waiting a message costs two atomic steps. */
struct InFlight {
	std::atomic<int64> count{0};
	std::atomic<int32> waiters{0};
	std::mutex mutex;
	std::condition_variable idle;
};

InFlight& TheInFlight()
{
	// Never destroyed: loopers may still end while the program exits.
	static InFlight* inFlight = new InFlight;
	return *inFlight;
}

}

void LooperState::PublishUpdates()
{
	const uint64 begun = updatesBegun.load(std::memory_order_acquire);
	if (begun == updatesDone.load(std::memory_order_relaxed))
		return;
	updatesDone.store(begun, std::memory_order_seq_cst);
	if (updateWaiters.load(std::memory_order_seq_cst) > 0) {
		std::lock_guard<std::mutex> guard(updateMutex);
		updatesMade.notify_all();
	}
}

bigtime_t HandOffSpin()
{
	return sHandOffSpin.load(std::memory_order_relaxed);
}

void SetHandOffSpin(bigtime_t usecs)
{
	sHandOffSpin = usecs > 0 ? usecs : 0;
}

void MessagesDone(int32 count)
{
	if (count <= 0)
		return;
	InFlight& inFlight = TheInFlight();
	// Sequentially consistent with the waiter's count of itself and look at
	// the count: either it sees zero, or this sees it waiting.
	if (inFlight.count.fetch_sub(count) == count && inFlight.waiters.load() > 0) {
		// Taking the mutex orders the news after the waiter's last look.
		{
			std::lock_guard<std::mutex> guard(inFlight.mutex);
		}
		inFlight.idle.notify_all();
	}
}

bool WaitForLoopersIdle(bigtime_t timeout)
{
	InFlight& inFlight = TheInFlight();
	std::unique_lock<std::mutex> lock(inFlight.mutex);
	inFlight.waiters++;
	bool idle = inFlight.idle.wait_for(lock, std::chrono::microseconds(timeout < 0 ? 0 : timeout),
		[&] { return inFlight.count.load() == 0; });
	inFlight.waiters--;
	return idle;
}

void LooperState::Post(BMessage* message, BHandler* target, bool preferred)
{
	// The looper's thread may take the message, and end the looper and this
	// state with it, as soon as the mutex goes: the notice below needs the
	// state still.
	std::shared_ptr<LooperState> keep = shared_from_this();
	{
		std::lock_guard<std::mutex> guard(fQueueMutex);
		if (fClosed) {
			delete message;
			return;
		}
		TheInFlight().count++;
		fQueue.push_back(QueuedMessage{message, target, preferred});
		fQueuedCount.store((int32)fQueue.size(), std::memory_order_release);
	}
	// Woken after the mutex is free, the looper's thread takes it at once
	// instead of sleeping again on it.
	fQueued.notify_one();
}

QueuedMessage LooperState::Next()
{
	SpinUntil(HandOffSpin(), [this] { return fQueuedCount.load(std::memory_order_acquire) > 0; });
	std::unique_lock<std::mutex> guard(fQueueMutex);
	fQueued.wait(guard, [this] { return !fQueue.empty(); });
	QueuedMessage next = fQueue.front();
	fQueue.pop_front();
	fQueuedCount.store((int32)fQueue.size(), std::memory_order_release);
	return next;
}

void LooperState::DropQueued()
{
	// One message at a time, so that nothing is allocated: a looper ends
	// here also when memory has run out. Each is deleted outside the
	// queue's lock.
	int32 dropped = 0;
	while (true) {
		BMessage* message;
		{
			std::lock_guard<std::mutex> guard(fQueueMutex);
			if (fQueue.empty())
				break;
			message = fQueue.front().message;
			fQueue.pop_front();
			fQueuedCount.store((int32)fQueue.size(), std::memory_order_release);
		}
		delete message;
		dropped++;
	}
	MessagesDone(dropped);
}

void LooperState::Close()
{
	{
		std::lock_guard<std::mutex> guard(fQueueMutex);
		fClosed = true;
	}
	DropQueued();
}

int32 LooperState::CountQueued()
{
	std::lock_guard<std::mutex> guard(fQueueMutex);
	return (int32)fQueue.size();
}

namespace {

struct Registry {
	std::mutex mutex;
	std::map<int32, std::shared_ptr<LooperState>> loopers;
	int32 nextToken = 1;
};

Registry& TheRegistry()
{
	static Registry* registry = new Registry;
	return *registry;
}

}

namespace LooperRegistry {

int32 Register(const std::shared_ptr<LooperState>& state)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.mutex);
	int32 token = registry.nextToken++;
	state->token = token;
	registry.loopers[token] = state;
	return token;
}

int32 NextToken()
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.mutex);
	return registry.nextToken;
}

void Unregister(int32 token)
{
	std::shared_ptr<LooperState> removed;
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.mutex);
	auto it = registry.loopers.find(token);
	if (it != registry.loopers.end()) {
		removed = it->second;
		registry.loopers.erase(it);
	}
}

std::shared_ptr<LooperState> Find(int32 token)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.mutex);
	auto it = registry.loopers.find(token);
	return it != registry.loopers.end() ? it->second : nullptr;
}

std::shared_ptr<LooperState> FindByThread(thread_id thread)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.mutex);
	for (auto& entry : registry.loopers) {
		if (entry.second->thread == thread)
			return entry.second;
	}
	return nullptr;
}

std::vector<std::shared_ptr<LooperState>> All()
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.mutex);
	std::vector<std::shared_ptr<LooperState>> all;
	for (auto& entry : registry.loopers)
		all.push_back(entry.second);
	return all;
}

std::shared_ptr<LooperState> FindByLooper(const BLooper* looper)
{
	Registry& registry = TheRegistry();
	std::lock_guard<std::mutex> guard(registry.mutex);
	for (auto& entry : registry.loopers) {
		if (entry.second->looper == looper)
			return entry.second;
	}
	return nullptr;
}

}

}
