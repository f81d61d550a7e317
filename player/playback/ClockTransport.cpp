/*
 * Keeps a song position by the clock alone and decodes the source only as far as callers ask. The
 * position is fBaseFrame plus the time since fBaseTime, or fBaseFrame alone while paused. A null
 * fReader means stopped. The first read or seek error is kept until the next Start.
 */
#include "ClockTransport.h"

#include <AudioSource.h>

#include "Clock.h"
#include "SourceReader.h"

ClockTransport::ClockTransport(Clock* clock)
	: fClock(clock), fSource(NULL), fBaseFrame(0), fBaseTime(0), fPaused(false), fError(B_OK)
{
}

ClockTransport::~ClockTransport()
{
	Stop();
}

status_t ClockTransport::Start(AudioSource* source, int32 windowFrames)
{
	Stop();
	status_t status = source->SeekToFrame(0);
	if (status != B_OK) {
		fError = status;
		fErrorMessage = source->ErrorMessage();
		return status;
	}
	fSource = source;
	fReader.reset(new SourceReader(source, windowFrames));
	fBaseFrame = 0;
	fBaseTime = fClock->Now();
	fPaused = false;
	fError = B_OK;
	fErrorMessage.clear();
	return B_OK;
}

void ClockTransport::Stop()
{
	fReader.reset();
	fSource = NULL;
}

void ClockTransport::SetPaused(bool paused)
{
	if (paused == fPaused || fReader == NULL)
		return;
	// Position must be read before fPaused changes, or it would leave out the time played since
	// the last base. Resuming restarts the base time, so the pause is not counted.
	if (paused)
		fBaseFrame = Position();
	else
		fBaseTime = fClock->Now();
	fPaused = paused;
}

void ClockTransport::Seek(int64 frame)
{
	if (fReader == NULL)
		return;
	status_t status = fReader->Seek(frame);
	if (status != B_OK && fError == B_OK) {
		fError = status;
		fErrorMessage = fReader->ErrorMessage();
	}
	fBaseFrame = frame;
	fBaseTime = fClock->Now();
}

int64 ClockTransport::Position()
{
	if (fReader == NULL)
		return 0;
	int64 position = fBaseFrame;
	if (!fPaused) {
		bigtime_t elapsed = fClock->Now() - fBaseTime;
		// Multiplying first, in 128 bits, keeps part seconds without overflow: 2500000
		// microseconds at 44100 Hz give 110250 frames.
		if (elapsed > 0)
			position += (int64)((__int128)elapsed * fSource->SampleRate() / 1000000);
	}
	// Past the last frame decoded, the song has ended.
	if (fReader->AtEnd() && position > fReader->DecodedEnd())
		position = fReader->DecodedEnd();
	return position;
}

bool ClockTransport::AtEnd()
{
	if (fReader == NULL || fError != B_OK)
		return true;
	int64 position = Position();
	// Reading one frame past the position lets the reader discover the end; Position is then asked
	// again, as its limit may now apply.
	_ReadTo(position + 1);
	return fReader->AtEnd() && Position() >= fReader->DecodedEnd();
}

void ClockTransport::CopyWindow(int64 end, int64 count, float* out)
{
	if (fReader == NULL)
		return;
	_ReadTo(end);
	fReader->CopyWindow(end, count, out);
}

void ClockTransport::_ReadTo(int64 end)
{
	status_t status = fReader->ReadTo(end);
	if (status != B_OK && fError == B_OK) {
		fError = status;
		fErrorMessage = fReader->ErrorMessage();
	}
}
