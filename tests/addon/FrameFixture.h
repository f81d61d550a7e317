/*
 * Lets tests draw the analyzer view off screen and read the picture back pixel by pixel. A test
 * sets values or a name, calls DrawAt with a chosen time and compares Pixel with the Index of a
 * colour, at positions taken from Layout. The helpers share one view, so a later draw in the same
 * test starts from what earlier ones left.
 */
#ifndef TESTS_ADDON_FRAME_FIXTURE_H
#define TESTS_ADDON_FRAME_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <KitHost.h>

#include "AnalyzerView.h"

/* The analyzer view attached to its 250 x 100 8-bit bitmap, as the window
   sets it up, with the clock in the test's hands. */
class FrameFixture : public testing::Test {
protected:
	/* The last argument makes the bitmap accept child views, which AddChild below needs. */
	FrameFixture() : fBitmap(BRect(0, 0, 249, 99), B_CMAP8, true)
	{
		fView = new AnalyzerView(fBitmap.Bounds(), "Zedizazi Bitmap", B_FOLLOW_NONE, B_WILL_DRAW);
		fBitmap.AddChild(fView);
	}

	~FrameFixture() override { kit::ReleaseRealTimeClock(); }

	void DrawAt(bigtime_t now)
	{
		kit::SetRealTimeClock(now);
		fBitmap.Lock();
		fView->Draw(BRect(10, 10, 20, 20));
		fBitmap.Unlock();
	}

	void SetValues(const uint32 (&values)[20])
	{
		memcpy(fView->DataPointer(), values, sizeof(values));
	}
	void SetAll(uint32 value)
	{
		for (int32 i = 0; i < 20; i++)
			fView->DataPointer()[i] = value;
	}
	void SetName(const char* name)
	{
		SongInfoStruct song;
		memset(&song, 0, sizeof(song));
		/* Copies at most 127 bytes, so the last byte stays zero from the memset and a longer name
		   is cut. */
		strncpy(song.songText, name, sizeof(song.songText) - 1);
		fView->SetSongInfo(&song);
	}

	uint8 Pixel(int32 x, int32 y) const
	{
		/* A row may be padded beyond its 250 pixels, so the step is BytesPerRow and not the width. */
		return static_cast<const uint8*>(fBitmap.Bits())[y * fBitmap.BytesPerRow() + x];
	}

	font_height FontHeight()
	{
		font_height height;
		fView->SetFontSize(9);
		fView->GetFontHeight(&height);
		return height;
	}

	AnalyzerLayout Layout()
	{
		return AnalyzerLayout::Compute(fBitmap.Bounds(), FontHeight(), 20, 2);
	}

	static uint8 Index(rgb_color color)
	{
		/* Five bits of each channel form the key: 96, 128, 255 gives 12, 16, 31 and so 12288 + 512
		   + 31 = 12831. */
		return system_colors()
			->index_map[((color.red >> 3) << 10) | ((color.green >> 3) << 5) | (color.blue >> 3)];
	}

	static const rgb_color kBar;
	static const rgb_color kPeak;
	static const rgb_color kGrid;
	static const rgb_color kBlack;

	BBitmap fBitmap;
	AnalyzerView* fView;
};

inline const rgb_color FrameFixture::kBar = {96, 128, 255, 255};
inline const rgb_color FrameFixture::kPeak = {255, 64, 64, 255};
inline const rgb_color FrameFixture::kGrid = {96, 96, 96, 0};
inline const rgb_color FrameFixture::kBlack = {0, 0, 0, 0};

/* Whether a pixel centre lies inside a float span by the drawing rule:
   lo - 0.5 < x < hi + 0.5. */
inline bool Covers(float lo, float hi, int32 x)
{
	/* Both bounds are exclusive: a span from 10.5 to 12.5 covers 11 and 12, but neither 10 nor 13. */
	return lo - 0.5f < x && x < hi + 0.5f;
}

#endif
