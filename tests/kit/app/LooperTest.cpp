#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <KitHost.h>
#include <KitTesting.h>

#include "LooperTestSupport.h"
#include "WaitFor.h"

namespace {

// Quits a looper from the test's thread, which waits until it is gone.
void QuitFromHere(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

}

TEST(LooperTest, LockBelongsToOneThreadAndNests)
{
	TestLooper::Record record;
	TestLooper* looper = new TestLooper(&record);
	thread_id self = find_thread(NULL);

	// A new looper is locked by the thread that made it.
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->LockingThread(), self);
	EXPECT_EQ(looper->CountLocks(), 1);
	bool lockedElsewhere = true;
	std::thread([&] { lockedElsewhere = looper->IsLocked(); }).join();
	EXPECT_FALSE(lockedElsewhere);

	EXPECT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	looper->Unlock();
	EXPECT_EQ(looper->CountLocks(), 1);

	// Run starts the thread and gives the creator's lock back.
	thread_id thread = looper->Run();
	EXPECT_GT(thread, 0);
	EXPECT_EQ(looper->Thread(), thread);
	EXPECT_FALSE(looper->IsLocked());
	EXPECT_EQ(looper->CountLocks(), 0);
	EXPECT_EQ(BLooper::LooperForThread(thread), looper);

	ASSERT_TRUE(looper->Lock());
	status_t elsewhere = B_OK;
	std::thread([&] { elsewhere = looper->LockWithTimeout(1000); }).join();
	EXPECT_EQ(elsewhere, B_TIMED_OUT);
	looper->Unlock();
	std::thread([&] {
		elsewhere = looper->LockWithTimeout(B_INFINITE_TIMEOUT);
		if (elsewhere == B_OK)
			looper->Unlock();
	}).join();
	EXPECT_EQ(elsewhere, B_OK);

	QuitFromHere(looper);
	EXPECT_TRUE(record.destroyed);
}

TEST(LooperTest, PostQueuesACopyAndDispatchShowsItAsCurrent)
{
	TestLooper::Record record;
	TestLooper* looper = new TestLooper(&record);
	RecordingHandler handler;
	looper->AddHandler(&handler);
	thread_id thread = looper->Run();

	BMessage message('copy');
	message.AddInt32("value", 1);
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->PostMessage(&message, &handler), B_OK);
	// The caller keeps its message; what it does to it now changes nothing.
	message.ReplaceInt32("value", 2);
	looper->Unlock();
	ASSERT_TRUE(WaitFor([&] { return handler.Count() == 1; }));

	Delivery delivery = handler.Deliveries()[0];
	EXPECT_EQ(delivery.what, (uint32)'copy');
	EXPECT_EQ(delivery.value, 1);
	EXPECT_NE(delivery.message, &message);
	EXPECT_EQ(delivery.current, delivery.message);
	EXPECT_TRUE(delivery.lockedByDispatcher);
	EXPECT_EQ(delivery.thread, thread);

	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CurrentMessage(), nullptr);
	looper->RemoveHandler(&handler);
	looper->Quit();
}

TEST(LooperTest, TargetsArePickedByHandlerPreferenceOrLooper)
{
	TestLooper::Record record;
	TestLooper* looper = new TestLooper(&record);
	RecordingHandler preferred, other;
	looper->AddHandler(&preferred);
	looper->AddHandler(&other);
	EXPECT_EQ(looper->CountHandlers(), 3);
	looper->SetPreferredHandler(&preferred);
	looper->Run();

	TestLooper::Record otherRecord;
	TestLooper* otherLooper = new TestLooper(&otherRecord);
	RecordingHandler foreign;
	otherLooper->AddHandler(&foreign);

	BMessage message('trgt');
	EXPECT_EQ(looper->PostMessage(&message, &foreign), B_MISMATCHED_VALUES);
	EXPECT_EQ(looper->PostMessage(&message, &other), B_OK);
	EXPECT_EQ(looper->PostMessage(&message, NULL), B_OK);
	EXPECT_EQ(looper->PostMessage('trgt', &other), B_OK);
	EXPECT_EQ(looper->PostMessage((BMessage*)NULL), B_BAD_VALUE);
	ASSERT_TRUE(WaitFor([&] { return other.Count() == 2 && preferred.Count() == 1; }));

	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->RemoveHandler(&preferred));
	EXPECT_FALSE(looper->RemoveHandler(&preferred));
	EXPECT_EQ(looper->PreferredHandler(), nullptr);
	EXPECT_TRUE(looper->RemoveHandler(&other));
	EXPECT_EQ(looper->CountHandlers(), 1);
	looper->Quit();

	otherLooper->RemoveHandler(&foreign);
	otherLooper->Quit();
	EXPECT_TRUE(otherRecord.destroyed);
}

TEST(LooperTest, QuitRequestedDecidesWhetherTheLooperGoes)
{
	int32 threadsBefore = kit::CountKitThreads();
	for (bool allow : {false, true}) {
		TestLooper::Record record;
		TestLooper* looper = new TestLooper(&record, allow);
		thread_id thread = looper->Run();
		looper->PostMessage(B_QUIT_REQUESTED);
		ASSERT_TRUE(WaitFor([&] { return record.quitRequests == 1; }));
		if (allow) {
			ASSERT_TRUE(WaitFor([&] { return record.destroyed.load(); }));
			EXPECT_EQ(record.destroyedOn.load(), thread);
		} else {
			// Still there and still answering.
			ASSERT_TRUE(looper->Lock());
			EXPECT_FALSE(record.destroyed);
			looper->Quit();
		}
	}
	EXPECT_TRUE(ThreadsBackTo(threadsBefore));
}

TEST(LooperTest, QuitFromEachThread)
{
	int32 threadsBefore = kit::CountKitThreads();

	// From the looper's own thread: it goes there.
	TestLooper::Record own;
	TestLooper* first = new TestLooper(&own);
	thread_id firstThread = first->Run();
	first->PostMessage('quit');
	ASSERT_TRUE(WaitFor([&] { return own.destroyed.load(); }));
	EXPECT_EQ(own.destroyedOn.load(), firstThread);

	// From another thread: the messages queued before are handled, and Quit
	// returns only once the looper is gone and its thread joined.
	TestLooper::Record other;
	TestLooper* second = new TestLooper(&other);
	RecordingHandler handler;
	second->AddHandler(&handler);
	thread_id secondThread = second->Run();
	ASSERT_TRUE(second->Lock());
	for (int i = 0; i < 3; i++)
		second->PostMessage('work', &handler);
	second->Quit();
	EXPECT_TRUE(other.destroyed);
	EXPECT_EQ(other.destroyedOn.load(), secondThread);
	EXPECT_EQ(handler.Count(), 3u);
	EXPECT_EQ(handler.Looper(), nullptr);

	// Never run: it goes at once, on the caller's thread.
	TestLooper::Record never;
	TestLooper* third = new TestLooper(&never);
	third->Quit();
	EXPECT_TRUE(never.destroyed);
	EXPECT_EQ(never.destroyedOn.load(), find_thread(NULL));

	EXPECT_TRUE(ThreadsBackTo(threadsBefore));
}

TEST(LooperTest, QuitWithoutTheLockIsRefused)
{
	TestLooper::Record record;
	TestLooper* looper = new TestLooper(&record);
	looper->Run();
	looper->Quit();
	EXPECT_FALSE(record.destroyed);
	QuitFromHere(looper);
	EXPECT_TRUE(record.destroyed);
}

TEST(LooperTest, WaitForKitThreadsReturnsOnlyOnceASelfQuittingLooperHasEnded)
{
	kit::JoinEndedThreads();
	int32 threadsBefore = kit::CountKitThreads();
	TestLooper::Record record;
	TestLooper* looper = new TestLooper(&record);
	looper->Run();
	BMessage hold('hold');
	hold.AddBool("then quit", true);
	looper->PostMessage(&hold);
	ASSERT_TRUE(WaitFor([&] { return record.holding.load(); }));

	// Its thread is blocked: it cannot end, so the wait runs out.
	EXPECT_EQ(kit::WaitForKitThreads(threadsBefore, 1000), B_TIMED_OUT);
	EXPECT_EQ(kit::CountKitThreads(), threadsBefore + 1);

	looper->Release();
	EXPECT_EQ(kit::WaitForKitThreads(threadsBefore, 30000000), B_OK);
	EXPECT_TRUE(record.destroyed);
	EXPECT_EQ(kit::CountKitThreads(), threadsBefore);
}

// A thread started before the mark that ends meanwhile must not stand in for
// one started after it, as it would for a count.
TEST(LooperTest, WaitForKitThreadsSinceWaitsForTheThreadsStartedAfterTheMark)
{
	TestLooper::Record earlierRecord;
	TestLooper* earlier = new TestLooper(&earlierRecord);
	earlier->Run();
	BMessage hold('hold');
	hold.AddBool("then quit", true);
	earlier->PostMessage(&hold);
	ASSERT_TRUE(WaitFor([&] { return earlierRecord.holding.load(); }));

	const thread_id mark = kit::KitThreadMark();
	TestLooper::Record laterRecord;
	TestLooper* later = new TestLooper(&laterRecord);
	later->Run();
	later->PostMessage(&hold);
	ASSERT_TRUE(WaitFor([&] { return laterRecord.holding.load(); }));

	// The earlier one ends; the later one is still blocked.
	earlier->Release();
	ASSERT_TRUE(WaitFor([&] { return earlierRecord.destroyed.load(); }));
	EXPECT_EQ(kit::WaitForKitThreadsSince(mark, 1000), B_TIMED_OUT);
	EXPECT_FALSE(laterRecord.destroyed);

	later->Release();
	EXPECT_EQ(kit::WaitForKitThreadsSince(mark, 30000000), B_OK);
	EXPECT_TRUE(laterRecord.destroyed);
}

namespace {

/* Hands a 'hop' to its peer until the hops run out; counts those it saw. */
class RelayLooper : public BLooper {
public:
	explicit RelayLooper(std::atomic<int>* hops) : BLooper("relay"), fHops(hops) {}

	void SetPeer(BLooper* peer) { fPeer = peer; }

	void MessageReceived(BMessage* message) override
	{
		if (message->what != 'hop') {
			BLooper::MessageReceived(message);
			return;
		}
		(*fHops)++;
		int32 left = 0;
		message->FindInt32("left", &left);
		if (left > 0) {
			BMessage next('hop');
			next.AddInt32("left", left - 1);
			fPeer->PostMessage(&next);
		}
	}

private:
	std::atomic<int>* fHops;
	BLooper* fPeer = nullptr;
};

}

TEST(LooperTest, LoopersAreIdleOnlyOnceWhatTheyWereSentAndWhatThatSentIsHandled)
{
	EXPECT_TRUE(kit::WaitForLoopersIdle(30000000));

	// A message that two loopers hand to each other 200 times: idle means
	// every hop is done, not only the first message.
	std::atomic<int> hops{0};
	RelayLooper* ping = new RelayLooper(&hops);
	RelayLooper* pong = new RelayLooper(&hops);
	ping->SetPeer(pong);
	pong->SetPeer(ping);
	ping->Run();
	pong->Run();
	BMessage hop('hop');
	hop.AddInt32("left", 199);
	ping->PostMessage(&hop);
	EXPECT_TRUE(kit::WaitForLoopersIdle(30000000));
	EXPECT_EQ(hops.load(), 200);
	QuitFromHere(ping);
	QuitFromHere(pong);

	// A looper busy in a handler is not idle, nor is one with messages
	// queued behind it; quitting from the handler drops those, and the
	// loopers are idle again.
	TestLooper::Record record;
	TestLooper* held = new TestLooper(&record);
	held->Run();
	BMessage hold('hold');
	hold.AddBool("then quit", true);
	held->PostMessage(&hold);
	ASSERT_TRUE(WaitFor([&] { return record.holding.load(); }));
	for (int i = 0; i < 3; i++)
		held->PostMessage('work');
	EXPECT_FALSE(kit::WaitForLoopersIdle(1000));
	held->Release();
	EXPECT_TRUE(kit::WaitForLoopersIdle(30000000));
	EXPECT_TRUE(WaitFor([&] { return record.destroyed.load(); }));

	// What was posted to a looper that never runs waits for it, until the
	// looper goes.
	TestLooper::Record never;
	TestLooper* idle = new TestLooper(&never);
	idle->PostMessage('work');
	EXPECT_FALSE(kit::WaitForLoopersIdle(1000));
	idle->Quit();
	EXPECT_TRUE(kit::WaitForLoopersIdle(30000000));
}
