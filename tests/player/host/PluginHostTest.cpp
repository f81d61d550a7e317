/*
 * Loads add-ons through PluginHost and checks the errors reported, the events queued and that
 * nothing outlives an unload or a failed load. The fixture counts the kit's threads and semaphores
 * before each test, and ExpectNothingLeft compares with those counts afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include <KitTesting.h>
#include <Window.h>

#include <VisualizationPlugin.h>

#include "ControlQueue.h"
#include "Files.h"
#include "PluginHost.h"
#include "TempFolder.h"
#include "WaitFor.h"

namespace {

class PluginHostTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(kit::SetDisplay("headless"), B_OK);
		ASSERT_EQ(kit::CountWindows(), 0);
		// Ended threads are joined before the count, so that leftovers of an earlier test do not
		// raise the baseline and hide a leak in this one.
		kit::JoinEndedThreads();
		fThreads = kit::CountKitThreads();
		fSemaphores = kit::CountSemaphores();
	}

	// Nothing the add-on or the host made is left.
	void ExpectNothingLeft()
	{
		EXPECT_EQ(kit::CountWindows(), 0);
		kit::JoinEndedThreads();
		EXPECT_EQ(kit::CountKitThreads(), fThreads);
		EXPECT_EQ(kit::CountSemaphores(), fSemaphores);
	}

	std::vector<PlayerEvent> Events()
	{
		std::vector<PlayerEvent> events;
		PlayerEvent event;
		while (fQueue.Take(&event))
			events.push_back(event);
		return events;
	}

	// A member of the fixture, so that it outlives the hosts in the test bodies, which are given
	// its address.
	ControlQueue fQueue;
	int32 fThreads = 0;
	int32 fSemaphores = 0;
};

}

TEST_F(PluginHostTest, RunsTheAddOnWithTheHostsHandlerAndUnloadsIt)
{
	{
		// The inner scope ends the host's life before the last checks, so that they cover its
		// destructor too.
		PluginHost host(&fQueue);
		ASSERT_EQ(host.Load(ZEV_AVEDEDER_PATH), B_OK) << host.ErrorMessage();
		VisualizationPlugin* plugin = host.Plugin();
		ASSERT_NE(plugin, nullptr);
		EXPECT_STREQ(plugin->fName, "Diduvuda Vezizuda");
		ASSERT_NE(plugin->fHostHandler, nullptr);
		// A handler has a looper only after it was added to one, so the host's looper must exist
		// by the time Load returns.
		EXPECT_NE(plugin->fHostHandler->Looper(), nullptr);
		EXPECT_EQ(kit::CountWindows(), 1);
		host.Unload();
		EXPECT_FALSE(host.IsLoaded());
		ExpectNothingLeft();
		// Unloading again does nothing, and so does the destructor.
		host.Unload();
	}
	ExpectNothingLeft();
	EXPECT_TRUE(Events().empty());
}

TEST_F(PluginHostTest, ClosingTheWindowGivesOneCloseEvent)
{
	PluginHost host(&fQueue);
	ASSERT_EQ(host.Load(ZEV_AVEDEDER_PATH), B_OK) << host.ErrorMessage();
	ASSERT_EQ(kit::CountWindows(), 1);
	ASSERT_EQ(kit::DeliverCloseRequest(kit::WindowAt(0)), B_OK);
	ASSERT_TRUE(WaitFor([] { return kit::CountWindows() == 0; }));
	// The window destroys itself on its own thread; Unload waits for that
	// thread and for everything the host looper had queued.
	host.Unload();
	// The whole list is compared, so a second close event, from the unloading for example, would
	// fail the test.
	EXPECT_EQ(Events(), std::vector<PlayerEvent>{kCloseEvent});
	ExpectNothingLeft();
}

TEST_F(PluginHostTest, WhatIsNoAddOnIsReportedAndNothingStaysLoaded)
{
	TempFolder folder;
	WriteFile(folder / "text.so", {'h', 'i', '\n'});
	const struct {
		std::string path;
		std::string message;
	} kCases[] = {
		{folder / "missing.so", "No such file"},
		{folder.Path(), "is a folder"},
		{folder / "text.so", "cannot be loaded"},
		{NO_ENTRY_ADDON_PATH, "has no NewPlugin"},
		{M32_ADDON_PATH, "ELFCLASS32"},
	};
	for (const auto& c : kCases) {
		if (c.path.empty())
			continue;
		// A new host for each case, so that a message cannot be left over from the case before.
		PluginHost host(&fQueue);
		EXPECT_NE(host.Load(c.path.c_str()), B_OK) << c.path;
		EXPECT_FALSE(host.IsLoaded());
		EXPECT_NE(host.ErrorMessage().find(c.path), std::string::npos) << host.ErrorMessage();
		EXPECT_NE(host.ErrorMessage().find(c.message), std::string::npos) << host.ErrorMessage();
		ExpectNothingLeft();
	}

	// A failed Init: the plug-in is deleted and the host looper is gone.
	setenv("ZEDIZAZI_TEST_ADDON_SCRIPT", "init:fail", 1);
	// The script stays in the environment only for this Load, so that no later load in this
	// process sees it.
	PluginHost host(&fQueue);
	EXPECT_NE(host.Load(TEST_ADDON_PATH), B_OK);
	unsetenv("ZEDIZAZI_TEST_ADDON_SCRIPT");
	EXPECT_NE(host.ErrorMessage().find("Init failed"), std::string::npos) << host.ErrorMessage();
	ExpectNothingLeft();

	// The same host then loads a good add-on.
	ASSERT_EQ(host.Load(ZEV_AVEDEDER_PATH), B_OK) << host.ErrorMessage();
	host.Unload();
	ExpectNothingLeft();
}
