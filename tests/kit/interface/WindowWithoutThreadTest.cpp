#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <KitHost.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

/* Runs in a process of its own, before any thread of it has ended: a new
   thread then needs a fresh stack, which an address space limit just above
   what the process holds refuses. A window shown then has no thread, and a
   host waiting for its update or its content must be told, not left
   waiting for ever. */

namespace {

// The bytes of address space the process holds now.
rlim_t AddressSpaceInUse()
{
	FILE* file = fopen("/proc/self/statm", "r");
	unsigned long pages = 0;
	if (file != nullptr) {
		if (fscanf(file, "%lu", &pages) != 1)
			pages = 0;
		fclose(file);
	}
	return (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE);
}

void Take(const kit::WindowContent&, void* cookie)
{
	*static_cast<bool*>(cookie) = true;
}

}

TEST(WindowWithoutThreadTest, AHostIsToldThatTheWindowRunsNoUpdate)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address space limit";
#endif
	BWindow* window = new BWindow(BRect(0, 0, 39, 19), "threadless", B_TITLED_WINDOW, 0);
	window->AddChild(new BView(window->Bounds(), "view", B_FOLLOW_NONE, B_WILL_DRAW));

	rlimit before;
	ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
	rlimit tight = before;
	tight.rlim_cur = AddressSpaceInUse() + (1 << 20);
	ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
	window->Show();
	ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
	if (window->Thread() >= 0)
		GTEST_SKIP() << "the window's thread started within the limit";

	const BMessenger messenger(window);
	ASSERT_TRUE(window->Lock());
	window->ChildAt(0)->Invalidate();
	window->Unlock();
	EXPECT_EQ(kit::WaitForWindowUpdate(messenger), B_NO_MORE_THREADS);
	bool taken = false;
	EXPECT_EQ(kit::CaptureWindow(messenger, &Take, &taken), B_NO_MORE_THREADS);
	EXPECT_FALSE(taken);

	// Not running, the window is still its owner's to quit.
	ASSERT_TRUE(window->Lock());
	window->Quit();
}
