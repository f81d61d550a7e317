/*
 * Answers questions about the main screen, the one screen known here, by asking the kit's display
 * and the system colour table. Validity is fixed at construction and decides the frame, the colour
 * space and whether pixels can be read. GetBitmap allocates a bitmap and has ReadBitmap fill it.
 */
#include <Screen.h>

#include <Bitmap.h>
#include <InterfaceDefs.h>

#include "display/Display.h"
#include "render/Painter.h"

BScreen::BScreen(screen_id id) : fValid(id.id == B_MAIN_SCREEN_ID.id)
{
}

BScreen::BScreen(BWindow* window) : fValid(true)
{
	(void)window;
}

BScreen::~BScreen()
{
}

bool BScreen::IsValid()
{
	return fValid;
}

status_t BScreen::SetToNext()
{
	return B_ERROR;
}

color_space BScreen::ColorSpace()
{
	return fValid ? B_RGB32 : B_NO_COLOR_SPACE;
}

BRect BScreen::Frame()
{
	return fValid ? kit::TheDisplay()->Frame() : BRect();
}

screen_id BScreen::ID()
{
	return B_MAIN_SCREEN_ID;
}

status_t BScreen::WaitForRetrace()
{
	return WaitForRetrace(B_INFINITE_TIMEOUT);
}

status_t BScreen::WaitForRetrace(bigtime_t timeout)
{
	(void)timeout;
	return B_ERROR;
}

uint8 BScreen::IndexForColor(rgb_color color)
{
	return kit::IndexForColor(color);
}

uint8 BScreen::IndexForColor(uint8 r, uint8 g, uint8 b, uint8 a)
{
	return kit::IndexForColor(rgb_color{r, g, b, a});
}

rgb_color BScreen::ColorForIndex(const uint8 index)
{
	return system_colors()->color_list[index];
}

uint8 BScreen::InvertIndex(uint8 index)
{
	return system_colors()->inversion_map[index];
}

const color_map* BScreen::ColorMap()
{
	return system_colors();
}

status_t BScreen::GetBitmap(BBitmap** screenShot, bool drawCursor, BRect* bounds)
{
	if (screenShot == NULL)
		return B_BAD_VALUE;
	*screenShot = NULL;
	BRect area = bounds != NULL ? *bounds : Frame();
	// The bitmap starts at (0, 0) whatever part of the screen is wanted; area keeps the place to
	// read from.
	BBitmap* bitmap = new BBitmap(area.OffsetToCopy(0, 0), B_RGB32);
	status_t status = bitmap->InitCheck();
	if (status == B_OK)
		status = ReadBitmap(bitmap, drawCursor, &area);
	// The caller owns the bitmap only on success; after a failure its pointer stays NULL.
	if (status != B_OK) {
		delete bitmap;
		return status;
	}
	*screenShot = bitmap;
	return B_OK;
}

status_t BScreen::ReadBitmap(BBitmap* buffer, bool drawCursor, BRect* bounds)
{
	if (!fValid || buffer == NULL || buffer->ColorSpace() != B_RGB32)
		return B_BAD_VALUE;
	BRect area = bounds != NULL ? *bounds : Frame();
	// Only the left-top of bounds counts, and the buffer gives the size: left 10.6 with a buffer
	// of 0..99 reads columns 10 to 109. An area partly off the screen is refused, not cut.
	area.left = floorf(area.left);
	area.top = floorf(area.top);
	area.right = area.left + buffer->Bounds().Width();
	area.bottom = area.top + buffer->Bounds().Height();
	if (!Frame().Contains(area))
		return B_BAD_VALUE;
	return kit::TheDisplay()->ReadScreen(
		area, static_cast<uint8*>(buffer->Bits()), buffer->BytesPerRow(), drawCursor);
}

rgb_color BScreen::DesktopColor()
{
	return rgb_color{0, 0, 0, 255};
}
