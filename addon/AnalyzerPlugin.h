#ifndef ANALYZER_PLUGIN_H
#define ANALYZER_PLUGIN_H

#include <Messenger.h>
#include <OS.h>

#include <VisualizationPlugin.h>

class AnalyzerWindow;

/* The add-on's plug-in: it opens the analyzer window on Init, turns each
   frame's spectrum rows into bar values and has the window draw them, hands
   each song's record to the window, and closes the window on Cleanup.

   States: Constructed (no window, no lock), Running (after Init returned
   true: window and song-info lock live), Failed (Init returned false) and
   Cleaned (after Cleanup). Render and SongInfo do their work only in
   Running; elsewhere they touch nothing and Render still answers true.

   The window closed by the user. The window then posts the close notice and
   destroys itself on its own thread while the plug-in is still Running and
   while a Render or SongInfo may be under way on the player's threads. So
   the plug-in never touches the window through its pointer alone: it holds
   a BMessenger to it, and every use of the window happens inside
   fWindowMessenger.LockTarget(). LockTarget fails, without blocking for
   ever, once the window is quitting or gone; while it is held, the window
   cannot be destroyed, because its own thread needs that lock to quit. A
   Render or SongInfo after the close therefore does nothing, and Cleanup
   skips the Quit and only deletes the song-info lock, once.

   Locks, always in this order: the song-info lock, the window's lock, the
   bitmap's lock. Render takes the song-info lock, then the window's lock
   through the messenger, then (inside the window) the bitmap's lock for the
   reduction and again for the drawing; SongInfo takes the song-info lock and
   then the window's. The window's thread takes the window's lock first and
   the bitmap's inside it, and never the song-info lock, so no two threads
   can wait on each other. Cleanup takes no lock of the plug-in: it must not
   overlap a Render or SongInfo call. */
class AnalyzerPlugin : public VisualizationPlugin {
public:
	AnalyzerPlugin(PluginConstructorStruct* info);
	virtual ~AnalyzerPlugin();

	virtual bool Init();
	virtual void Cleanup();
	virtual bool About(bool parentWindow);
	virtual bool Prefs(bool parentWindow);
	virtual uint32 GetFlags();
	virtual void SongInfo(const SongInfoStruct* info);
	virtual bool Render(const VisAudioInfoStruct* info);

	void LockSongInfo();
	void UnlockSongInfo();

	/* The bar values from a frame's rows: bar i is the mean, rounded down,
	   of bins (76 / barCount) * i up to (76 / barCount) * (i + 1) over all
	   rows; every bar is 0 for a rowCount of 0 or less, and then no byte of
	   rows is read. */
	static void Reduce(const uint8* rows, int32 rowCount, int32 barCount, uint32* values);

private:
	sem_id fSongInfoLock;
	AnalyzerWindow* fWindow;
	BMessenger fWindowMessenger;
};

#endif
