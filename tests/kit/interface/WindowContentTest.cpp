#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <Bitmap.h>
#include <KitHost.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

/* A window whose content is one 8-bit bitmap copied over all of it hands a
   capture that bitmap's indices as well as its pixels; any other content
   hands the pixels alone. Where the indices are given, they and the colours
   given with them must make exactly the pixels. */

namespace {

const int32 kWidth = 40;
const int32 kHeight = 30;

/* A view that draws a bitmap, fills its bounds, or draws nothing. */
class LayerView : public BView {
public:
	enum Kind { kBitmap, kFill, kNothing };

	LayerView(BRect frame, Kind kind) : BView(frame, "layer", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		fKind = kind;
		SetViewColor(B_TRANSPARENT_COLOR);
	}

	void Draw(BRect) override
	{
		if (fKind == kFill) {
			SetHighColor(rgb_color{200, 30, 60, 255});
			FillRect(Bounds());
		} else if (fKind == kBitmap && fBitmap != NULL) {
			SetDrawingMode(fMode);
			if (fScaled)
				DrawBitmap(fBitmap, Bounds());
			else
				DrawBitmap(fBitmap, fWhere);
		}
	}

	Kind fKind;
	const BBitmap* fBitmap = NULL;
	BPoint fWhere = BPoint(0, 0);
	bool fScaled = false;
	drawing_mode fMode = B_OP_COPY;
};

/* The bitmap the views draw: every index at some pixel, in no simple order. */
BBitmap* MakeBitmap(BRect bounds, color_space space)
{
	BBitmap* bitmap = new BBitmap(bounds, space);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	const int32 rows = bounds.IntegerHeight() + 1;
	for (int32 i = 0; i < bitmap->BytesPerRow() * rows; i++)
		bits[i] = uint8(i * 37 + (i >> 8) * 11);
	return bitmap;
}

/* What a capture was handed, copied on the window's thread. */
struct Taken {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;
	bool indexed = false;
	std::vector<uint8> indices;
	std::vector<uint32> colors;
};

void Take(const kit::WindowContent& content, void* cookie)
{
	Taken* taken = static_cast<Taken*>(cookie);
	taken->width = content.width;
	taken->height = content.height;
	taken->pixels.resize((size_t)content.width * content.height);
	for (int32 y = 0; y < content.height; y++) {
		memcpy(taken->pixels.data() + (size_t)y * content.width,
			content.bits + (size_t)y * content.bytesPerRow, (size_t)content.width * 4);
	}
	taken->indexed = content.indices != NULL;
	if (!taken->indexed)
		return;
	taken->indices.resize((size_t)content.width * content.height);
	for (int32 y = 0; y < content.height; y++) {
		memcpy(taken->indices.data() + (size_t)y * content.width,
			content.indices + (size_t)y * content.indexBytesPerRow, (size_t)content.width);
	}
	taken->colors.assign(content.colors, content.colors + 256);
}

Taken Capture(BWindow* window)
{
	Taken taken;
	EXPECT_EQ(kit::CaptureWindow(BMessenger(window), Take, &taken), B_OK);
	return taken;
}

/* The indices, through the colours, are the pixels; and they are the
   bitmap's, from the pixel of it that lies on the window's top left. */
void ExpectIndicesMakePixels(const Taken& taken, const BBitmap* bitmap, BPoint where)
{
	ASSERT_EQ(taken.width, kWidth);
	ASSERT_EQ(taken.height, kHeight);
	const uint8* bits = static_cast<const uint8*>(bitmap->Bits());
	int32 wrong = 0;
	int32 notTheBitmaps = 0;
	for (int32 y = 0; y < kHeight; y++) {
		for (int32 x = 0; x < kWidth; x++) {
			const size_t at = (size_t)y * kWidth + x;
			wrong += taken.colors[taken.indices[at]] != taken.pixels[at];
			const uint8 source = bits[(size_t)(y - (int32)where.y) * bitmap->BytesPerRow()
				+ (size_t)(x - (int32)where.x)];
			notTheBitmaps += taken.indices[at] != source;
		}
	}
	EXPECT_EQ(wrong, 0);
	EXPECT_EQ(notTheBitmaps, 0);
}

void QuitWindow(BWindow* window)
{
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

}

TEST(WindowContentTest, OnlyOneBitmapCopiedOverTheWholeWindowGivesIndices)
{
	const BRect kWhole(0, 0, kWidth - 1, kHeight - 1);
	struct Layer {
		LayerView::Kind kind;
		BRect frame;
		// For a bitmap: where it is drawn, whether it is stretched over the
		// view, the drawing mode, its bounds and colour space.
		BPoint where;
		bool scaled;
		drawing_mode mode;
		BRect bitmapBounds;
		color_space space;
		// An opaque view colour, erased before the view draws.
		bool opaque;
	};
	const Layer kOneBitmap = {
		LayerView::kBitmap, kWhole, BPoint(0, 0), false, B_OP_COPY, kWhole, B_CMAP8, false};
	Layer larger = kOneBitmap;
	larger.where = BPoint(-5, -3);
	larger.bitmapBounds = BRect(0, 0, kWidth + 9, kHeight + 9);
	Layer moved = kOneBitmap;
	moved.where = BPoint(1, 0);
	Layer scaled = kOneBitmap;
	scaled.scaled = true;
	scaled.bitmapBounds = BRect(0, 0, kWidth / 2 - 1, kHeight / 2 - 1);
	Layer over = kOneBitmap;
	over.mode = B_OP_OVER;
	Layer rgb = kOneBitmap;
	rgb.space = B_RGB32;
	Layer inset = kOneBitmap;
	inset.frame = BRect(2, 2, kWidth - 1, kHeight - 1);
	const Layer kCorner = {LayerView::kFill, BRect(0, 0, 9, 9), BPoint(0, 0), false, B_OP_COPY,
		kWhole, B_CMAP8, false};
	const Layer kBelow = {
		LayerView::kFill, kWhole, BPoint(0, 0), false, B_OP_COPY, kWhole, B_CMAP8, false};
	const Layer kEmpty = {LayerView::kNothing, BRect(0, 0, 9, 9), BPoint(0, 0), false, B_OP_COPY,
		kWhole, B_CMAP8, false};
	Layer erased = kEmpty;
	erased.opaque = true;

	const struct {
		const char* name;
		std::vector<Layer> layers;
		bool indexed;
		// The window keeps its indices (SetWindowIndicesKept).
		bool kept = true;
	} kCases[] = {
		{"one bitmap the window's size", {kOneBitmap}, true},
		{"one bitmap, the window keeping no indices", {kOneBitmap}, false, false},
		{"a larger bitmap covering the window", {larger}, true},
		{"a bitmap a pixel off", {moved}, false},
		{"a smaller bitmap stretched over the window", {scaled}, false},
		{"a bitmap drawn with B_OP_OVER", {over}, false},
		{"a 32-bit bitmap", {rgb}, false},
		{"a bitmap in a view that leaves a margin", {inset}, false},
		{"a bitmap, then a second view filling a corner", {kOneBitmap, kCorner}, false},
		{"a fill, then a bitmap over all of it", {kBelow, kOneBitmap}, true},
		{"a bitmap, then a view that draws nothing", {kOneBitmap, kEmpty}, true},
		{"a bitmap, then a view erased to its colour", {kOneBitmap, erased}, false},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		BWindow* window = new BWindow(
			BRect(50, 50, 50 + kWidth - 1, 50 + kHeight - 1), "content", B_TITLED_WINDOW, 0);
		std::vector<BBitmap*> bitmaps;
		const BBitmap* drawn = NULL;
		BPoint where;
		for (const Layer& layer : c.layers) {
			LayerView* view = new LayerView(layer.frame, layer.kind);
			if (layer.opaque)
				view->SetViewColor(20, 40, 200);
			if (layer.kind == LayerView::kBitmap) {
				bitmaps.push_back(MakeBitmap(layer.bitmapBounds, layer.space));
				view->fBitmap = drawn = bitmaps.back();
				view->fWhere = where = layer.where;
				view->fScaled = layer.scaled;
				view->fMode = layer.mode;
			}
			window->AddChild(view);
		}
		EXPECT_EQ(kit::SetWindowIndicesKept(BMessenger(window), c.kept), B_OK);
		window->Show();
		Taken taken = Capture(window);
		EXPECT_EQ(taken.indexed, c.indexed);
		if (taken.indexed && c.indexed)
			ExpectIndicesMakePixels(taken, drawn, where);
		QuitWindow(window);
		for (BBitmap* bitmap : bitmaps)
			delete bitmap;
	}
}

TEST(WindowContentTest, IndicesFollowWhatTheLastUpdateDrew)
{
	// The same window from update to update: a fill drawn over the bitmap
	// takes the indices away, the bitmap alone brings them back with its
	// new content, and a size the bitmap does not cover has none.
	BWindow* window = new BWindow(
		BRect(50, 50, 50 + kWidth - 1, 50 + kHeight - 1), "updates", B_TITLED_WINDOW, 0);
	BBitmap* bitmap = MakeBitmap(BRect(0, 0, kWidth + 19, kHeight + 19), B_CMAP8);
	LayerView* view = new LayerView(BRect(0, 0, kWidth + 19, kHeight + 19), LayerView::kBitmap);
	view->fBitmap = bitmap;
	LayerView* corner = new LayerView(BRect(0, 0, 4, 4), LayerView::kNothing);
	window->AddChild(view);
	window->AddChild(corner);
	window->Show();
	// Turned on after the window first drew: its next update has them.
	ASSERT_EQ(kit::SetWindowIndicesKept(BMessenger(window), true), B_OK);

	auto redraw = [&](LayerView::Kind cornerKind) {
		ASSERT_TRUE(window->Lock());
		corner->fKind = cornerKind;
		view->Invalidate();
		window->Unlock();
	};
	ExpectIndicesMakePixels(Capture(window), bitmap, BPoint(0, 0));
	redraw(LayerView::kFill);
	EXPECT_FALSE(Capture(window).indexed);

	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 i = 0; i < bitmap->BytesPerRow() * 3; i++)
		bits[i] = uint8(255 - bits[i]);
	redraw(LayerView::kNothing);
	Taken again = Capture(window);
	ASSERT_TRUE(again.indexed);
	ExpectIndicesMakePixels(again, bitmap, BPoint(0, 0));

	// Larger than the bitmap's view: the new pixels at the edge are not the
	// bitmap's.
	ASSERT_TRUE(window->Lock());
	window->ResizeTo(kWidth + 29, kHeight + 29);
	window->Unlock();
	Taken resized = Capture(window);
	EXPECT_EQ(resized.width, kWidth + 30);
	EXPECT_FALSE(resized.indexed);
	QuitWindow(window);
	delete bitmap;
}
