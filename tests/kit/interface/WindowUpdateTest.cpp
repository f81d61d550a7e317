#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <KitHost.h>
#include <Looper.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

/* WaitForWindowUpdate: a host that asked a window for an update (with the
   window locked, as an add-on's Render does) returns once the window's own
   thread has drawn it and let the window go, without a message. */

namespace {

/* Draws the number the host set last, and records it and the thread. */
class CountingView : public BView {
public:
	explicit CountingView(BRect frame) : BView(frame, "counting", B_FOLLOW_NONE, B_WILL_DRAW) {}

	void Draw(BRect) override
	{
		drawnOnOwnThread = Window()->Thread() == find_thread(NULL);
		drawn.store(wanted, std::memory_order_release);
		draws.fetch_add(1);
	}

	// Set with the window locked; read by Draw, also locked.
	int32 wanted = 0;
	std::atomic<int32> drawn{-1};
	std::atomic<int32> draws{0};
	std::atomic<bool> drawnOnOwnThread{false};
};

class WindowUpdateTest : public testing::Test {
protected:
	void TearDown() override { kit::SetHandOffSpin(0); }
};

}

TEST_F(WindowUpdateTest, EachUpdateAskedForHasBeenDrawnWhenTheWaitReturns)
{
	// With the spin off (sleeping at once) and on.
	for (bigtime_t spin : {0, 200}) {
		SCOPED_TRACE("spin " + std::to_string(spin));
		kit::SetHandOffSpin(spin);
		BWindow* window = new BWindow(BRect(10, 10, 49, 29), "updates", B_TITLED_WINDOW, 0);
		CountingView* view = new CountingView(window->Bounds());
		window->AddChild(view);
		window->Show();
		const BMessenger messenger(window);
		const int32 kFrames = spin > 0 ? 2000 : 200;
		int32 behind = 0;
		for (int32 n = 1; n <= kFrames; n++) {
			ASSERT_TRUE(window->Lock());
			view->wanted = n;
			view->Invalidate();
			window->Unlock();
			ASSERT_EQ(kit::WaitForWindowUpdate(messenger), B_OK);
			behind += view->drawn.load(std::memory_order_acquire) != n;
		}
		EXPECT_EQ(behind, 0);
		EXPECT_TRUE(view->drawnOnOwnThread);
		// Each frame had its Draw: none was folded into the next.
		EXPECT_GE(view->draws.load(), kFrames);

		// Nothing asked for since: the wait returns at once.
		const int32 draws = view->draws.load();
		EXPECT_EQ(kit::WaitForWindowUpdate(messenger), B_OK);
		EXPECT_EQ(view->draws.load(), draws);
		ASSERT_TRUE(window->Lock());
		window->Quit();
	}
}

TEST_F(WindowUpdateTest, AWindowThatIsHiddenGoneOrNoWindowEndsTheWait)
{
	// Hidden, the window's thread takes the update and draws nothing.
	BWindow* window = new BWindow(BRect(10, 10, 49, 29), "hidden", B_TITLED_WINDOW, 0);
	CountingView* view = new CountingView(window->Bounds());
	window->AddChild(view);
	window->Show();
	const BMessenger messenger(window);
	ASSERT_EQ(kit::WaitForWindowUpdate(messenger), B_OK);
	ASSERT_TRUE(window->Lock());
	window->Hide();
	const int32 draws = view->draws.load();
	view->Invalidate();
	window->Unlock();
	EXPECT_EQ(kit::WaitForWindowUpdate(messenger), B_OK);
	EXPECT_EQ(view->draws.load(), draws);

	// Asked for, then the window quits before its thread takes it.
	ASSERT_TRUE(window->Lock());
	window->Show();
	view->Invalidate();
	window->Quit();
	EXPECT_EQ(kit::WaitForWindowUpdate(messenger), B_BAD_VALUE);

	// A looper that is not a window.
	BLooper* looper = new BLooper("not a window");
	looper->Run();
	EXPECT_EQ(kit::WaitForWindowUpdate(BMessenger(looper)), B_BAD_VALUE);
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	EXPECT_EQ(kit::WaitForWindowUpdate(BMessenger()), B_BAD_VALUE);
}
