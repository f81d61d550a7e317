/*
 * Implements the view tree: geometry, attachment to a host, focus, and drawing into the host's
 * surface. Links between parents and children lead up, to work out where a view lies in the
 * target, and down, to pass attaching and detaching on. Drawing calls ask PainterFor for a painter
 * already clipped and shifted to the view, paint in the view's own coordinates and then tell the
 * host. Clip and painter are cached against one counter shared by all views, so code that changes
 * a frame, an origin or the tree must call ViewGeometryChanged.
 */
#include <View.h>

#include <string.h>

#include <algorithm>
#include <atomic>

#include <Bitmap.h>
#include <Message.h>
#include <Window.h>

#include "interface/ViewData.h"
#include "interface/WindowData.h"
#include "render/Font.h"

namespace kit {

// Sums frame position minus origin from this view up to the root; adding the result to a point in
// view coordinates gives target coordinates. With frame.left 10 and origin.x 3 inside a parent at
// 20 with origin 0, the offset is 7 + 20 = 27, so the view's left edge, its own x of 3, lands on
// pixel 30.
BPoint ViewData::OffsetInTarget() const
{
	BPoint offset(frame.left - origin.x, frame.top - origin.y);
	for (const BView* p = parent; p != nullptr; p = p->fData->parent)
		offset += BPoint(
			p->fData->frame.left - p->fData->origin.x, p->fData->frame.top - p->fData->origin.y);
	return offset;
}

// Narrows the target's rectangle level by level: the recursion reaches the root first, and each
// view can then only cut down what its parent left. A view without a host gets a default
// PixelRect.
PixelRect ViewData::ClipInTarget() const
{
	PixelRect clip;
	if (host == nullptr)
		return clip;
	Surface target = host->Target();
	// Edges are inclusive, so a target 640 pixels wide ends at 639.
	PixelRect limit = {0, 0, target.width - 1, target.height - 1};
	BPoint parentOffset(0, 0);
	if (parent != nullptr) {
		limit = parent->fData->ClipInTarget();
		// The frame is in the parent's coordinates, so the parent's offset is the one to add; this
		// view's own offset already contains its frame and origin.
		parentOffset = parent->fData->OffsetInTarget();
	}
	if (limit.IsEmpty()
		|| !CoveredSpan(frame.left + parentOffset.x, frame.right + parentOffset.x, limit.left,
			limit.right, &clip.left, &clip.right)
		|| !CoveredSpan(frame.top + parentOffset.y, frame.bottom + parentOffset.y, limit.top,
			limit.bottom, &clip.top, &clip.bottom)) {
		// The horizontal test may have filled part of clip before the vertical one failed, so a
		// fresh rectangle is returned instead.
		return PixelRect();
	}
	return clip;
}

namespace {

// Starts at 1, so that a new view's cache (generation 0) is stale.
std::atomic<uint32> sGeometryGeneration{1};

}

void ViewGeometryChanged()
{
	// One count serves all trees, so a change in one view makes the caches of all others stale
	// too. Relaxed order keeps the count itself atomic but orders no other memory.
	sGeometryGeneration.fetch_add(1, std::memory_order_relaxed);
}

// Returns null when the view has no host or no visible pixel, and callers then skip painting.
// Otherwise the pointer leads to the painter stored in this ViewData, which a later call may
// rebuild in place.
Painter* ViewData::PainterFor() const
{
	if (host == nullptr)
		return nullptr;
	// Read once, before the rebuild: if the count moves on meanwhile, the older number is stored
	// and the next call rebuilds again.
	uint32 generation = sGeometryGeneration.load(std::memory_order_relaxed);
	if (cachedGeneration != generation) {
		// The target's pixels move only with a change of size, which is a
		// change of the trees as well.
		cachedClip = ClipInTarget();
		BPoint offset = OffsetInTarget();
		cachedPainter = Painter(host->Target());
		cachedPainter.SetClip(cachedClip);
		cachedPainter.SetOrigin(offset.x, offset.y);
		cachedGeneration = generation;
	}
	return cachedClip.IsEmpty() ? nullptr : &cachedPainter;
}

SizedFont* ViewData::Font() const
{
	// The result is kept even when it is null, so a size that gave no font is not looked up again
	// until the size changes.
	if (cachedFontSize != fontSize) {
		cachedFont = SizedFont::Get(fontSize);
		cachedFontSize = fontSize;
	}
	return cachedFont;
}

}

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fData(new kit::ViewData)
{
	fData->frame = frame;
	fData->resizingMode = resizingMode;
	fData->flags = flags;
}

BView::~BView()
{
	// RemoveChild runs before the delete, so a child gets its detach hooks while it is still
	// whole, and its own destructor then finds no parent to leave. Taking children from the back
	// lets the list shrink without shifting the rest.
	while (!fData->children.empty()) {
		BView* child = fData->children.back();
		RemoveChild(child);
		delete child;
	}
	// If the view is still attached, this detaches it, which needs fData; hence the delete comes
	// last. Overrides in derived classes no longer run at this point, as those parts of the object
	// are already destroyed.
	RemoveSelf();
	delete fData;
}

void BView::AttachedToWindow()
{
}
void BView::AllAttached()
{
}
void BView::DetachedFromWindow()
{
}
void BView::AllDetached()
{
}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

// Works from the top down: the host is set and the handler added before AttachedToWindow, so that
// hook can already use Window(). AllAttached follows once the whole subtree below has been
// attached.
void BView::_Attach(kit::ViewHost* host)
{
	kit::ViewGeometryChanged();
	fData->host = host;
	BWindow* window = host->Window();
	// A host may have no window; the view then gets the same hooks but is nobody's handler.
	if (window != NULL)
		window->AddHandler(this);
	AttachedToWindow();
	for (BView* child : fData->children)
		child->_Attach(host);
	AllAttached();
}

// Children are detached first, and this view's hooks run while its host and window can still be
// reached. The host is cleared last because Window() reads it.
void BView::_Detach()
{
	kit::ViewGeometryChanged();
	for (BView* child : fData->children)
		child->_Detach();
	DetachedFromWindow();
	AllDetached();
	BWindow* window = Window();
	if (window != NULL) {
		// Without this the window would go on sending keys to a view that has left it.
		if (window->fWindowData->focus == this) {
			window->fWindowData->focus = NULL;
			window->SetPreferredHandler(NULL);
		}
		window->RemoveHandler(this);
	}
	fData->host = nullptr;
}

void BView::AddChild(BView* child, BView* before)
{
	if (child == NULL || child == this || child->fData->parent != nullptr)
		return;
	auto& children = fData->children;
	// A null before, or one that is not a child here, is not found, so the iterator is the end and
	// the child is appended. With children A and C, adding B before C gives A, B, C.
	auto at = std::find(children.begin(), children.end(), before);
	children.insert(at, child);
	child->fData->parent = this;
	kit::ViewGeometryChanged();
	// Both links are in place by now, so the attach hooks see the child in its parent. Under a
	// parent without a host, the child waits until that parent is attached.
	if (fData->host != nullptr)
		child->_Attach(fData->host);
}

bool BView::RemoveChild(BView* child)
{
	if (child == NULL || child->fData->parent != this)
		return false;
	// Detaching comes before unlinking, so the hooks still find the parent. The child is not
	// deleted: it passes to the caller.
	if (child->fData->host != nullptr)
		child->_Detach();
	auto& children = fData->children;
	children.erase(std::find(children.begin(), children.end(), child));
	child->fData->parent = nullptr;
	kit::ViewGeometryChanged();
	return true;
}

int32 BView::CountChildren() const
{
	return (int32)fData->children.size();
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return NULL;
	return fData->children[index];
}

// Searches depth first and leaves out the view itself: a match inside the first child's subtree
// wins over a second child of the same name.
BView* BView::FindView(const char* name) const
{
	if (name == NULL)
		return NULL;
	for (BView* child : fData->children) {
		if (child->Name() != NULL && strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return NULL;
}

BView* BView::Parent() const
{
	BView* parent = fData->parent;
	// The top view of a window or bitmap is not shown to its users.
	return parent != nullptr && !parent->fData->isTop ? parent : NULL;
}

bool BView::RemoveSelf()
{
	if (fData->parent == nullptr)
		return false;
	return fData->parent->RemoveChild(this);
}

BWindow* BView::Window() const
{
	return fData->host != nullptr ? fData->host->Window() : NULL;
}

void BView::Draw(BRect updateRect)
{
	(void)updateRect;
}

void BView::MouseDown(BPoint where)
{
	(void)where;
}
void BView::MouseUp(BPoint where)
{
	(void)where;
}

void BView::MouseMoved(BPoint where, uint32 code, const BMessage* dragMessage)
{
	(void)where;
	(void)code;
	(void)dragMessage;
}

void BView::WindowActivated(bool state)
{
	(void)state;
}

void BView::KeyDown(const char* bytes, int32 numBytes)
{
	(void)bytes;
	(void)numBytes;
}

void BView::KeyUp(const char* bytes, int32 numBytes)
{
	(void)bytes;
	(void)numBytes;
}

void BView::FrameMoved(BPoint newPosition)
{
	(void)newPosition;
}

void BView::FrameResized(float newWidth, float newHeight)
{
	(void)newWidth;
	(void)newHeight;
}

void BView::MakeFocus(bool focusState)
{
	BWindow* window = Window();
	if (window == NULL)
		return;
	kit::WindowData* data = window->fWindowData;
	if (focusState) {
		if (data->focus == this)
			return;
		// The new focus is recorded before the old one is told to let go. The nested call then
		// finds that it is no longer the focus and leaves the new view and preferred handler
		// alone; in the other order it would clear nothing but notify too early.
		BView* previous = data->focus;
		data->focus = this;
		window->SetPreferredHandler(this);
		if (previous != NULL)
			previous->MakeFocus(false);
	} else if (data->focus == this) {
		data->focus = NULL;
		window->SetPreferredHandler(NULL);
	}
}

bool BView::IsFocus() const
{
	BWindow* window = Window();
	return window != NULL && window->fWindowData->focus == this;
}

void BView::Show()
{
	fData->hidden = false;
}

void BView::Hide()
{
	fData->hidden = true;
}

bool BView::IsHidden() const
{
	return fData->hidden;
}

// The frame's size placed at the origin: a frame 100 wide and 50 high with origin (0, 20) gives
// (0, 20, 100, 70).
BRect BView::Bounds() const
{
	return BRect(fData->origin.x, fData->origin.y, fData->origin.x + fData->frame.Width(),
		fData->origin.y + fData->frame.Height());
}

BRect BView::Frame() const
{
	return fData->frame;
}

void BView::ConvertToParent(BPoint* point) const
{
	// With frame.left 10 and origin.x 3, a point at x 5 becomes 12 in the parent.
	point->x += fData->frame.left - fData->origin.x;
	point->y += fData->frame.top - fData->origin.y;
}

BPoint BView::ConvertToParent(BPoint point) const
{
	ConvertToParent(&point);
	return point;
}

void BView::ConvertToScreen(BPoint* point) const
{
	*point += fData->OffsetInTarget();
	// Without a window the point stays in target coordinates.
	if (BWindow* window = Window())
		window->ConvertToScreen(point);
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	ConvertToScreen(&point);
	return point;
}

// Undoes ConvertToScreen in reverse: the window's part first, then the offset in the target.
void BView::ConvertFromScreen(BPoint* point) const
{
	if (BWindow* window = Window())
		window->ConvertFromScreen(point);
	*point -= fData->OffsetInTarget();
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	ConvertFromScreen(&point);
	return point;
}

uint32 BView::Flags() const
{
	return fData->flags;
}

void BView::SetFlags(uint32 flags)
{
	fData->flags = flags;
}

uint32 BView::ResizingMode() const
{
	return fData->resizingMode;
}

void BView::SetResizingMode(uint32 mode)
{
	fData->resizingMode = mode;
}

void BView::MoveBy(float dh, float dv)
{
	// Only the count and the frame change here; a redraw is asked for separately, through
	// Invalidate.
	kit::ViewGeometryChanged();
	fData->frame.OffsetBy(dh, dv);
}

void BView::MoveTo(BPoint where)
{
	kit::ViewGeometryChanged();
	fData->frame.OffsetTo(where);
}

void BView::MoveTo(float x, float y)
{
	kit::ViewGeometryChanged();
	fData->frame.OffsetTo(x, y);
}

void BView::ResizeBy(float dh, float dv)
{
	kit::ViewGeometryChanged();
	fData->frame.right += dh;
	fData->frame.bottom += dv;
}

void BView::ResizeTo(float width, float height)
{
	kit::ViewGeometryChanged();
	// Width is the distance between the edges: left 10 and width 99 give right 109.
	fData->frame.right = fData->frame.left + width;
	fData->frame.bottom = fData->frame.top + height;
}

void BView::SetOrigin(BPoint where)
{
	// Raising origin.x by 5 shifts drawing and children 5 to the left, while the frame stays where
	// it is.
	kit::ViewGeometryChanged();
	fData->origin = where;
}

void BView::SetOrigin(float x, float y)
{
	kit::ViewGeometryChanged();
	fData->origin.Set(x, y);
}

BPoint BView::Origin() const
{
	return fData->origin;
}

void BView::SetDrawingMode(drawing_mode mode)
{
	fData->drawingMode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return fData->drawingMode;
}

void BView::SetPenSize(float size)
{
	fData->penSize = size;
}

float BView::PenSize() const
{
	return fData->penSize;
}

void BView::MovePenTo(BPoint where)
{
	fData->pen = where;
}

void BView::MovePenTo(float x, float y)
{
	fData->pen.Set(x, y);
}

void BView::MovePenBy(float x, float y)
{
	fData->pen += BPoint(x, y);
}

BPoint BView::PenLocation() const
{
	return fData->pen;
}

void BView::SetViewColor(rgb_color color)
{
	fData->viewColor = color;
}

void BView::SetViewColor(uchar r, uchar g, uchar b, uchar a)
{
	SetViewColor(rgb_color{r, g, b, a});
}

rgb_color BView::ViewColor() const
{
	return fData->viewColor;
}

void BView::SetHighColor(rgb_color color)
{
	fData->highColor = color;
}

void BView::SetHighColor(uchar r, uchar g, uchar b, uchar a)
{
	SetHighColor(rgb_color{r, g, b, a});
}

rgb_color BView::HighColor() const
{
	return fData->highColor;
}

void BView::SetLowColor(rgb_color color)
{
	fData->lowColor = color;
}

void BView::SetLowColor(uchar r, uchar g, uchar b, uchar a)
{
	SetLowColor(rgb_color{r, g, b, a});
}

rgb_color BView::LowColor() const
{
	return fData->lowColor;
}

void BView::SetFontSize(float size)
{
	// Sizes outside the range, 0 and 10000 included, keep the old size, and so does NaN, which
	// fails both comparisons.
	if (size > 0 && size < 10000)
		fData->fontSize = size;
}

float BView::FontSize() const
{
	return fData->fontSize;
}

void BView::GetFontHeight(font_height* height) const
{
	if (height == NULL)
		return;
	kit::SizedFont* font = fData->Font();
	*height = font != nullptr ? font->Height() : font_height{0, 0, 0};
}

float BView::StringWidth(const char* string) const
{
	return StringWidth(string, -1);
}

float BView::StringWidth(const char* string, int32 length) const
{
	if (string == NULL)
		return 0;
	kit::SizedFont* font = fData->Font();
	return font != nullptr ? font->StringWidth(string, length) : 0;
}

void BView::StrokeLine(BPoint toPoint, ::pattern p)
{
	StrokeLine(fData->pen, toPoint, p);
}

void BView::StrokeLine(BPoint start, BPoint end, ::pattern p)
{
	if (kit::Painter* painter = fData->PainterFor()) {
		painter->StrokeLine(start, end, p, fData->highColor, fData->lowColor);
		fData->host->Drew();
	}
	// The pen moves even when nothing was painted, so a chain of lines started from the pen keeps
	// its shape when part of it is clipped away.
	fData->pen = end;
}

void BView::StrokeRect(BRect rect, ::pattern p)
{
	if (kit::Painter* painter = fData->PainterFor()) {
		painter->StrokeRect(rect, p, fData->highColor, fData->lowColor);
		fData->host->Drew();
	}
}

void BView::FillRect(BRect rect, ::pattern p)
{
	if (kit::Painter* painter = fData->PainterFor()) {
		painter->FillRect(rect, p, fData->highColor, fData->lowColor);
		fData->host->Drew();
	}
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
	DrawString(string, -1, fData->pen, delta);
}

void BView::DrawString(const char* string, BPoint location, escapement_delta* delta)
{
	DrawString(string, -1, location, delta);
}

void BView::DrawString(const char* string, int32 length, escapement_delta* delta)
{
	DrawString(string, length, fData->pen, delta);
}

void BView::DrawString(const char* string, int32 length, BPoint location, escapement_delta* delta)
{
	if (string == NULL)
		return;
	kit::SizedFont* font = fData->Font();
	if (font == nullptr)
		return;
	float advance;
	if (kit::Painter* painter = fData->PainterFor()) {
		advance = painter->DrawString(font, string, length, location, delta, fData->highColor);
		fData->host->Drew();
	} else {
		// Nothing is visible, but the advance is still needed to place the pen for the next
		// string.
		advance = font->StringWidth(string, length);
	}
	// Text at (10, 20) with an advance of 35 leaves the pen at (45, 20). A null string or a
	// missing font has returned earlier and leaves it alone.
	fData->pen = BPoint(location.x + advance, location.y);
}

// Describes the bitmap's own pixels without copying them, so the surface may be used only while
// the bitmap lives. Bounds are inclusive, hence the + 1: 0 to 639 is 640 pixels.
static kit::Surface SurfaceOf(const BBitmap* bitmap)
{
	kit::Surface surface;
	BRect bounds = bitmap->Bounds();
	surface.bits = static_cast<uint8*>(bitmap->Bits());
	surface.width = bounds.IntegerWidth() + 1;
	surface.height = bounds.IntegerHeight() + 1;
	surface.bytesPerRow = bitmap->BytesPerRow();
	surface.space = bitmap->ColorSpace();
	return surface;
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, fData->pen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == NULL)
		return;
	BRect bounds = bitmap->Bounds();
	// Source and destination are the same size, so nothing is scaled: bounds (0, 0, 15, 15) at
	// (30, 40) give (30, 40, 45, 55).
	DrawBitmap(bitmap, bounds, bounds.OffsetToCopy(where));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination)
{
	if (bitmap == NULL)
		return;
	DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination)
{
	if (bitmap == NULL || bitmap->Bits() == NULL)
		return;
	if (kit::Painter* painter = fData->PainterFor()) {
		kit::Surface pixels = SurfaceOf(bitmap);
		painter->DrawBitmap(pixels, source, destination);
		// An 8-bit bitmap copied over the whole target is all the target
		// shows: a window keeps its indices for a host that takes them.
		const uint8* whole = fData->drawingMode == B_OP_COPY
			? painter->WholeIndexedCopy(pixels, source, destination)
			: nullptr;
		// The painting is already done in both cases; the two calls differ in what the host is
		// told.
		if (whole != nullptr)
			fData->host->DrewIndexed(whole, pixels.bytesPerRow);
		else
			fData->host->Drew();
	}
}

// Draws before it returns, by the same path as DrawBitmap.
void BView::DrawBitmapAsync(const BBitmap* bitmap)
{
	DrawBitmap(bitmap);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where)
{
	DrawBitmap(bitmap, where);
}

void BView::Invalidate(BRect invalRect)
{
	(void)invalRect;
	// The rectangle does not narrow anything: the request is made for the window.
	Invalidate();
}

void BView::Invalidate()
{
	BWindow* window = Window();
	// A view in a host without a window, or in none, has no update to request.
	if (window != NULL)
		window->fWindowData->RequestUpdate(window);
}

void BView::Flush() const
{
	if (BWindow* window = Window())
		window->Flush();
}

void BView::Sync() const
{
	// Without a window there is nothing to wait for.
	if (BWindow* window = Window())
		window->Sync();
}
