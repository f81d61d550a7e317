#include "AnalyzerView.h"

#include <string.h>

#include <InterfaceDefs.h>
#include <OS.h>

namespace {

// Bars in the meter and the gap between neighbours, in pixels.
const int32 kBarCount = 20;
const int32 kBarSpacing = 2;
// How long a new peak holds before it starts to fall, in microseconds.
const bigtime_t kPeakHold = 300000;
// The inset of the plot area from the view's edges, in pixels.
const float kPlotInset = 3;
const float kFontSize = 9;
const int32 kGridDivisions = 7;

const rgb_color kBlack = {0, 0, 0, 0};

}

BRect AnalyzerLayout::BarRect(int32 index, uint32 value) const
{
	float left = grid.left + index * barPitch;
	return BRect(left, grid.bottom - value * scale, left + barWidth, grid.bottom);
}

BRect AnalyzerLayout::BarInterior(int32 index, uint32 value) const
{
	return BarRect(index, value).InsetBySelf(1, 1);
}

BRect AnalyzerLayout::PeakRect(int32 index, uint32 peak) const
{
	float left = grid.left + index * barPitch;
	float top = grid.bottom - peak * scale;
	return BRect(left, top - 2, left + barWidth, top - 1);
}

AnalyzerLayout AnalyzerLayout::Compute(
	BRect bounds, const font_height& height, int32 barCount, int32 barSpacing)
{
	BRect plot = bounds.InsetBySelf(kPlotInset, kPlotInset);
	AnalyzerLayout layout;
	layout.barWidth = (plot.right - plot.left - (barCount - 1) * barSpacing) / barCount;
	layout.barPitch = layout.barWidth + barSpacing;
	float top = plot.top + height.ascent + height.descent + 1;
	layout.grid = BRect(plot.left, top, plot.right, plot.bottom);
	layout.scale = (plot.bottom - top - 2) / 255;
	layout.textPoint = BPoint(plot.left, top - height.descent + height.leading);
	return layout;
}

AnalyzerView::AnalyzerView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags)
{
	fBarCount = kBarCount;
	fBarSpacing = kBarSpacing;
	memset(&fSongInfo, 0, sizeof(fSongInfo));

	fBarValues = new uint32[fBarCount];
	fPeaks = new uint32[fBarCount];
	fPeakTimes = new bigtime_t[fBarCount];
	fPeakHold = new bigtime_t[fBarCount];
	for (int32 i = 0; i < fBarCount; i++) {
		fBarValues[i] = 0;
		fPeaks[i] = 0;
		fPeakTimes[i] = 0;
		fPeakHold[i] = 0;
	}

	SetViewColor(B_TRANSPARENT_COLOR);
	fBarColor = kBarColor;
	fPeakColor = kPeakColor;
}

AnalyzerView::~AnalyzerView()
{
	delete[] fBarValues;
	delete[] fPeaks;
	delete[] fPeakTimes;
	delete[] fPeakHold;
}

void AnalyzerView::Draw(BRect updateRect)
{
	(void)updateRect;
	BRect bounds = Bounds();
	bigtime_t now = real_time_clock_usecs();

	SetLowColor(kBlack);
	SetFontSize(kFontSize);
	font_height height;
	GetFontHeight(&height);
	AnalyzerLayout layout = AnalyzerLayout::Compute(bounds, height, fBarCount, fBarSpacing);

	SetHighColor(kBlack);
	FillRect(bounds, B_SOLID_HIGH);
	DrawGrid(layout.grid, kGridDivisions);

	// The name is drawn again before every bar, always at the same place, so
	// it lies over the bars to its left and under the last one. Its length
	// stops at the record's end even when the record holds no zero byte.
	const char* text = reinterpret_cast<const char*>(&fSongInfo);
	int32 textLength = (int32)strnlen(text, sizeof(fSongInfo));
	rgb_color textColor = tint_color(fBarColor, kTextTint);
	rgb_color outlineColor = tint_color(fBarColor, kOutlineTint);

	for (int32 i = 0; i < fBarCount; i++) {
		UpdatePeak(i, now);

		SetHighColor(textColor);
		DrawString(text, textLength, layout.textPoint, NULL);

		BRect bar = layout.BarRect(i, fBarValues[i]);
		SetHighColor(outlineColor);
		StrokeRect(bar, B_SOLID_HIGH);
		bar.InsetBySelf(1, 1);
		SetHighColor(fBarColor);
		FillRect(bar, B_SOLID_HIGH);

		SetHighColor(fPeakColor);
		FillRect(layout.PeakRect(i, fPeaks[i]), B_SOLID_HIGH);
	}
	Sync();
}

void AnalyzerView::DrawGrid(BRect area, int32 divisions)
{
	float step = divisions > 0 ? (area.bottom - area.top) / divisions : 0;
	SetHighColor(kGridColor);
	int32 y = (int32)area.bottom;
	int32 rowStep = (int32)step;
	while ((float)y > area.top) {
		StrokeLine(BPoint(area.left, y), BPoint(area.right, y), B_SOLID_HIGH);
		// An area shorter than its divisions has a step of 0: it gets its
		// bottom line once.
		if (rowStep <= 0)
			break;
		y -= rowStep;
	}
}

void AnalyzerView::SetSongInfo(const SongInfoStruct* info)
{
	memcpy(&fSongInfo, info, sizeof(fSongInfo));
}

int32 AnalyzerView::BarCount() const
{
	return fBarCount;
}

uint32* AnalyzerView::DataPointer() const
{
	return fBarValues;
}

void AnalyzerView::UpdatePeak(int32 index, bigtime_t now)
{
	if (fPeaks[index] != 0) {
		bigtime_t elapsed = now - fPeakTimes[index];
		if (elapsed > fPeakHold[index]) {
			fPeaks[index]--;
			fPeakTimes[index] = now;
			fPeakHold[index] /= 2;
		}
	}
	if (fBarValues[index] >= fPeaks[index]) {
		fPeaks[index] = fBarValues[index];
		fPeakTimes[index] = now;
		fPeakHold[index] = kPeakHold;
	}
}
