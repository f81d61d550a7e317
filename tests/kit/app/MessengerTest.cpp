/*
 * Checks that a BMessenger reaches its target while the looper lives and reports failure once it
 * is gone, whether the looper quits before the call, during it or under load from several threads.
 * TestLooper records its destruction in a Record on the test's stack, so each test waits for that
 * before the Record goes out of scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <KitTesting.h>
#include <Messenger.h>

#include "LooperTestSupport.h"
#include "WaitFor.h"

TEST(MessengerTest, AnswersForALiveLooperAndSafelyForAGoneOne)
{
	TestLooper::Record record;
	TestLooper* looper = new TestLooper(&record);
	RecordingHandler handler;
	looper->AddHandler(&handler);
	looper->Run();

	BMessenger messenger(&handler);
	BMessenger toLooper(NULL, looper);
	EXPECT_TRUE(messenger.IsValid());
	EXPECT_TRUE(toLooper.IsValid());
	BLooper* found = NULL;
	EXPECT_EQ(messenger.Target(&found), &handler);
	EXPECT_EQ(found, looper);

	BMessage message('send');
	message.AddInt32("value", 7);
	EXPECT_EQ(messenger.SendMessage(&message), B_OK);
	ASSERT_TRUE(WaitFor([&] { return handler.Count() == 1; }));
	EXPECT_EQ(handler.Deliveries()[0].value, 7);

	// The lock taken through the messenger is the looper's own, held by this thread, and Quit
	// gives it up. Quit from another thread returns only after the looper is destroyed, so the
	// record can be read at once.
	ASSERT_TRUE(messenger.LockTarget());
	EXPECT_TRUE(looper->IsLocked());
	looper->RemoveHandler(&handler);
	looper->Quit();
	ASSERT_TRUE(record.destroyed);

	for (const BMessenger* gone : {&messenger, &toLooper}) {
		EXPECT_FALSE(gone->IsValid());
		EXPECT_FALSE(gone->LockTarget());
		EXPECT_EQ(gone->LockTargetWithTimeout(1000), B_BAD_VALUE);
		EXPECT_EQ(gone->Target(&found), nullptr);
		EXPECT_EQ(found, nullptr);
		EXPECT_EQ(gone->SendMessage('late'), B_BAD_PORT_ID);
	}
	status_t status;
	// The handler was removed from its looper above, so it belongs to none.
	BMessenger orphan(&handler, NULL, &status);
	EXPECT_EQ(status, B_BAD_HANDLER);
	EXPECT_FALSE(orphan.IsValid());
}

TEST(MessengerTest, LockTargetWaitingOnALooperThatGoesReturnsFalse)
{
	int32 threadsBefore = kit::CountKitThreads();
	TestLooper::Record record;
	TestLooper* looper = new TestLooper(&record);
	looper->Run();
	BMessenger messenger(NULL, looper);

	BMessage hold('hold');
	hold.AddBool("then quit", true);
	looper->PostMessage(&hold);
	// Without this wait the waiter could lock the looper before the message is handled, and the
	// answer would be 1.
	ASSERT_TRUE(WaitFor([&] { return record.holding.load(); }));

	// The looper's thread holds the lock now; this waiter either blocks until
	// the looper is gone or comes after, and must learn it is gone either way.
	std::atomic<int> answer{-1};
	std::thread waiter([&] { answer = messenger.LockTarget() ? 1 : 0; });
	looper->Release();
	waiter.join();
	EXPECT_EQ(answer.load(), 0);
	EXPECT_TRUE(WaitFor([&] { return record.destroyed.load(); }));
	EXPECT_TRUE(ThreadsBackTo(threadsBefore));
}

TEST(MessengerTest, LockTargetHammeredWhileTheLooperQuits)
{
	// Several threads lock and unlock through a messenger while the looper
	// quits: none may hang or touch it once it is gone.
	int32 threadsBefore = kit::CountKitThreads();
	for (int round = 0; round < 20; round++) {
		TestLooper::Record record;
		TestLooper* looper = new TestLooper(&record);
		looper->Run();
		BMessenger messenger(NULL, looper);
		std::atomic<bool> stop{false};
		std::vector<std::thread> threads;
		for (int t = 0; t < 4; t++) {
			threads.emplace_back([&] {
				while (!stop) {
					// A successful lock keeps the looper from being destroyed until Unlock, so the
					// plain pointer may be used only between the two.
					if (!messenger.LockTarget())
						break;
					EXPECT_TRUE(looper->IsLocked());
					looper->Unlock();
				}
			});
		}
		// The quit is handled on the looper's own thread, which has to compete with the four
		// threads for the lock.
		looper->PostMessage('quit');
		ASSERT_TRUE(WaitFor([&] { return record.destroyed.load(); }));
		stop = true;
		// The threads use the messenger and the stop flag by reference, so they must end before
		// the round does.
		for (auto& thread : threads)
			thread.join();
		EXPECT_FALSE(messenger.IsValid());
	}
	EXPECT_TRUE(ThreadsBackTo(threadsBefore));
}
