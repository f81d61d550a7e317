/*
 * Allocates a block of pixels in a chosen colour space and, on request, a tree of views that draw
 * into it without a window. Both constructors go through _Init(), which checks the request,
 * allocates the pixels and records the outcome in a status that callers read afterwards. The child
 * calls pass to a hidden top view, which exists only when B_BITMAP_ACCEPTS_VIEWS was given and
 * initialisation succeeded.
 */
#include <Bitmap.h>

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <View.h>

#include "interface/ViewData.h"
#include "interface/ViewHost.h"
#include "kernel/OwnerLock.h"
#include "render/Painter.h"

namespace kit {

// The views' host: Target() hands them the bitmap's own pixels, and the null Window() reflects
// that no BWindow is behind them.
struct BitmapData : public ViewHost {
	Surface Target() override { return surface; }
	BWindow* Window() override { return nullptr; }

	Surface surface;
	uint32 flags = 0;
	int32 length = 0;
	status_t status = B_NO_INIT;
	OwnerLock lock;
	BView* top = nullptr;
};

}

namespace {

/* Bytes in one row of pixels, before padding. 0 for a colour space the kit
   does not store. */
int32 RowBytes(color_space space, int32 width)
{
	switch (space) {
		case B_RGB32:
		case B_RGBA32:
		case B_RGB32_BIG:
		case B_RGBA32_BIG:
			return width * 4;
		case B_RGB24:
		case B_RGB24_BIG:
			return width * 3;
		case B_RGB16:
		case B_RGB15:
		case B_RGBA15:
		case B_RGB16_BIG:
		case B_RGB15_BIG:
		case B_RGBA15_BIG:
			return width * 2;
		case B_CMAP8:
		case B_GRAY8:
			return width;
		case B_GRAY1:
			// Eight pixels share a byte, rounded up: 10 pixels take (10 + 7) / 8 = 2 bytes.
			return (width + 7) / 8;
		default:
			return 0;
	}
}

}

BBitmap::BBitmap(
	BRect bounds, uint32 flags, color_space colorSpace, int32 bytesPerRow, screen_id screenID)
	: fData(new kit::BitmapData)
{
	(void)screenID;
	// A constructor cannot return an error, so a failure shows only in InitCheck() and IsValid().
	_Init(bounds, flags, colorSpace, bytesPerRow);
}

BBitmap::BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews, bool needsContiguous)
	: fData(new kit::BitmapData)
{
	uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0)
		| (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
	_Init(bounds, flags, colorSpace, B_ANY_BYTES_PER_ROW);
}

void BBitmap::_Init(BRect bounds, uint32 flags, color_space colorSpace, int32 bytesPerRow)
{
	fData->flags = flags;
	// The largest side a bitmap may have, in pixels; it keeps every byte
	// count well inside 32 bits.
	const float kMaxSide = 16384;
	// The negated comparisons also turn away NaN sides, for which every comparison is false.
	if (!bounds.IsValid() || !(bounds.Width() < kMaxSide) || !(bounds.Height() < kMaxSide)) {
		fData->status = B_BAD_VALUE;
		return;
	}
	// Bounds include both edges, so a rectangle from 0 to 15 is 16 pixels wide.
	int32 width = bounds.IntegerWidth() + 1;
	int32 height = bounds.IntegerHeight() + 1;
	int32 rowBytes = RowBytes(colorSpace, width);
	if (rowBytes == 0) {
		fData->status = B_BAD_VALUE;
		return;
	}
	// Rows start on a four-byte boundary.
	int32 padded = (rowBytes + 3) & ~3;
	// A caller's row length is used as given, without rounding, but must hold a full row.
	// Otherwise the padded one stands: five B_RGB24 pixels take 15 bytes, padded to 16.
	if (bytesPerRow != B_ANY_BYTES_PER_ROW) {
		if (bytesPerRow < rowBytes) {
			fData->status = B_BAD_VALUE;
			return;
		}
		padded = bytesPerRow;
	}
	// A caller's row length can make the whole larger than a length the
	// interface can report.
	int64 length = (int64)padded * height;
	if (length > INT32_MAX) {
		fData->status = B_NO_MEMORY;
		return;
	}
	fData->surface.bits = static_cast<uint8*>(calloc(1, (size_t)length));
	if (fData->surface.bits == nullptr) {
		fData->status = B_NO_MEMORY;
		return;
	}
	fData->length = (int32)length;
	fData->surface.width = width;
	fData->surface.height = height;
	fData->surface.bytesPerRow = padded;
	fData->surface.space = colorSpace;
	// A B_CMAP8 byte is an index into the palette, so white has to be looked up; elsewhere each
	// byte becomes 0xff.
	if ((flags & B_BITMAP_CLEAR_TO_WHITE) != 0)
		memset(fData->surface.bits,
			colorSpace == B_CMAP8 ? kit::IndexForColor(rgb_color{255, 255, 255, 255}) : 0xff,
			(size_t)fData->length);
	// Set before the top view is made, because Bounds() returns an empty BRect until the status is
	// B_OK.
	fData->status = B_OK;

	if ((flags & B_BITMAP_ACCEPTS_VIEWS) != 0) {
		fData->top = new BView(Bounds(), "top view", B_FOLLOW_ALL, 0);
		fData->top->fData->isTop = true;
		fData->top->_Attach(fData);
	}
}

BBitmap::~BBitmap()
{
	// The views go with the bitmap; the caller may hold its lock, which is
	// fine: the lock holds no resource of its own between calls.
	delete fData->top;
	free(fData->surface.bits);
	delete fData;
}

status_t BBitmap::InitCheck() const
{
	return fData->status;
}

bool BBitmap::IsValid() const
{
	return fData->status == B_OK;
}

void* BBitmap::Bits() const
{
	return fData->surface.bits;
}

int32 BBitmap::BitsLength() const
{
	return fData->length;
}

int32 BBitmap::BytesPerRow() const
{
	return fData->surface.bytesPerRow;
}

color_space BBitmap::ColorSpace() const
{
	return fData->surface.space;
}

BRect BBitmap::Bounds() const
{
	if (fData->status != B_OK)
		return BRect();
	// The last pixel's coordinates, hence one less than the size.
	return BRect(0, 0, fData->surface.width - 1, fData->surface.height - 1);
}

uint32 BBitmap::Flags() const
{
	return fData->flags;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space colorSpace)
{
	// Pixels are not converted: data in another colour space is dropped silently, as is an offset
	// outside the buffer.
	if (data == NULL || fData->status != B_OK || colorSpace != fData->surface.space || offset < 0
		|| length < 0 || offset >= fData->length) {
		return;
	}
	// Copies only what fits: 100 bytes at offset 950 of 1000 become 50. Subtracting avoids the
	// overflow that offset + length could cause.
	int32 count = length < fData->length - offset ? length : fData->length - offset;
	memcpy(fData->surface.bits + offset, data, (size_t)count);
}

void BBitmap::AddChild(BView* view)
{
	// Without a top view nothing happens, and the view stays the caller's.
	if (fData->top != nullptr)
		fData->top->AddChild(view);
}

bool BBitmap::RemoveChild(BView* view)
{
	return fData->top != nullptr && fData->top->RemoveChild(view);
}

int32 BBitmap::CountChildren() const
{
	return fData->top != nullptr ? fData->top->CountChildren() : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
	return fData->top != nullptr ? fData->top->ChildAt(index) : NULL;
}

BView* BBitmap::FindView(const char* viewName) const
{
	return fData->top != nullptr ? fData->top->FindView(viewName) : NULL;
}

bool BBitmap::Lock()
{
	// SetBits() does not take this lock, so threads sharing the pixels must hold it themselves.
	return fData->lock.Lock() == B_OK;
}

void BBitmap::Unlock()
{
	fData->lock.Unlock();
}

bool BBitmap::IsLocked() const
{
	return fData->lock.IsLockedByCaller();
}
