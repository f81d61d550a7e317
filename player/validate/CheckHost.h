#ifndef ZEDIZAZI_CHECK_HOST_H
#define ZEDIZAZI_CHECK_HOST_H

#include <SupportDefs.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <Handler.h>
#include <Message.h>

class BLooper;
class BWindow;
class VisualizationPlugin;
struct PluginConstructorStruct;

/* A handler that keeps a copy of every message it receives. */
class RecordingHandler : public BHandler {
public:
	RecordingHandler() : BHandler("validate host") {}

	void MessageReceived(BMessage* message) override;

	std::vector<BMessage> Messages();
	// How many of the messages received are `what`.
	size_t Count(uint32 what);

private:
	std::mutex fMutex;
	std::vector<BMessage> fMessages;
};

/* The host one check runs in: the add-on loaded as a player loads it, the
   player's handler in a looper of its own, and the counts taken before the
   add-on ran. Every failure throws CheckFailure. Unload quits the looper and
   closes the add-on once every kit thread it started has ended; a host
   destroyed without it (after a failure) leaves everything as it is. */
class CheckHost {
public:
	// How long the host waits for something the add-on must do on its
	// window's thread (close, forward, end): far more than it ever takes.
	static constexpr bigtime_t kWaitBound = 10000000;

	explicit CheckHost(const std::string& path);
	~CheckHost();

	// NewPlugin with a zeroed record (or `info`), checked for a result.
	VisualizationPlugin* NewPlugin(PluginConstructorStruct* info = NULL);
	// NewPlugin, the handler stored (or `handler`), Init checked.
	VisualizationPlugin* Start();
	VisualizationPlugin* Start(BHandler* handler);
	// Cleanup, then the destructor.
	void Finish(VisualizationPlugin* plugin);

	// The window the add-on made, if one exists now.
	BWindow* AddonWindow() const;
	// Waits until the add-on's windows are gone; false after kWaitBound.
	bool WaitForNoAddonWindow() const;
	// Has the add-on's window (if any) run the update its views asked for.
	void SettleWindow() const;

	// Waits until the handler has handled everything posted to it so far.
	void Drain();
	// What the handler received, without the markers Drain posts.
	std::vector<BMessage> Received();
	RecordingHandler* Handler() { return &fHandler; }

	// The kit threads that ran before the add-on did, the host looper's
	// among them.
	int32 HostKitThreads() const { return fHostThreads; }
	int32 BaseWindows() const { return fBaseWindows; }
	int32 BaseSemaphores() const { return fBaseSemaphores; }
	// Fails unless the add-on's windows and semaphores are all gone.
	void RequireNothingLeft(const std::string& after) const;

	void Unload();

private:
	RecordingHandler fHandler;
	BLooper* fLooper;
	void* fLibrary;
	void* fNewPlugin;
	int32 fBaseThreads;
	int32 fHostThreads;
	int32 fBaseWindows;
	int32 fBaseSemaphores;
};

// Waits until `condition` holds, checking often, for at most `bound`
// microseconds; true when it held.
bool WaitUntil(const std::function<bool()>& condition, bigtime_t bound = CheckHost::kWaitBound);

#endif
