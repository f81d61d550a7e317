/* Windows that lose their X window: destroyed by another client, or with the whole
   connection, which the server closes (as it does when a client is killed, or when it
   ends). Either is the user closing the window; the connection's loss is also the host's
   notice. The loss is built into an executable of its own: after it, the process has no X
   display any more. */
#include "X11Fixture.h"

#include <KitHost.h>

#include "XvfbServer.h"

namespace {

const BRect kFrame(100, 100, 349, 199);

/* Draws again and waits until the frame is presented (or skipped): a window without its X
   window must neither hang nor fail. */
void DrawAgain(BWindow* window)
{
	ASSERT_TRUE(window->Lock());
	window->ChildAt(0)->Invalidate();
	window->UpdateIfNeeded();
	window->Sync();
	window->Unlock();
}

#ifndef ZEDIZAZI_TEST_LOSES_CONNECTION

TEST_F(X11Test, AWindowDestroyedByAnotherClientIsClosedAsByTheUser)
{
	for (bool allowQuit : {true, false}) {
		SCOPED_TRACE(allowQuit ? "it quits" : "it stays");
		auto probe = std::make_shared<Probe>();
		probe->allowQuit = allowQuit;
		ProbeWindow* window = new ProbeWindow(kFrame, "Destroyed", 0, probe);
		Window found = ShowAndFind(window, "Destroyed", *probe);
		ASSERT_NE(found, 0u);
		XProbe::Destroy(found);
		EXPECT_TRUE(WaitFor([&] { return probe->quitRequests == 1; }));
		if (allowQuit) {
			EXPECT_TRUE(WaitFor([&] { return probe->destroyed.load(); }));
			continue;
		}
		// It stays, unseen: it draws and presents as before, and quits later.
		int draws = probe->draws;
		DrawAgain(window);
		EXPECT_GT(probe->draws, draws);
		EXPECT_EQ(kit::DisplayLostReason(), nullptr);
		Quit(window);
	}
}

#else

struct Notices {
	std::atomic<int> count{0};
};

void CountNotice(void* notices)
{
	static_cast<Notices*>(notices)->count++;
}

TEST_F(X11Test, ALostConnectionClosesEveryWindowAndTellsTheHostOnce)
{
	Notices notices;
	kit::SetDisplayLostHandler(CountNotice, &notices);
	auto leaving = std::make_shared<Probe>();
	auto staying = std::make_shared<Probe>();
	staying->allowQuit = false;
	ProbeWindow* first = new ProbeWindow(kFrame, "Leaving", 0, leaving);
	ProbeWindow* second = new ProbeWindow(kFrame.OffsetByCopy(0, 150), "Staying", 0, staying);
	Window found = ShowAndFind(first, "Leaving", *leaving);
	ASSERT_NE(found, 0u);
	ASSERT_NE(ShowAndFind(second, "Staying", *staying), 0u);
	EXPECT_EQ(kit::DisplayLostReason(), nullptr);

	XProbe::KillClient(found);
	ASSERT_TRUE(WaitFor([&] { return notices.count > 0; }));
	// Each window is asked to close (the requests were queued before the host heard).
	EXPECT_TRUE(WaitFor([&] { return leaving->quitRequests == 1 && staying->quitRequests == 1; }));
	EXPECT_TRUE(WaitFor([&] { return leaving->destroyed.load(); }));
	ASSERT_NE(kit::DisplayLostReason(), nullptr);
	EXPECT_EQ(std::string(kit::DisplayLostReason()),
		"lost the connection to the X display '" + XvfbServer::Display() + "'");

	// The process goes on: the window that stayed draws, a new one shows, both quit.
	int draws = staying->draws;
	DrawAgain(second);
	EXPECT_GT(staying->draws, draws);
	auto later = std::make_shared<Probe>();
	ProbeWindow* third = new ProbeWindow(kFrame, "Later", 0, later);
	third->Show();
	EXPECT_TRUE(WaitFor([&] { return later->draws > 0; }));
	Quit(third);
	Quit(second);
	EXPECT_EQ(notices.count, 1);
	kit::SetDisplayLostHandler(NULL, NULL);
}

#endif

}
