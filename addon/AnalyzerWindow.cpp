/*
 * Builds the two-stage display and runs its hand-offs. The constructors end in Init, which makes
 * the bitmap, attaches the drawing view to it and the display view to the window, and draws a
 * first frame. Later frames are drawn into the bitmap on the caller's thread; invalidating the
 * display view then makes the window's thread copy the bitmap to the screen. fInitStatus gates
 * this: when it is not 0, the bar accessors answer 0 or NULL and updates are skipped.
 */
#include "AnalyzerWindow.h"

#include <Handler.h>
#include <Looper.h>

#include "AnalyzerDisplayView.h"
#include "AnalyzerView.h"

namespace {

// The content area in screen coordinates, edges included: 250 x 100 pixels
// whose top-left pixel is at (100, 100).
const BRect kWindowFrame(100, 100, 349, 199);
const char* const kWindowTitle = "Diduvuda Vezizuda";
const uint32 kWindowFlags = B_NOT_RESIZABLE | B_NOT_ZOOMABLE;

}

void PostToHost(VisualizationPlugin* plugin, BMessage* message)
{
	BHandler* handler = plugin->fHostHandler;
	if (handler == NULL || message == NULL)
		return;
	BLooper* looper = handler->Looper();
	if (looper == NULL)
		return;
	looper->PostMessage(message, handler, NULL);
}

AnalyzerWindow::AnalyzerWindow(VisualizationPlugin* plugin)
	: BWindow(kWindowFrame, kWindowTitle, B_TITLED_WINDOW, kWindowFlags, B_CURRENT_WORKSPACE)
{
	fPlugin = plugin;
	Init();
}

AnalyzerWindow::AnalyzerWindow(BRect frame, const char* title, VisualizationPlugin* plugin,
	window_look look, window_feel feel, uint32 flags, uint32 workspace)
	: BWindow(frame, title, look, feel, flags, workspace)
{
	fPlugin = plugin;
	Init();
}

AnalyzerWindow::AnalyzerWindow(BRect frame, const char* title, VisualizationPlugin* plugin,
	window_type type, uint32 flags, uint32 workspace)
	: BWindow(frame, title, type, flags, workspace)
{
	fPlugin = plugin;
	Init();
}

void AnalyzerWindow::Init()
{
	fInitStatus = 0;
	// The first flag lets the bitmap take child views, which fView needs to draw into it.
	fBitmap = new BBitmap(Bounds(), B_CMAP8, true, false);
	if (fBitmap->InitCheck() != B_OK) {
		// A frame the bitmap cannot take (an invalid one) leaves no bitmap.
		delete fBitmap;
		fBitmap = NULL;
	}
	fView = new AnalyzerView(Bounds(), "Zedizazi Bitmap", B_FOLLOW_NONE, B_WILL_DRAW);
	fDisplay =
		new AnalyzerDisplayView(Bounds(), "Zedizazi Display", B_FOLLOW_NONE, B_WILL_DRAW, fBitmap);
	if (fBitmap == NULL) {
		fInitStatus = -1;
		return;
	}

	AddChild(fDisplay);
	// Key presses go to the focus view, so the display view's KeyDown depends on this.
	fDisplay->MakeFocus(true);
	fBitmap->AddChild(fView);

	// The bitmap holds a whole first frame before the window is shown.
	fBitmap->Lock();
	fView->Draw(fBitmap->Bounds());
	fBitmap->Unlock();
}

AnalyzerWindow::~AnalyzerWindow()
{
	if (fInitStatus != 0) {
		// Nothing was attached: these views belong to nobody else.
		delete fView;
		delete fDisplay;
	}
	if (fBitmap != NULL) {
		// Deleting the bitmap deletes the view attached to it.
		fBitmap->Lock();
		// The display view still holds this pointer; BWindow's destructor deletes that view later,
		// and the view's own destructor does not touch the bitmap.
		delete fBitmap;
	}
}

bool AnalyzerWindow::QuitRequested()
{
	BMessage notice(VIS_CLOSE_NOTICE);
	notice.AddPointer("Object", fPlugin);
	PostToHost(fPlugin, &notice);
	return true;
}

VisualizationPlugin* AnalyzerWindow::Plugin()
{
	return fPlugin;
}

void AnalyzerWindow::SetSongInfo(const SongInfoStruct* info)
{
	if (fInitStatus == 0)
		fView->SetSongInfo(info);
}

int32 AnalyzerWindow::BarCount() const
{
	return fInitStatus == 0 ? fView->BarCount() : 0;
}

uint32* AnalyzerWindow::DataPointer() const
{
	return fInitStatus == 0 ? fView->DataPointer() : NULL;
}

void AnalyzerWindow::LockBitmap()
{
	if (fBitmap != NULL)
		fBitmap->Lock();
}

void AnalyzerWindow::UnlockBitmap()
{
	if (fBitmap != NULL)
		fBitmap->Unlock();
}

void AnalyzerWindow::UpdateDisplay()
{
	if (fInitStatus != 0)
		return;
	LockBitmap();
	fView->Draw(fBitmap->Bounds());
	UnlockBitmap();

	// Render already holds this lock. A looper's lock nests, so the pair here adds and removes one
	// level, and the window stays locked until Render's own Unlock.
	Lock();
	fDisplay->Invalidate();
	if (IsLocked())
		Unlock();
}

status_t AnalyzerWindow::InitCheck() const
{
	return fInitStatus;
}
