#ifndef TESTS_KIT_APP_LOOPER_TEST_SUPPORT_H
#define TESTS_KIT_APP_LOOPER_TEST_SUPPORT_H

#include <atomic>
#include <mutex>
#include <vector>

#include <Handler.h>
#include <KitHost.h>
#include <KitTesting.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>

/* What a handler saw of one message, recorded on the looper's thread. */
struct Delivery {
	uint32 what = 0;
	const BMessage* message = nullptr;
	const BMessage* current = nullptr;
	bool lockedByDispatcher = false;
	thread_id thread = -1;
	int32 value = 0;
};

class RecordingHandler : public BHandler {
public:
	RecordingHandler() : BHandler("recorder") {}

	void MessageReceived(BMessage* message) override
	{
		Delivery delivery;
		delivery.what = message->what;
		delivery.message = message;
		delivery.current = Looper()->CurrentMessage();
		delivery.lockedByDispatcher = Looper()->IsLocked();
		delivery.thread = find_thread(NULL);
		message->FindInt32("value", &delivery.value);
		std::lock_guard<std::mutex> guard(fMutex);
		fDeliveries.push_back(delivery);
	}

	std::vector<Delivery> Deliveries()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fDeliveries;
	}

	size_t Count()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fDeliveries.size();
	}

private:
	std::mutex fMutex;
	std::vector<Delivery> fDeliveries;
};

/* Records its own destruction; 'quit' makes it quit from its own thread,
   'hold' blocks its thread (with the lock held) until fRelease is released. */
class TestLooper : public BLooper {
public:
	struct Record {
		std::atomic<bool> destroyed{false};
		std::atomic<thread_id> destroyedOn{-1};
		std::atomic<int> quitRequests{0};
		std::atomic<bool> holding{false};
	};

	TestLooper(Record* record, bool allowQuit = true)
		: BLooper("test looper"), fRecord(record), fAllowQuit(allowQuit)
	{
		fRelease = create_sem(0, "release");
	}

	~TestLooper() override
	{
		delete_sem(fRelease);
		fRecord->destroyedOn = find_thread(NULL);
		fRecord->destroyed = true;
	}

	bool QuitRequested() override
	{
		fRecord->quitRequests++;
		return fAllowQuit;
	}

	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case 'quit':
				Quit();
				break;
			case 'hold':
				fRecord->holding = true;
				acquire_sem(fRelease);
				if (message->HasBool("then quit"))
					Quit();
				break;
			default:
				BLooper::MessageReceived(message);
		}
	}

	void Release() { release_sem(fRelease); }

private:
	Record* fRecord;
	bool fAllowQuit;
	sem_id fRelease;
};

/* Waits until every kit thread started since the count was taken has ended
   and been joined: a looper that quits on its own thread is destroyed just
   before its thread ends. */
inline bool ThreadsBackTo(int32 count)
{
	return kit::WaitForKitThreads(count, 30000000) == B_OK && kit::CountKitThreads() == count;
}

#endif
