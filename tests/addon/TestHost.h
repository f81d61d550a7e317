#ifndef TESTS_ADDON_TEST_HOST_H
#define TESTS_ADDON_TEST_HOST_H

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <vector>

#include <Handler.h>
#include <KitHost.h>
#include <Looper.h>
#include <Message.h>

#include <VisualizationPlugin.h>

/* The player's handler: keeps a copy of every message it receives. */
class HostHandler : public BHandler {
public:
	HostHandler() : BHandler("host handler") {}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fMessages.push_back(*message);
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fMessages;
	}

	size_t Count()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fMessages.size();
	}

private:
	std::mutex fMutex;
	std::vector<BMessage> fMessages;
};

/* A test player: a looper of its own with the handler, and the add-on loaded
   with dlopen as a real host loads it. */
class TestHost {
public:
	TestHost()
	{
		kit::JoinEndedThreads();
		fBaseThreads = kit::CountKitThreads();
		fLooper = new BLooper("test player");
		fLooper->AddHandler(&fHandler);
		fLooper->Run();
		fLibrary = dlopen(ZEV_AVEDEDER_PATH, RTLD_NOW | RTLD_LOCAL);
		if (fLibrary != NULL)
			fNewPlugin = (NewPluginFunc)dlsym(fLibrary, VIS_ENTRY_POINT);
	}

	~TestHost()
	{
		if (fLooper->Lock()) {
			fLooper->RemoveHandler(&fHandler);
			fLooper->Quit();
		}
		// The add-on's window may still be running the end of its own
		// destructor on its thread; unload only once that thread has ended.
		if (fLibrary != NULL && kit::WaitForKitThreads(fBaseThreads, 30000000) == B_OK)
			dlclose(fLibrary);
	}

	bool Loaded() const { return fNewPlugin != NULL; }
	std::string LoadError() const { return fLibrary == NULL ? dlerror() : "no NewPlugin"; }

	VisualizationPlugin* NewPlugin(PluginConstructorStruct* info = NULL)
	{
		PluginConstructorStruct local = {};
		return fNewPlugin(info != NULL ? info : &local);
	}

	HostHandler* Handler() { return &fHandler; }
	BLooper* Looper() { return fLooper; }

private:
	BLooper* fLooper;
	HostHandler fHandler;
	int32 fBaseThreads = 0;
	void* fLibrary = NULL;
	NewPluginFunc fNewPlugin = NULL;
};

#endif
