#ifndef ZEDIZAZI_WINDOW_CAPTURE_H
#define ZEDIZAZI_WINDOW_CAPTURE_H

#include <SupportDefs.h>

#include <memory>
#include <string>

#include <Messenger.h>
#include <Rect.h>

class BBitmap;

/* Reads what the screen shows of the add-on's window, exactly as shown.
   Attach finds the window (the first that exists); each Capture locks it
   through a messenger, runs the update that the last Render asked for,
   unlocks it and reads the window's frame from the screen into one B_RGB32
   bitmap that it reuses. Used by one thread at a time. */
class WindowCapture {
public:
	WindowCapture();
	~WindowCapture();

	// B_OK, or an error with *error saying that there is no window.
	status_t Attach(std::string* error);

	// The content size of the window, in pixels.
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }

	// Reads the window's content now. On success *bits points at Height()
	// rows of Width() pixels (blue, green, red, unused), *bytesPerRow apart,
	// valid until the next call.
	status_t Capture(const uint8** bits, int32* bytesPerRow, std::string* error);

private:
	BMessenger fWindow;
	int32 fWidth;
	int32 fHeight;
	std::unique_ptr<BBitmap> fShot;
};

#endif
