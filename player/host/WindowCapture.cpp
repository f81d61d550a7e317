#include "WindowCapture.h"

#include <Bitmap.h>
#include <KitControl.h>
#include <Screen.h>
#include <Window.h>

WindowCapture::WindowCapture() : fWidth(0), fHeight(0)
{
}

WindowCapture::~WindowCapture()
{
}

status_t WindowCapture::Attach(std::string* error)
{
	BWindow* window = kit::CountWindows() > 0 ? kit::WindowAt(0) : NULL;
	if (window == NULL) {
		*error = "the add-on opened no window to capture";
		return B_NAME_NOT_FOUND;
	}
	fWindow = BMessenger(window);
	if (!fWindow.LockTarget()) {
		*error = "the add-on's window closed";
		return B_BAD_VALUE;
	}
	BRect frame = window->Frame();
	window->Unlock();
	fWidth = frame.IntegerWidth() + 1;
	fHeight = frame.IntegerHeight() + 1;
	fShot.reset(new BBitmap(BRect(0, 0, fWidth - 1, fHeight - 1), B_RGB32));
	if (fShot->InitCheck() != B_OK) {
		*error = "cannot hold a picture of the add-on's window ("
			+ std::to_string(fWidth) + " x " + std::to_string(fHeight) + " pixels)";
		fShot.reset();
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t WindowCapture::Capture(const uint8** bits, int32* bytesPerRow, std::string* error)
{
	if (fShot == NULL) {
		*error = "no window to capture";
		return B_NO_INIT;
	}
	if (!fWindow.LockTarget()) {
		*error = "the add-on's window closed";
		return B_BAD_VALUE;
	}
	BLooper* looper = NULL;
	fWindow.Target(&looper);
	BWindow* window = dynamic_cast<BWindow*>(looper);
	if (window == NULL) {
		if (looper != NULL)
			looper->Unlock();
		*error = "the add-on's window closed";
		return B_BAD_VALUE;
	}
	window->UpdateIfNeeded();
	BRect frame = window->Frame();
	window->Unlock();

	if (frame.IntegerWidth() + 1 != fWidth || frame.IntegerHeight() + 1 != fHeight) {
		*error = "the add-on's window changed its size";
		return B_MISMATCHED_VALUES;
	}
	status_t status = BScreen().ReadBitmap(fShot.get(), false, &frame);
	if (status != B_OK) {
		*error = "cannot read the add-on's window from the screen";
		return status;
	}
	*bits = static_cast<const uint8*>(fShot->Bits());
	*bytesPerRow = fShot->BytesPerRow();
	return B_OK;
}
