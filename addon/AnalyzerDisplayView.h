#ifndef ANALYZER_DISPLAY_VIEW_H
#define ANALYZER_DISPLAY_VIEW_H

#include <Bitmap.h>
#include <View.h>

/* The window's one view: it copies the finished offscreen bitmap, whole, into
   the window, and passes every key pressed in the window on to the player.
   Both run on the window's thread with the window locked; Draw takes the
   bitmap's lock inside it. The bitmap is the window's; the view only shows
   it. */
class AnalyzerDisplayView : public BView {
public:
	AnalyzerDisplayView(
		BRect frame, const char* name, uint32 resizingMode, uint32 flags, BBitmap* bitmap);
	virtual ~AnalyzerDisplayView();

	virtual void Draw(BRect updateRect);
	/* Posts the key-down message being handled, unchanged, to the player's
	   handler; the key goes nowhere else. */
	virtual void KeyDown(const char* bytes, int32 numBytes);

private:
	BBitmap* fBitmap;
};

#endif
