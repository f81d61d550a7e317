/*
 * Shows a bitmap drawn elsewhere and forwards keys to the plug-in's handler, doing nothing when
 * the bitmap or the window is missing.
 */
#include "AnalyzerDisplayView.h"

#include <Message.h>
#include <Window.h>

#include "AnalyzerWindow.h"

AnalyzerDisplayView::AnalyzerDisplayView(
	BRect frame, const char* name, uint32 resizingMode, uint32 flags, BBitmap* bitmap)
	: BView(frame, name, resizingMode, flags)
{
	fBitmap = bitmap;
	// Keeps the system from erasing the view before Draw, since the bitmap covers all of it.
	SetViewColor(B_TRANSPARENT_COLOR);
}

AnalyzerDisplayView::~AnalyzerDisplayView()
{
}

void AnalyzerDisplayView::Draw(BRect updateRect)
{
	(void)updateRect;
	if (fBitmap == NULL)
		return;
	fBitmap->Lock();
	DrawBitmap(fBitmap);
	fBitmap->Unlock();
}

void AnalyzerDisplayView::KeyDown(const char* bytes, int32 numBytes)
{
	(void)bytes;
	(void)numBytes;
	AnalyzerWindow* window = dynamic_cast<AnalyzerWindow*>(Window());
	if (window == NULL)
		return;
	PostToHost(window->Plugin(), window->CurrentMessage());
}
