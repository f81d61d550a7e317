#ifndef ZEDIZAZI_WINDOW_CAPTURE_H
#define ZEDIZAZI_WINDOW_CAPTURE_H

#include <SupportDefs.h>

#include <string>
#include <vector>

#include <KitHost.h>
#include <Messenger.h>

/* Takes the content of one window, the add-on's, frame after frame. Each
   Capture has the window's own thread run the update the last Render asked
   for (so the add-on's Draw runs where it runs live), then copies what the
   views drew from the window itself; nothing is read back from the screen.
   Used by one thread at a time. */
class WindowCapture {
public:
	WindowCapture();
	~WindowCapture();

	// Attaches to `window` (PluginSession::Window()): B_OK, or an error with
	// ErrorMessage() saying that there is no window. `presenting` false stops
	// the window showing its frames on the display, which nobody looks at
	// while it is captured. `pixels` false as well, for a host that calls
	// Update only, has the window's views skip drawing into the window
	// (their Draw still runs, on its thread); a Capture turns drawing back
	// on and has the window drawn whole first.
	status_t Attach(const BMessenger& window, bool presenting, bool pixels = true);

	// The content size of the window, in pixels.
	int32 Width() const { return fWidth; }
	int32 Height() const { return fHeight; }

	// Has the window run its pending update and copies its content. On
	// success *bits points at Height() rows of Width() pixels (blue, green,
	// red, unused), *bytesPerRow apart, valid until the next call.
	status_t Capture(const uint8** bits, int32* bytesPerRow);

	// One captured frame: the 32-bit pixels, or, when the window's content is
	// exactly one 8-bit bitmap, its indices and the 256 colours (B_RGB32
	// pixels) they stand for, with bits NULL.
	struct Frame {
		const uint8* bits = NULL;
		int32 bytesPerRow = 0;
		const uint8* indices = NULL;
		int32 indexBytesPerRow = 0;
		const uint32* colors = NULL;
	};

	// As Capture, but copies only the indices where the window has them.
	// What *frame points at is valid until the next call.
	status_t CaptureFrame(Frame* frame);

	// Has the window run its pending update, and takes nothing: for a
	// frame whose pixels nobody needs.
	status_t Update();

	const std::string& ErrorMessage() const { return fError; }

private:
	static void _Take(const kit::WindowContent& content, void* cookie);
	// Says why the window gave `status`, and returns it.
	status_t _Failed(status_t status);

	BMessenger fWindow;
	int32 fWidth;
	int32 fHeight;
	status_t _Capture(bool indexedWanted);

	bool fSizeChanged;
	bool fContentKept;
	// Whether a capture may take indices instead of pixels, and whether the
	// last one did.
	bool fIndexedWanted;
	bool fIndexedTaken;
	const uint32* fColors;
	std::vector<uint8> fPixels;
	std::vector<uint8> fIndices;
	std::string fError;
};

#endif
