#include "PluginHost.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <KitHost.h>
#include <Looper.h>
#include <OS.h>
#include <Screen.h>

#include <VisualizationPlugin.h>

PluginHost::PluginHost(ControlQueue* queue)
	: fHandler(queue), fLooper(NULL), fLibrary(NULL), fPlugin(NULL), fThreadMark(0)
{
}

PluginHost::~PluginHost()
{
	Unload();
}

status_t PluginHost::Load(const char* path)
{
	Unload();
	fError.clear();
	std::string name = path != NULL ? path : "";
	struct stat st;
	if (stat(name.c_str(), &st) != 0) {
		fError = "add-on " + name + ": " + strerror(errno);
		return B_NAME_NOT_FOUND;
	}
	if (S_ISDIR(st.st_mode)) {
		fError = "add-on " + name + ": is a folder, not an add-on";
		return B_BAD_TYPE;
	}

	// The display is chosen now, before the mark, so that a display thread
	// started for it counts as the player's, not the add-on's.
	BScreen().Frame();
	kit::JoinEndedThreads();
	fThreadMark = kit::KitThreadMark();

	// A path without a slash would be searched for on the library path.
	std::string openPath = name.find('/') == std::string::npos ? "./" + name : name;
	fLibrary = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (fLibrary == NULL) {
		const char* message = dlerror();
		std::string reason = message != NULL ? message : "unknown reason";
		// The loader's message starts with the path it was given.
		if (reason.compare(0, openPath.size() + 2, openPath + ": ") == 0)
			reason.erase(0, openPath.size() + 2);
		fError = "add-on " + name + " cannot be loaded: " + reason;
		return B_BAD_TYPE;
	}
	NewPluginFunc newPlugin = (NewPluginFunc)dlsym(fLibrary, VIS_ENTRY_POINT);
	if (newPlugin == NULL) {
		fError = "add-on " + name + " is no visualization add-on: it has no " VIS_ENTRY_POINT;
		_CloseLibrary();
		return B_BAD_TYPE;
	}

	PluginConstructorStruct constructor;
	memset(&constructor, 0, sizeof(constructor));
	constructor.playerVersion = 1;
	fPlugin = newPlugin(&constructor);
	if (fPlugin == NULL) {
		fError = "add-on " + name + ": " VIS_ENTRY_POINT " made no plug-in";
		_CloseLibrary();
		return B_ERROR;
	}

	fLooper = new BLooper("zedizazi host");
	fLooper->AddHandler(&fHandler);
	fLooper->Run();
	fHandler.SetPlugin(fPlugin);
	fPlugin->fHostHandler = &fHandler;

	if (!fPlugin->Init()) {
		fError = "add-on " + name + ": its Init failed";
		delete fPlugin;
		fPlugin = NULL;
		_QuitLooper();
		_CloseLibrary();
		return B_ERROR;
	}
	return B_OK;
}

void PluginHost::Unload()
{
	if (fPlugin != NULL) {
		fPlugin->Cleanup();
		delete fPlugin;
		fPlugin = NULL;
	}
	_QuitLooper();
	_CloseLibrary();
}

void PluginHost::_QuitLooper()
{
	// Quit from here lets the looper handle what was posted before, so a
	// close notice still queued reaches the queue; the looper then detaches
	// the handler as it goes.
	if (fLooper != NULL && fLooper->Lock())
		fLooper->Quit();
	fLooper = NULL;
	fHandler.SetPlugin(NULL);
}

void PluginHost::_CloseLibrary()
{
	if (fLibrary == NULL)
		return;
	// A window the user closed destroys itself on its own thread, in the
	// add-on's code; the code stays mapped until that thread has ended. A
	// thread that never ends leaves the library loaded rather than crash.
	if (kit::WaitForKitThreadsSince(fThreadMark, kThreadEndTimeout) != B_OK) {
		fLibrary = NULL;
		return;
	}
	dlclose(fLibrary);
	fLibrary = NULL;
}
