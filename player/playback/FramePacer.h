#ifndef ZEDIZAZI_FRAME_PACER_H
#define ZEDIZAZI_FRAME_PACER_H

#include <SupportDefs.h>

#include <FrameTimeline.h>

class Clock;

/* When a pipeline's next frame is due: the pacing strategy of a verb. The
   loop asks WaitForFrame before each frame and calls FrameDone after it. */
class FramePacer {
public:
	virtual ~FramePacer() {}

	// Counts frames from 0 again, the first due now.
	virtual void Restart() = 0;
	// Waits until the next frame is due: true when it is; false when the
	// wait ended early (an event arrived), so that the caller looks at its
	// events and asks again.
	virtual bool WaitForFrame() = 0;
	virtual void FrameDone() = 0;
};

/* Real time, without drift: frame k is due at k / fps seconds after the
   start by the clock. Behind by more than a frame (a busy machine, a stopped
   process), the frames missed are skipped rather than rushed through. The
   wait blocks: it costs no CPU. */
class RealTimePacer : public FramePacer {
public:
	RealTimePacer(Clock* clock, const FrameTimeline& timeline);

	void Restart() override;
	bool WaitForFrame() override;
	void FrameDone() override;

private:
	Clock* fClock;
	FrameTimeline fTimeline;
	bigtime_t fStart;
	int64 fFrame;
};

/* As fast as possible: every frame is due at once and none is skipped. */
class FastPacer : public FramePacer {
public:
	void Restart() override {}
	bool WaitForFrame() override { return true; }
	void FrameDone() override {}
};

#endif
