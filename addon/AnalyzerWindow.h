#ifndef ANALYZER_WINDOW_H
#define ANALYZER_WINDOW_H

#include <Bitmap.h>
#include <Message.h>
#include <Window.h>

#include <VisualizationPlugin.h>

class AnalyzerDisplayView;
class AnalyzerView;

/* Posts a copy of the message to the player's handler (the plug-in's
   fHostHandler), addressed to that handler with no reply expected. Nothing
   is posted when there is no handler or it belongs to no looper. */
void PostToHost(VisualizationPlugin* plugin, BMessage* message);

/* The add-on's window: "Diduvuda Vezizuda", 250 x 100, neither resizable
   nor zoomable. It owns an offscreen 8-bit bitmap that the AnalyzerView
   draws every frame into, and shows it through its one child, the
   AnalyzerDisplayView. A close request posts the close notice to the player
   and is always granted.

   Threads and locks: the player's thread makes the window and, per frame,
   calls BarCount, DataPointer, LockBitmap, UnlockBitmap and UpdateDisplay,
   per song SetSongInfo; the window's own thread runs QuitRequested, the
   display view's Draw and KeyDown, and the destructor. Locks are taken in
   the order song-info lock, window lock, bitmap lock: the window's thread
   takes the bitmap's lock inside its own lock, and UpdateDisplay releases
   the bitmap's lock before it asks for the window's. */
class AnalyzerWindow : public BWindow {
public:
	AnalyzerWindow(VisualizationPlugin* plugin);
	AnalyzerWindow(BRect frame, const char* title, VisualizationPlugin* plugin, window_look look,
		window_feel feel, uint32 flags, uint32 workspace);
	AnalyzerWindow(BRect frame, const char* title, VisualizationPlugin* plugin, window_type type,
		uint32 flags, uint32 workspace);
	virtual ~AnalyzerWindow();

	virtual bool QuitRequested();

	VisualizationPlugin* Plugin();
	void SetSongInfo(const SongInfoStruct* info);
	int32 BarCount() const;
	uint32* DataPointer() const;
	void LockBitmap();
	void UnlockBitmap();
	/* Draws the frame into the bitmap, then has the display view show it. */
	void UpdateDisplay();

	/* 0 after a complete set-up, -1 when the bitmap or a view could not be
	   made; a window in that state draws nothing and answers 0 bars. */
	virtual status_t InitCheck() const;

private:
	void Init();

	VisualizationPlugin* fPlugin;
	int32 fInitStatus;
	AnalyzerView* fView;
	AnalyzerDisplayView* fDisplay;
	BBitmap* fBitmap;
};

#endif
