#ifndef ANALYZER_VIEW_H
#define ANALYZER_VIEW_H

#include <Font.h>
#include <GraphicsDefs.h>
#include <Rect.h>
#include <View.h>

#include <VisualizationPlugin.h>

/* Where everything of one frame goes, worked out from the view's bounds and
   its font alone. A pure computation, so that the picture's geometry can be
   checked without a font or a bitmap. All values are floats as drawn. */
struct AnalyzerLayout {
	/* The bounds inset by 3 on every side, with its top moved down to the
	   bar area's top: left L, top T, right R, bottom B. The grid fills it. */
	BRect grid;
	float barWidth;
	float barPitch;
	/* Pixels per unit of bar value. */
	float scale;
	/* Where the song's name starts on its baseline. */
	BPoint textPoint;

	/* The outline of bar i at value v: it stands on B and is v * scale tall. */
	BRect BarRect(int32 index, uint32 value) const;
	/* The bar's interior: its outline inset by 1. */
	BRect BarInterior(int32 index, uint32 value) const;
	/* The two-row peak marker of bar i at peak p: one unit above the top a
	   bar of that value would have. */
	BRect PeakRect(int32 index, uint32 peak) const;

	static AnalyzerLayout Compute(
		BRect bounds, const font_height& height, int32 barCount, int32 barSpacing);
};

/* Draws the analyzer, one whole frame at a time, into the offscreen bitmap
   it is attached to, and keeps the meter's state: the bar values and each
   bar's peak.

   Locking: the view takes no lock. The bitmap's lock guards the bar values
   and the peak state: the plug-in writes the values and the window calls
   Draw only while holding it. The song-info lock guards fSongInfo: SetSongInfo
   runs under it, and so does every Draw but the first (at the window's
   set-up, before anyone else can reach the view). */
class AnalyzerView : public BView {
public:
	/* The meter's colours. The song's name and the bars' outlines are the
	   bar colour tinted by kTextTint and kOutlineTint. */
	static constexpr rgb_color kBarColor = {96, 128, 255, 255};
	static constexpr rgb_color kPeakColor = {255, 64, 64, 255};
	static constexpr rgb_color kGridColor = {96, 96, 96, 0};
	static constexpr float kTextTint = 0.59f;
	static constexpr float kOutlineTint = 1.147f;

	AnalyzerView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	virtual ~AnalyzerView();

	/* Repaints the whole view, whatever the rectangle: background, grid, the
	   song's name, the bars and their peak markers; each bar's peak advances
	   by UpdatePeak with one clock reading for the frame. */
	virtual void Draw(BRect updateRect);

	/* Horizontal grid lines from the area's bottom row up, every
	   (height / divisions) rows truncated, while below the area's top. */
	void DrawGrid(BRect area, int32 divisions);

	/* Copies all 144 bytes of the record; the next frame shows its text. */
	void SetSongInfo(const SongInfoStruct* info);
	int32 BarCount() const;
	/* The bar values, fBarCount of them, for the plug-in to write (under the
	   bitmap's lock); the same array for the view's whole life. */
	uint32* DataPointer() const;

	/* The peak-hold rule for one bar at time now (microseconds): a peak that
	   has held for more than its hold falls by one and its hold halves; a
	   value at or above the peak takes it over with a fresh hold of 0.3 s. */
	void UpdatePeak(int32 index, bigtime_t now);

	/* A bar's peak state, for inspection. */
	uint32 PeakAt(int32 index) const { return fPeaks[index]; }
	bigtime_t PeakHoldAt(int32 index) const { return fPeakHold[index]; }
	bigtime_t PeakTimeAt(int32 index) const { return fPeakTimes[index]; }

private:
	SongInfoStruct fSongInfo;
	int32 fBarCount;
	int32 fBarSpacing;
	uint32* fBarValues;
	uint32* fPeaks;
	bigtime_t* fPeakTimes;
	bigtime_t* fPeakHold;
	rgb_color fBarColor;
	rgb_color fPeakColor;
};

#endif
