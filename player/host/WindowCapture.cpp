/*
 * Copies a window's content into buffers of its own, as 32-bit pixels or as 8-bit indices with
 * their colors. Attach fixes the size and sets what the window keeps and presents; Capture and
 * CaptureFrame then go through _Capture, where the kit hands the content to _Take. _Take returns
 * nothing, so its outcome comes back in the fSizeChanged and fIndexedTaken fields.
 */
#include "WindowCapture.h"

#include <string.h>

#include <Window.h>

WindowCapture::WindowCapture()
	: fWidth(0), fHeight(0), fSizeChanged(false), fContentKept(true), fIndexedWanted(false),
	  fIndexedTaken(false), fColors(NULL)
{
}

// Puts the window back to presenting and keeping its content, without indices; there is nothing to
// undo when no valid window was attached.
WindowCapture::~WindowCapture()
{
	if (fWindow.IsValid()) {
		kit::SetWindowIndicesKept(fWindow, false);
		if (!fContentKept)
			kit::SetWindowContentKept(fWindow, true);
		kit::SetWindowPresenting(fWindow, true);
	}
}

status_t WindowCapture::Attach(const BMessenger& window, bool presenting, bool pixels)
{
	fWindow = window;
	// A successful LockTarget leaves the looper locked, so each way out below has to unlock it.
	if (!fWindow.LockTarget()) {
		fError = "the add-on opened no window to capture";
		return B_NAME_NOT_FOUND;
	}
	BLooper* looper = NULL;
	fWindow.Target(&looper);
	BWindow* target = dynamic_cast<BWindow*>(looper);
	if (target == NULL) {
		if (looper != NULL)
			looper->Unlock();
		fError = "the add-on opened no window to capture";
		return B_NAME_NOT_FOUND;
	}
	BRect frame = target->Frame();
	target->Unlock();
	// A BRect's width is the distance between its edge pixels: a frame from 0 to 249 is 250 pixels
	// wide, hence the 1 added.
	fWidth = frame.IntegerWidth() + 1;
	fHeight = frame.IntegerHeight() + 1;
	// A buffer that isn't empty also tells _Capture that Attach has found a window.
	fPixels.assign((size_t)fWidth * fHeight * 4, 0);
	if (!presenting)
		kit::SetWindowPresenting(fWindow, false);
	// A frame may be taken as indices (CaptureFrame).
	if (pixels)
		kit::SetWindowIndicesKept(fWindow, true);
	// Nobody takes the pixels: the 8-bit to 32-bit copy of the add-on's
	// frame, most of each update's work, is skipped.
	if (!presenting && !pixels) {
		kit::SetWindowContentKept(fWindow, false);
		fContentKept = false;
	}
	return B_OK;
}

void WindowCapture::_Take(const kit::WindowContent& content, void* cookie)
{
	WindowCapture* capture = static_cast<WindowCapture*>(cookie);
	// The buffers are sized for the window as attached; copying another size by these widths could
	// run past a row or the buffer.
	if (content.width != capture->fWidth || content.height != capture->fHeight) {
		capture->fSizeChanged = true;
		return;
	}
	if (capture->fIndexedWanted && content.indices != NULL) {
		const size_t indexBytes = (size_t)capture->fWidth;
		capture->fIndices.resize(indexBytes * content.height);
		// Row by row, as the source's rows may be longer than the width while the copy's are
		// packed.
		for (int32 y = 0; y < content.height; y++) {
			memcpy(capture->fIndices.data() + indexBytes * y,
				content.indices + (size_t)content.indexBytesPerRow * y, indexBytes);
		}
		// The indices are copied, but the colors are only pointed to.
		capture->fColors = content.colors;
		capture->fIndexedTaken = true;
		return;
	}
	const size_t rowBytes = (size_t)capture->fWidth * 4;
	for (int32 y = 0; y < content.height; y++) {
		memcpy(capture->fPixels.data() + rowBytes * y,
			content.bits + (size_t)content.bytesPerRow * y, rowBytes);
	}
}

// Always gives 32-bit pixels. They stay in this object's buffer, which a later capture may
// overwrite; on an error the caller's variables are left alone.
status_t WindowCapture::Capture(const uint8** bits, int32* bytesPerRow)
{
	status_t status = _Capture(false);
	if (status != B_OK)
		return status;
	*bits = fPixels.data();
	*bytesPerRow = fWidth * 4;
	return B_OK;
}

// Fills either the indices and colors or the bits, whichever _Take copied; the other fields stay
// as a new Frame has them, so the caller can tell which it got.
status_t WindowCapture::CaptureFrame(Frame* frame)
{
	status_t status = _Capture(true);
	if (status != B_OK)
		return status;
	*frame = Frame();
	if (fIndexedTaken) {
		frame->indices = fIndices.data();
		frame->indexBytesPerRow = fWidth;
		frame->colors = fColors;
	} else {
		frame->bits = fPixels.data();
		frame->bytesPerRow = fWidth * 4;
	}
	return B_OK;
}

status_t WindowCapture::_Capture(bool indexedWanted)
{
	fIndexedWanted = indexedWanted;
	// _Take only ever sets these flags, so each capture clears them first, or an earlier result
	// would count again.
	fIndexedTaken = false;
	if (fPixels.empty()) {
		fError = "no window to capture";
		return B_NO_INIT;
	}
	fSizeChanged = false;
	if (!fContentKept) {
		// The update the capture runs draws the views whole again.
		if (kit::SetWindowContentKept(fWindow, true) != B_OK) {
			fError = "the add-on's window closed";
			return B_BAD_VALUE;
		}
		// Content stays kept from here on, so only the first capture after such an Attach makes
		// the switch.
		fContentKept = true;
	}
	status_t status = kit::CaptureWindow(fWindow, &_Take, this);
	if (status != B_OK)
		return _Failed(status);
	// The attached size is not updated, so captures keep failing while the window's size differs
	// from it.
	if (fSizeChanged) {
		fError = "the add-on's window changed its size";
		return B_MISMATCHED_VALUES;
	}
	return B_OK;
}

status_t WindowCapture::Update()
{
	// Nothing is taken: no message is needed to wait for the update.
	status_t status = kit::WaitForWindowUpdate(fWindow);
	return status == B_OK ? B_OK : _Failed(status);
}

// Sets the message and hands the status back unchanged, so that callers can return it directly.
status_t WindowCapture::_Failed(status_t status)
{
	fError = status == B_NO_MORE_THREADS
		? "the add-on's window is not running: no thread could be started for it"
		: "the add-on's window closed";
	return status;
}
