/*
 * Drives one add-on for the player. A load replaces the add-on before it and gathers the windows
 * the new one made. Songs and frames then go straight to it, or are dropped while none is loaded.
 */
#include "PluginSession.h"

#include <KitHost.h>

PluginSession::PluginSession(ControlQueue* queue) : fHost(queue), fMediaClock(false)
{
}

PluginSession::~PluginSession()
{
	// Unloads before the clock is released, so that the add-on's shutdown still runs in media
	// time.
	Unload();
	if (fMediaClock)
		kit::ReleaseRealTimeClock();
}

status_t PluginSession::Load(const std::string& path)
{
	Unload();
	int32 mark = kit::WindowMark();
	status_t status = fHost.Load(path.c_str());
	if (status != B_OK)
		return status;
	// Asked without a buffer first to learn the size; the second call's count then sets the final
	// length.
	int32 count = kit::WindowsMadeSince(mark, NULL, 0);
	fWindows.resize((size_t)count);
	count = kit::WindowsMadeSince(mark, fWindows.data(), count);
	fWindows.resize((size_t)count);
	return B_OK;
}

void PluginSession::Unload()
{
	fHost.Unload();
	fWindows.clear();
}

void PluginSession::UseMediaClock()
{
	fMediaClock = true;
	kit::SetRealTimeClock(kMediaBaseTime);
}

void PluginSession::SetSong(const SongInfoStruct& song)
{
	if (fHost.Plugin() != NULL)
		fHost.Plugin()->SongInfo(&song);
}

void PluginSession::Render(const VisAudioInfoStruct* frame, bigtime_t mediaTime)
{
	if (fHost.Plugin() == NULL)
		return;
	if (fMediaClock)
		kit::SetRealTimeClock(kMediaBaseTime + mediaTime);
	fHost.Plugin()->Render(frame);
}

BMessenger PluginSession::Window() const
{
	for (const BMessenger& window : fWindows) {
		if (window.IsValid())
			return window;
	}
	return BMessenger();
}
