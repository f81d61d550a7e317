/*
 * Due times are computed from one fixed start, so small delays never add up.
 */
#include "FramePacer.h"

#include "Clock.h"

RealTimePacer::RealTimePacer(Clock* clock, const FrameTimeline& timeline)
	: fClock(clock), fTimeline(timeline), fStart(0), fFrame(0)
{
	Restart();
}

void RealTimePacer::Restart()
{
	fStart = fClock->Now();
	fFrame = 0;
}

bool RealTimePacer::WaitForFrame()
{
	bigtime_t due = fStart + fTimeline.TimeOfFrame(fFrame);
	if (fClock->Now() >= due)
		return true;
	fClock->WaitUntil(due);
	return false;
}

void RealTimePacer::FrameDone()
{
	fFrame++;
	bigtime_t now = fClock->Now();
	bigtime_t late = now - (fStart + fTimeline.TimeOfFrame(fFrame));
	// At 50 fps, 70 ms in after frame 0, frame 4 (due at 80 ms) comes next.
	if (late > fTimeline.TimeOfFrame(1))
		fFrame = fTimeline.FrameAtTime(now - fStart) + 1;
}
