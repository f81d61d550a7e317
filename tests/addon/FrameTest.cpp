#include <gtest/gtest.h>

#include <string.h>

#include "FrameFixture.h"

namespace {

const bigtime_t kNow = 1000000000;

class FrameTest : public FrameFixture {
protected:
	// The pixel columns a float span covers.
	static void Columns(float lo, float hi, int32* first, int32* last)
	{
		*first = 0;
		while (!Covers(lo, hi, *first))
			(*first)++;
		*last = *first;
		while (Covers(lo, hi, *last + 1))
			(*last)++;
	}

	// Checks the column of bar i from the top of the plot to its bottom:
	// outline, interior and peak rows as the layout puts them.
	void ExpectBar(int32 bar, uint32 value, uint32 peak)
	{
		AnalyzerLayout layout = Layout();
		BRect outline = layout.BarRect(bar, value);
		BRect interior = layout.BarInterior(bar, value);
		BRect marker = layout.PeakRect(bar, peak);
		int32 left, right;
		Columns(outline.left, outline.right, &left, &right);
		uint8 outlineColor = Index(tint_color(kBar, 1.147f));
		for (int32 y = (int32)layout.grid.top; y <= 96; y++) {
			for (int32 x = left; x <= right; x++) {
				bool inOutline = Covers(outline.top, outline.bottom, y);
				bool edge = inOutline
					&& (x == left || x == right || !Covers(outline.top, outline.bottom, y - 1)
						|| y == 96);
				bool inInterior = Covers(interior.left, interior.right, x)
					&& Covers(interior.top, interior.bottom, y);
				bool inMarker = Covers(marker.top, marker.bottom, y);
				uint8 expected;
				if (inMarker)
					expected = Index(kPeak);
				else if (inInterior)
					expected = Index(kBar);
				else if (edge)
					expected = outlineColor;
				else
					continue; // background or grid, checked elsewhere
				ASSERT_EQ(Pixel(x, y), expected) << "bar " << bar << " at " << x << "," << y;
			}
		}
	}
};

}

TEST_F(FrameTest, BarsOfZeroSmallAndFullValue)
{
	AnalyzerLayout layout = Layout();
	float small = 1.5f / layout.scale; // v * S below 2: outline only
	uint32 values[20] = {
		0, (uint32)small, 255, 128, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
	SetValues(values);
	DrawAt(kNow);
	for (int32 bar = 0; bar < 20; bar++)
		ExpectBar(bar, values[bar], values[bar]);

	// A value of 0: a one-row outline on the bottom row, the marker right
	// above it on the two rows before.
	int32 left, right;
	Columns(layout.BarRect(0, 0).left, layout.BarRect(0, 0).right, &left, &right);
	EXPECT_EQ(Pixel(left + 2, 96), Index(tint_color(kBar, 1.147f)));
	EXPECT_EQ(Pixel(left + 2, 95), Index(kPeak));
	EXPECT_EQ(Pixel(left + 2, 94), Index(kPeak));
	EXPECT_EQ(Pixel(left + 2, 93), Index(kBlack));

	// Full value: the marker covers T and T + 1, the outline starts at T + 2.
	int32 top = (int32)layout.grid.top;
	Columns(layout.BarRect(2, 0).left, layout.BarRect(2, 0).right, &left, &right);
	EXPECT_EQ(Pixel(left + 3, top), Index(kPeak));
	EXPECT_EQ(Pixel(left + 3, top + 1), Index(kPeak));
	EXPECT_EQ(Pixel(left + 3, top + 2), Index(tint_color(kBar, 1.147f)));
	EXPECT_EQ(Pixel(left + 3, top + 3), Index(kBar));

	// The small bar has no interior at all.
	Columns(layout.BarRect(1, 0).left, layout.BarRect(1, 0).right, &left, &right);
	for (int32 y = top; y <= 96; y++) {
		for (int32 x = left; x <= right; x++)
			EXPECT_NE(Pixel(x, y), Index(kBar)) << x << "," << y;
	}
}

TEST_F(FrameTest, APeakAboveItsBarLeavesAGap)
{
	SetAll(200);
	DrawAt(kNow);
	SetAll(50);
	DrawAt(kNow + 100000);
	for (int32 bar = 0; bar < 20; bar++)
		ExpectBar(bar, 50, 200);
	// Between the marker's bottom and the bar's top only background or grid.
	AnalyzerLayout layout = Layout();
	int32 left, right;
	Columns(layout.BarRect(4, 0).left, layout.BarRect(4, 0).right, &left, &right);
	for (int32 y = 0; y < 100; y++) {
		bool gap = !Covers(layout.PeakRect(4, 200).top, layout.PeakRect(4, 200).bottom, y)
			&& y < layout.BarRect(4, 50).top - 0.5f && y > layout.PeakRect(4, 200).bottom + 0.5f;
		if (gap) {
			uint8 pixel = Pixel(left + 1, y);
			EXPECT_TRUE(pixel == Index(kBlack) || pixel == Index(kGrid)) << y;
		}
	}
}

TEST_F(FrameTest, BackgroundAndGridShowInTheGapsBetweenBars)
{
	SetAll(255);
	DrawAt(kNow);
	AnalyzerLayout layout = Layout();
	// Outside the plot area: black.
	for (int32 x = 0; x < 250; x++) {
		EXPECT_EQ(Pixel(x, 0), Index(kBlack));
		EXPECT_EQ(Pixel(x, 99), Index(kBlack));
	}
	// In the gap between bar 0 and bar 1, the grid rows and black.
	int32 gapX = 14;
	ASSERT_FALSE(Covers(layout.BarRect(0, 0).left, layout.BarRect(0, 0).right, gapX));
	ASSERT_FALSE(Covers(layout.BarRect(1, 0).left, layout.BarRect(1, 0).right, gapX));
	float step = (layout.grid.bottom - layout.grid.top) / 7;
	for (int32 y = (int32)layout.grid.top + 1; y <= 96; y++) {
		bool gridRow = (96 - y) % (int32)step == 0;
		EXPECT_EQ(Pixel(gapX, y), gridRow ? Index(kGrid) : Index(kBlack)) << y;
	}
}

TEST_F(FrameTest, AnyUpdateRectangleGivesTheSamePicture)
{
	SetAll(90);
	SetName("Same picture");
	DrawAt(kNow);
	std::vector<uint8> first(static_cast<uint8*>(fBitmap.Bits()),
		static_cast<uint8*>(fBitmap.Bits()) + fBitmap.BitsLength());
	kit::SetRealTimeClock(kNow);
	fBitmap.Lock();
	fView->Draw(BRect(0, 0, 0, 0));
	fBitmap.Unlock();
	std::vector<uint8> second(static_cast<uint8*>(fBitmap.Bits()),
		static_cast<uint8*>(fBitmap.Bits()) + fBitmap.BitsLength());
	EXPECT_EQ(first, second);
}

TEST_F(FrameTest, TheSongsNameLiesOverBarsZeroToEighteenAndUnderBarNineteen)
{
	// First the name alone, over empty bars: where its pixels fall.
	const char* name = "gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy gjpqy";
	SetName(name);
	SetAll(0);
	DrawAt(kNow);
	uint8 text = Index(tint_color(kBar, 0.59f));
	std::vector<std::pair<int32, int32>> glyphPixels;
	for (int32 y = 0; y < 100; y++) {
		for (int32 x = 0; x < 250; x++) {
			if (Pixel(x, y) == text)
				glyphPixels.push_back({x, y});
		}
	}
	ASSERT_FALSE(glyphPixels.empty());

	// Then full bars and markers: where the name meets them, it shows over
	// bars 0 to 18 and not over bar 19.
	SetAll(255);
	DrawAt(kNow + 1);
	AnalyzerLayout layout = Layout();
	int over = 0, under = 0;
	for (auto [x, y] : glyphPixels) {
		for (int32 bar = 0; bar < 20; bar++) {
			BRect outline = layout.BarRect(bar, 255);
			BRect marker = layout.PeakRect(bar, 255);
			bool inBar = Covers(outline.left, outline.right, x)
				&& (Covers(outline.top, outline.bottom, y) || Covers(marker.top, marker.bottom, y));
			if (!inBar)
				continue;
			if (bar < 19) {
				EXPECT_EQ(Pixel(x, y), text) << "bar " << bar << " at " << x << "," << y;
				over++;
			} else {
				EXPECT_NE(Pixel(x, y), text) << "bar 19 at " << x << "," << y;
				under++;
			}
		}
	}
	EXPECT_GT(over, 0);
	EXPECT_GT(under, 0);
}

TEST_F(FrameTest, TheNameIsTheRecordsCopyUpToItsEnd)
{
	// The player's record may go or change after SongInfo: the copy is drawn.
	SongInfoStruct* song = new SongInfoStruct;
	memset(song, 0, sizeof(*song));
	strcpy(song->songText, "Copied");
	fView->SetSongInfo(song);
	memset(song, 'X', sizeof(*song));
	delete song;
	DrawAt(kNow);
	std::vector<uint8> copied(static_cast<uint8*>(fBitmap.Bits()),
		static_cast<uint8*>(fBitmap.Bits()) + fBitmap.BitsLength());
	SetName("Copied");
	DrawAt(kNow);
	EXPECT_EQ(copied,
		std::vector<uint8>(static_cast<uint8*>(fBitmap.Bits()),
			static_cast<uint8*>(fBitmap.Bits()) + fBitmap.BitsLength()));

	// A record with no zero byte at all is drawn to its end, never beyond.
	SongInfoStruct full;
	memset(&full, 'W', sizeof(full));
	fView->SetSongInfo(&full);
	DrawAt(kNow);
	uint8 text = Index(tint_color(kBar, 0.59f));
	int textPixels = 0;
	for (int32 x = 0; x < 250; x++) {
		for (int32 y = 0; y < 20; y++)
			textPixels += Pixel(x, y) == text;
	}
	EXPECT_GT(textPixels, 0);

	// An empty name draws no text.
	SetName("");
	DrawAt(kNow);
	for (int32 y = 0; y < 100; y++) {
		for (int32 x = 0; x < 250; x++)
			ASSERT_NE(Pixel(x, y), text);
	}
}
