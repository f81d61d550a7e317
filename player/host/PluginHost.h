#ifndef ZEDIZAZI_PLUGIN_HOST_H
#define ZEDIZAZI_PLUGIN_HOST_H

#include <SupportDefs.h>

#include <string>

#include "ControlQueue.h"
#include "HostHandler.h"

class BLooper;
class VisualizationPlugin;

/* One visualization add-on, loaded and running: Load opens the shared
   object, makes the plug-in through its NewPlugin with a zeroed constructor
   record (player version 1), gives it the host's handler (in a looper of the
   host's own, already running) and calls Init. Unload, also run by the
   destructor, calls Cleanup, deletes the plug-in, quits the host looper and
   closes the shared object once every thread the add-on left has ended.

   Nothing here knows any add-on's classes: any add-on of the plug-in API
   will do. Load, Unload and Plugin are for one thread (the player's); what
   the add-on posts arrives on the host looper's thread and goes to the
   queue; Unload returns after the looper has handled all of it. */
class PluginHost {
public:
	// How long, in microseconds, Unload waits for the threads the add-on
	// started (a window closed by the user ends on its own) before it leaves
	// the shared object loaded rather than unmap code that may still run.
	static constexpr bigtime_t kThreadEndTimeout = 5000000;

	explicit PluginHost(ControlQueue* queue);
	~PluginHost();

	// B_OK, or an error with ErrorMessage() saying in one line what is
	// wrong with `path`: not found, not loadable (the loader's reason), no
	// entry point, no plug-in made, or Init failed. On failure nothing stays
	// loaded.
	status_t Load(const char* path);
	void Unload();

	VisualizationPlugin* Plugin() const { return fPlugin; }
	bool IsLoaded() const { return fPlugin != NULL; }
	const std::string& ErrorMessage() const { return fError; }

private:
	void _QuitLooper();
	void _CloseLibrary();

	HostHandler fHandler;
	BLooper* fLooper;
	void* fLibrary;
	VisualizationPlugin* fPlugin;
	thread_id fThreadMark;
	std::string fError;
};

#endif
