#ifndef ZEDIZAZI_PLUGIN_SESSION_H
#define ZEDIZAZI_PLUGIN_SESSION_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include <Messenger.h>
#include <VisualizationPlugin.h>

#include "PluginHost.h"

class ControlQueue;

/* The middle of the frame pipeline: one add-on loaded and driven. It knows
   the windows the add-on made while it was loaded (through the kit's window
   mark, taken just before NewPlugin, whatever other windows exist), tells
   the add-on about each song, and hands it frames. In media time, the kit's
   real-time clock is set to the frame's time before each Render, so that
   whatever the add-on times by it (peaks holding and falling) runs as it
   would live, and the same input gives the same frames, bit for bit.

   Used by one thread (the player's). */
class PluginSession {
public:
	// The media clock's value at frame 0, in microseconds: a fixed, far
	// point, so that the time is the same on every run and nothing that
	// subtracts from it goes below zero.
	static constexpr bigtime_t kMediaBaseTime = 1000000000000LL;

	explicit PluginSession(ControlQueue* queue);
	~PluginSession();

	// Loads the add-on (see PluginHost::Load): B_OK, or an error with
	// ErrorMessage() saying in one line what is wrong with `path`.
	status_t Load(const std::string& path);
	void Unload();

	// From now on until the session ends, the add-on sees media time.
	void UseMediaClock();

	void SetSong(const SongInfoStruct& song);
	// Renders a frame; in media time, at `mediaTime` microseconds into the
	// song.
	void Render(const VisAudioInfoStruct* frame, bigtime_t mediaTime);

	// The first window the add-on made while loading, or an invalid
	// messenger when it made none (or it is gone).
	BMessenger Window() const;
	const std::vector<BMessenger>& Windows() const { return fWindows; }

	VisualizationPlugin* Plugin() const { return fHost.Plugin(); }
	const std::string& ErrorMessage() const { return fHost.ErrorMessage(); }

private:
	PluginHost fHost;
	std::vector<BMessenger> fWindows;
	bool fMediaClock;
};

#endif
