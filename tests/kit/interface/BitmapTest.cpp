/*
 * Checks how BBitmap lays out its rows, how attached views draw into its memory, how its lock
 * nests and who owns its views, and that impossible sizes fail. The tests stand alone: they build
 * their own bitmaps, draw with the bitmap locked, then read the bytes through Bits(). The last
 * test also draws each failed bitmap into a good one, whose unchanged bytes show that nothing was
 * written.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <thread>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <View.h>

namespace {

// Reports its own destruction, which shows whether the bitmap deleted the views it was given.
class CountedView : public BView {
public:
	CountedView(BRect frame, std::atomic<int>* destroyed)
		: BView(frame, "counted", B_FOLLOW_NONE, B_WILL_DRAW), fDestroyed(destroyed)
	{
	}
	~CountedView() override { (*fDestroyed)++; }

private:
	// Borrowed: the counter has to outlive the view.
	std::atomic<int>* fDestroyed;
};

}

TEST(BitmapTest, RowsArePaddedToFourBytes)
{
	struct Case {
		BRect bounds;
		color_space space;
		// Pixels times bytes per pixel, rounded up to a multiple of 4. 250 one-byte pixels take
		// 252, 7 two-byte pixels take 14 and so 16, and 5 four-byte pixels take 20 with no
		// padding. The length is that times the rows, with the last row padded too.
		int32 bytesPerRow;
		int32 length;
	} cases[] = {
		{BRect(0, 0, 249, 99), B_CMAP8, 252, 252 * 100},
		{BRect(0, 0, 4, 2), B_CMAP8, 8, 24},
		{BRect(0, 0, 4, 2), B_RGB32, 20, 60},
		{BRect(0, 0, 0, 0), B_CMAP8, 4, 4},
		{BRect(0, 0, 6, 1), B_RGB16, 16, 32},
	};
	for (const Case& c : cases) {
		BBitmap bitmap(c.bounds, c.space);
		ASSERT_EQ(bitmap.InitCheck(), B_OK);
		EXPECT_EQ(bitmap.BytesPerRow(), c.bytesPerRow);
		EXPECT_EQ(bitmap.BitsLength(), c.length);
		EXPECT_EQ(bitmap.ColorSpace(), c.space);
		EXPECT_EQ(bitmap.Bounds(), c.bounds);
		EXPECT_NE(bitmap.Bits(), nullptr);
	}
	// A right edge of -1 makes a width of no pixels; BRect(0, 0, 0, 0) above is the smallest that
	// works, with one.
	BBitmap invalid(BRect(0, 0, -1, 5), B_CMAP8);
	EXPECT_NE(invalid.InitCheck(), B_OK);
	EXPECT_EQ(invalid.Bits(), nullptr);
}

TEST(BitmapTest, AttachedViewsDrawIntoThePixels)
{
	BBitmap bitmap(BRect(0, 0, 3, 1), B_RGB32, true);
	BView* view = new BView(bitmap.Bounds(), "v", B_FOLLOW_NONE, B_WILL_DRAW);
	bitmap.AddChild(view);
	EXPECT_EQ(bitmap.CountChildren(), 1);
	// Attached to a bitmap, the view has no window, yet it can draw.
	EXPECT_EQ(view->Window(), nullptr);
	ASSERT_TRUE(bitmap.Lock());
	view->SetHighColor(255, 64, 0);
	view->FillRect(view->Bounds());
	// Makes sure the drawing is in memory before the bytes are read.
	view->Sync();
	bitmap.Unlock();
	// In memory: blue, green, red, then the unused byte.
	const uint8* pixel = static_cast<const uint8*>(bitmap.Bits());
	EXPECT_EQ(pixel[0], 0);
	EXPECT_EQ(pixel[1], 64);
	EXPECT_EQ(pixel[2], 255);

	BBitmap cmap(BRect(0, 0, 3, 1), B_CMAP8, true);
	BView* cmapView = new BView(cmap.Bounds(), "v", B_FOLLOW_NONE, B_WILL_DRAW);
	cmap.AddChild(cmapView);
	cmap.Lock();
	rgb_color color = {96, 128, 255, 255};
	cmapView->SetHighColor(color);
	cmapView->FillRect(cmapView->Bounds());
	// No Sync in this half: the fill must be in the pixels once the bitmap is unlocked.
	cmap.Unlock();
	const color_map* map = system_colors();
	uint8 index = static_cast<const uint8*>(cmap.Bits())[0];
	// index_map is indexed by five bits each of red, green and blue. Here they are 12, 16 and 31,
	// so the entry is 12 * 1024 + 16 * 32 + 31 = 12831.
	EXPECT_EQ(index, map->index_map[((96 >> 3) << 10) | ((128 >> 3) << 5) | (255 >> 3)]);
}

TEST(BitmapTest, OneLockForAllThreadsAndViewsGoWithTheBitmap)
{
	std::atomic<int> destroyed{0};
	BBitmap* bitmap = new BBitmap(BRect(0, 0, 9, 9), B_CMAP8, true);
	bitmap->AddChild(new CountedView(bitmap->Bounds(), &destroyed));
	bitmap->AddChild(new CountedView(BRect(2, 2, 5, 5), &destroyed));

	ASSERT_TRUE(bitmap->Lock());
	// The lock nests for its owner: after two locks, one unlock still leaves it held.
	ASSERT_TRUE(bitmap->Lock());
	EXPECT_TRUE(bitmap->IsLocked());
	// Starts as true, so the check passes only if the other thread really got false. IsLocked
	// answers for the calling thread, not for the bitmap as a whole.
	bool lockedElsewhere = true;
	std::thread([&] { lockedElsewhere = bitmap->IsLocked(); }).join();
	EXPECT_FALSE(lockedElsewhere);
	bitmap->Unlock();
	EXPECT_TRUE(bitmap->IsLocked());

	// Deleted while still locked, as a window does with its bitmap.
	delete bitmap;
	// The bitmap deletes its attached views, so the test does not.
	EXPECT_EQ(destroyed.load(), 2);
}

TEST(BitmapTest, HostileSizesFailAndNothingIsWritten)
{
	struct Case {
		const char* name;
		BRect bounds;
		color_space space;
		int32 bytesPerRow;
	};
	const float kNaN = NAN;
	const float kInfinity = INFINITY;
	// The first row length times 4 rows is 2^32, which wraps to 0 in 32 bits; the second times 2
	// rows is 2^31, one more than an int32 holds. Ten B_RGB32 pixels need 40 bytes, so 39 is one
	// short. An edge at 16384 means 16385 pixels, one past the largest side.
	const Case cases[] = {
		{"row length times height beyond 32 bits", BRect(0, 0, 9, 3), B_CMAP8, 0x40000000},
		{"two rows just beyond the largest length", BRect(0, 0, 9, 1), B_CMAP8, 0x40000000},
		{"largest row length, many rows", BRect(0, 0, 9, 99), B_RGB32, INT32_MAX},
		{"row shorter than its pixels", BRect(0, 0, 9, 3), B_RGB32, 39},
		{"negative row length", BRect(0, 0, 9, 3), B_CMAP8, -8},
		{"wider than the largest side", BRect(0, 0, 16384, 0), B_CMAP8, B_ANY_BYTES_PER_ROW},
		{"taller than the largest side", BRect(0, 0, 0, 16384), B_RGB32, B_ANY_BYTES_PER_ROW},
		{"both sides at the limit", BRect(0, 0, 16384, 16384), B_RGB32, B_ANY_BYTES_PER_ROW},
		{"not a number", BRect(0, 0, kNaN, 3), B_CMAP8, B_ANY_BYTES_PER_ROW},
		{"infinite", BRect(0, 0, kInfinity, 3), B_CMAP8, B_ANY_BYTES_PER_ROW},
		{"far to the left", BRect(-1e30f, 0, 10, 3), B_CMAP8, B_ANY_BYTES_PER_ROW},
		{"inverted", BRect(5, 0, 4, 3), B_CMAP8, B_ANY_BYTES_PER_ROW},
		{"no colour space", BRect(0, 0, 9, 3), B_NO_COLOR_SPACE, B_ANY_BYTES_PER_ROW},
	};
	// A good bitmap the hostile ones are drawn into: it stays as it was.
	BBitmap target(BRect(0, 0, 15, 15), B_CMAP8, true);
	ASSERT_EQ(target.InitCheck(), B_OK);
	// A known value in every byte, padding included, so that a stray write shows in the count at
	// the end.
	memset(target.Bits(), 7, (size_t)target.BitsLength());
	BView* targetView = new BView(target.Bounds(), "target", B_FOLLOW_NONE, B_WILL_DRAW);
	target.AddChild(targetView);

	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BBitmap bitmap(c.bounds, B_BITMAP_ACCEPTS_VIEWS, c.space, c.bytesPerRow);
		status_t status = bitmap.InitCheck();
		EXPECT_TRUE(status == B_BAD_VALUE || status == B_NO_MEMORY) << status;
		EXPECT_EQ(bitmap.Bits(), nullptr);
		EXPECT_EQ(bitmap.BitsLength(), 0);
		// The bounds are invalid even where those asked for were fine and only the row length was
		// wrong.
		EXPECT_FALSE(bitmap.Bounds().IsValid());

		// Everything that would write into it does nothing.
		uint8 data[64];
		memset(data, 1, sizeof(data));
		bitmap.SetBits(data, sizeof(data), 0, c.space);
		BView* view = new BView(BRect(0, 0, 9, 3), "hostile", B_FOLLOW_NONE, B_WILL_DRAW);
		bitmap.AddChild(view);
		EXPECT_EQ(bitmap.CountChildren(), 0);
		EXPECT_EQ(view->Parent(), nullptr);
		// A failed bitmap can still be locked, so code that draws without checking InitCheck gets
		// through.
		ASSERT_TRUE(bitmap.Lock());
		view->FillRect(BRect(0, 0, 9, 3));
		bitmap.Unlock();
		// AddChild refused the view, so it still belongs to the test.
		delete view;

		ASSERT_TRUE(target.Lock());
		// A failed bitmap as the source must draw nothing either.
		targetView->DrawBitmap(&bitmap, BPoint(0, 0));
		targetView->Sync();
		target.Unlock();
	}
	const uint8* bits = static_cast<const uint8*>(target.Bits());
	int32 changed = 0;
	for (int32 i = 0; i < target.BitsLength(); i++)
		changed += bits[i] != 7;
	EXPECT_EQ(changed, 0);
}
