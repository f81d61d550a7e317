#ifndef ZEDIZAZI_CLOCK_TRANSPORT_H
#define ZEDIZAZI_CLOCK_TRANSPORT_H

#include <memory>

#include "Transport.h"

class Clock;
class SourceReader;

/* Plays in silence against a clock, for when there is no sound device or
   no sound is wanted: the frame "heard" is the one the clock says, counted
   from where the song started, was sought or resumed. It decodes on the
   player's thread as far as the frames shown need. */
class ClockTransport : public Transport {
public:
	explicit ClockTransport(Clock* clock);
	~ClockTransport() override;

	status_t Start(AudioSource* source, int32 windowFrames) override;
	void Stop() override;
	void SetPaused(bool paused) override;
	void Seek(int64 frame) override;
	int64 Position() override;
	bool AtEnd() override;
	status_t Error() override { return fError; }
	const std::string& ErrorMessage() override { return fErrorMessage; }
	void CopyWindow(int64 end, int64 count, float* out) override;

private:
	void _ReadTo(int64 end);

	Clock* fClock;
	AudioSource* fSource;
	std::unique_ptr<SourceReader> fReader;
	int64 fBaseFrame;
	bigtime_t fBaseTime;
	bool fPaused;
	status_t fError;
	std::string fErrorMessage;
};

#endif
