#include "CheckHost.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <KitTesting.h>
#include <Looper.h>
#include <Messenger.h>
#include <Screen.h>
#include <Window.h>

#include <VisualizationPlugin.h>

#include "CheckFailure.h"

namespace {

// Received drops every message with this code, so one that the add-on sent with it would not show
// up there.
const uint32 kDrainMarker = 'vdrn';

}

void RecordingHandler::MessageReceived(BMessage* message)
{
	// Runs on the looper's thread. The message is copied because the looper deletes it after
	// dispatch.
	std::lock_guard<std::mutex> guard(fMutex);
	fMessages.push_back(*message);
}

std::vector<BMessage> RecordingHandler::Messages()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fMessages;
}

size_t RecordingHandler::Count(uint32 what)
{
	std::lock_guard<std::mutex> guard(fMutex);
	return (size_t)std::count_if(fMessages.begin(), fMessages.end(),
		[what](const BMessage& message) { return message.what == what; });
}

bool WaitUntil(const std::function<bool()>& condition, bigtime_t bound)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(bound);
	// The condition is tested before the deadline, so it runs at least once, on the calling
	// thread, even with a bound of 0.
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::yield();
	}
	return true;
}

CheckHost::CheckHost(const std::string& path)
	: fLooper(NULL), fLibrary(NULL), fNewPlugin(NULL), fBaseThreads(0), fHostThreads(0),
	  fBaseWindows(0), fBaseSemaphores(0)
{
	// The display, and any thread of its own, are the host's: chosen before
	// the counts.
	BScreen().Frame();
	kit::JoinEndedThreads();
	// Counted before the host looper starts, whose thread has ended too by
	// the time Unload waits.
	fBaseThreads = kit::CountKitThreads();
	fLooper = new BLooper("validate host");
	fLooper->AddHandler(&fHandler);
	fLooper->Run();
	fHostThreads = kit::CountKitThreads();
	fBaseWindows = kit::CountWindows();
	// Counted once the looper runs, so that RequireNothingLeft does not blame the add-on for
	// semaphores the looper holds.
	fBaseSemaphores = kit::CountSemaphores();

	Step("loading the add-on");
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		throw CheckFailure(path + ": " + strerror(errno));
	Require(!S_ISDIR(st.st_mode), path + " is a folder");
	// dlopen searches the library path for a name without a slash; "x.so" becomes "./x.so", the
	// file that stat just checked.
	std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
	// RTLD_NOW makes an unresolved function fail here, as a load error, instead of in some later
	// call.
	fLibrary = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (fLibrary == NULL) {
		// Reading dlerror clears it, so the result is kept and not asked for twice.
		const char* message = dlerror();
		throw CheckFailure(std::string("cannot be loaded: ") + (message != NULL ? message : "?"));
	}
	// Found under its plain name, the entry point has C linkage.
	fNewPlugin = dlsym(fLibrary, VIS_ENTRY_POINT);
	Require(fNewPlugin != NULL, "exports no " VIS_ENTRY_POINT " with C linkage");
}

CheckHost::~CheckHost()
{
	// After a failure the add-on may hold locks or run threads: the process
	// ends without touching it again, the library left loaded.
}

VisualizationPlugin* CheckHost::NewPlugin(PluginConstructorStruct* info)
{
	// Lives only until this call returns, so the plug-in cannot use the record afterwards.
	PluginConstructorStruct local;
	memset(&local, 0, sizeof(local));
	local.playerVersion = 1;
	Step(VIS_ENTRY_POINT);
	VisualizationPlugin* plugin = ((NewPluginFunc)fNewPlugin)(info != NULL ? info : &local);
	Require(plugin != NULL, VIS_ENTRY_POINT " returned no plug-in");
	return plugin;
}

VisualizationPlugin* CheckHost::Start()
{
	return Start(&fHandler);
}

VisualizationPlugin* CheckHost::Start(BHandler* handler)
{
	VisualizationPlugin* plugin = NewPlugin();
	// Set before Init, so that Init can already reach the handler.
	plugin->fHostHandler = handler;
	Step("Init");
	Require(plugin->Init(), "Init failed");
	return plugin;
}

void CheckHost::Finish(VisualizationPlugin* plugin)
{
	Step("Cleanup");
	plugin->Cleanup();
	Step("the plug-in's destructor");
	delete plugin;
}

BWindow* CheckHost::AddonWindow() const
{
	return kit::CountWindows() > fBaseWindows ? kit::WindowAt(fBaseWindows) : NULL;
}

bool CheckHost::WaitForNoAddonWindow() const
{
	return WaitUntil([this] { return kit::CountWindows() <= fBaseWindows; });
}

void CheckHost::SettleWindow() const
{
	BWindow* window = AddonWindow();
	if (window != NULL) {
		Step("the window's update");
		kit::CaptureWindow(BMessenger(window), NULL, NULL);
	}
}

void CheckHost::Drain()
{
	// The looper handles its messages in the order they came, so once this
	// marker is handled so is everything posted before it. Another message
	// arriving meanwhile is not the marker's turn.
	size_t before = fHandler.Count(kDrainMarker);
	BMessage marker(kDrainMarker);
	Require(fLooper->PostMessage(&marker, &fHandler) == B_OK, "the host looper is gone");
	Require(WaitUntil([&] { return fHandler.Count(kDrainMarker) > before; }),
		"the host looper is stuck (the add-on holds its lock?)");
}

std::vector<BMessage> CheckHost::Received()
{
	std::vector<BMessage> received;
	for (const BMessage& message : fHandler.Messages()) {
		if (message.what != kDrainMarker)
			received.push_back(message);
	}
	return received;
}

void CheckHost::RequireNothingLeft(const std::string& after) const
{
	int32 windows = kit::CountWindows();
	Require(windows <= fBaseWindows,
		std::to_string(windows - fBaseWindows) + " window(s) still open after " + after);
	int32 semaphores = kit::CountSemaphores();
	Require(semaphores <= fBaseSemaphores,
		std::to_string(semaphores - fBaseSemaphores) + " semaphore(s) left after " + after);
}

void CheckHost::Unload()
{
	if (fLooper != NULL && fLooper->Lock()) {
		// RemoveHandler and Quit both need the looper locked. The handler is a member of this host
		// and outlives the looper, which Quit destroys.
		fLooper->RemoveHandler(&fHandler);
		fLooper->Quit();
	}
	fLooper = NULL;
	if (fLibrary == NULL)
		return;
	// A window destroys itself on its own thread, in the add-on's code: the
	// code must stay mapped until that thread has ended.
	Step("waiting for the add-on's threads to end before unloading");
	void* library = fLibrary;
	// Cleared before the wait: if that throws, the library stays mapped under the running thread,
	// and a second Unload returns early instead of closing it.
	fLibrary = NULL;
	Require(kit::WaitForKitThreads(fBaseThreads, kWaitBound) == B_OK,
		"a thread the add-on's window started is still running "
			+ std::to_string(kWaitBound / 1000000) + " s after the plug-in was destroyed");
	Step("unloading the add-on");
	dlclose(library);
}
