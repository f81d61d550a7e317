#include "LiveTransport.h"

#include <chrono>
#include <exception>
#include <vector>

#include <AudioOutput.h>
#include <AudioSource.h>

#include "Failure.h"

LiveTransport::LiveTransport(AudioOutput* output)
	: fOutput(output), fSource(NULL), fWindowFrames(0), fSampleRate(0), fQuit(false), fDone(false),
	  fPaused(false), fPausedAt(0), fSeekPending(false), fSeekTarget(0), fSegmentStart(0),
	  fWritten(0), fEnded(false), fError(B_OK)
{
}

LiveTransport::~LiveTransport()
{
	Stop();
}

status_t LiveTransport::Start(AudioSource* source, int32 windowFrames)
{
	Stop();
	fSource = source;
	fWindowFrames = windowFrames;
	fSampleRate = source->SampleRate();
	// The window, the chunk in flight and a generous output latency.
	fHistory.reset(new SampleHistory(
		source->ChannelCount(), windowFrames + 2 * kChunkFrames + (int64)fSampleRate * 2));
	fQuit = false;
	fDone = false;
	fPaused = false;
	fPausedAt = 0;
	fEnded = false;
	fError = B_OK;
	fErrorMessage.clear();
	fSegmentStart = 0;
	fWritten = 0;
	// The thread starts with a seek to the start, which also fills the
	// history with the frames before it.
	fSeekPending = true;
	fSeekTarget = 0;
	fThread = std::thread(&LiveTransport::_Run, this);
	return B_OK;
}

void LiveTransport::Stop()
{
	if (!fThread.joinable())
		return;
	{
		// A Write that began just after a flush may block again, so the
		// flush is repeated until the thread has seen the request.
		std::unique_lock<std::mutex> lock(fMutex);
		fQuit = true;
		fCondition.notify_all();
		while (!fDone) {
			lock.unlock();
			fOutput->Flush();
			lock.lock();
			fCondition.wait_for(
				lock, std::chrono::milliseconds(kStopRetry), [this] { return fDone; });
		}
	}
	fThread.join();
	fSource = NULL;
}

void LiveTransport::SetPaused(bool paused)
{
	if (!fThread.joinable())
		return;
	int64 position = paused ? Position() : 0;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (paused == fPaused)
			return;
		fPaused = paused;
		if (paused) {
			// What is buffered is dropped at once, and playing resumes
			// where the sound stopped.
			fPausedAt = position;
			fSeekTarget = position;
			fSeekPending = true;
		}
		fCondition.notify_all();
	}
	if (paused)
		fOutput->Flush();
}

void LiveTransport::Seek(int64 frame)
{
	if (!fThread.joinable())
		return;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fSeekTarget = frame;
		fSeekPending = true;
		if (fPaused)
			fPausedAt = frame;
		fEnded = false;
		fCondition.notify_all();
	}
	// A Write blocked on a full buffer returns, and the seek happens now.
	fOutput->Flush();
}

int64 LiveTransport::Position()
{
	int64 written;
	int64 start;
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (fPaused)
			return fPausedAt;
		if (fSeekPending)
			return fSeekTarget;
		written = fWritten;
		start = fSegmentStart;
	}
	bigtime_t latency = fOutput->Latency();
	int64 position = written - (int64)((__int128)latency * fSampleRate / 1000000);
	return position > start ? position : start;
}

bool LiveTransport::AtEnd()
{
	// A thread that has ended plays nothing more, whatever was asked of it.
	std::lock_guard<std::mutex> guard(fMutex);
	return (fEnded && !fSeekPending) || fDone;
}

status_t LiveTransport::Error()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fError;
}

const std::string& LiveTransport::ErrorMessage()
{
	// Set once, by the first failure, and not again until the next Start on
	// this thread: the reference stays good once the lock has been had.
	std::lock_guard<std::mutex> guard(fMutex);
	return fErrorMessage;
}

void LiveTransport::CopyWindow(int64 end, int64 count, float* out)
{
	// The analysis looks ahead of the frame's time. Where the song has not
	// been read that far yet, the window ends at the newest sample read
	// instead of with silence that is not in the song; past the song's end
	// the silence is real.
	{
		std::lock_guard<std::mutex> guard(fMutex);
		if (!fEnded && !fSeekPending && fWritten > 0 && end > fWritten)
			end = fWritten;
	}
	if (fHistory != NULL)
		fHistory->Copy(end, count, out);
}

void LiveTransport::_Fail(status_t status, const std::string& message)
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fError == B_OK) {
		fError = status;
		fErrorMessage = message;
	}
	fEnded = true;
}

status_t LiveTransport::_SeekSource(int64 frame)
{
	// The window before the target is read into the history only, so that
	// the first pictures after a seek show music rather than silence.
	int64 start = frame - fWindowFrames;
	if (start < 0)
		start = 0;
	status_t status = fSource->SeekToFrame(start);
	if (status != B_OK)
		return status;
	fHistory->Reset(start);
	std::vector<float> buffer((size_t)(kChunkFrames * fSource->ChannelCount()));
	int64 at = start;
	while (at < frame) {
		int64 want = frame - at < kChunkFrames ? frame - at : kChunkFrames;
		int64 read = fSource->ReadFrames(buffer.data(), want);
		if (read < 0)
			return (status_t)read;
		if (read == 0)
			break;
		fHistory->Write(at, buffer.data(), read);
		at += read;
	}
	return B_OK;
}

void LiveTransport::_Run()
{
	// An exception must not leave this thread: it is the song's error, said
	// as the player says it, and the thread ends.
	try {
		_Play();
	} catch (const std::exception& e) {
		std::lock_guard<std::mutex> guard(fMutex);
		if (fError == B_OK)
			fError = DescribeFailure(e, &fErrorMessage);
		// Ended and done at once: whoever sees the end then cannot see a
		// seek asked later undo it.
		fEnded = true;
		fDone = true;
		fCondition.notify_all();
		return;
	}
	std::lock_guard<std::mutex> guard(fMutex);
	fDone = true;
	fCondition.notify_all();
}

void LiveTransport::_Play()
{
	std::vector<float> buffer((size_t)(kChunkFrames * fSource->ChannelCount()));
	int64 readPosition = 0;
	std::unique_lock<std::mutex> lock(fMutex);
	while (!fQuit) {
		if (fSeekPending) {
			int64 target = fSeekTarget;
			lock.unlock();
			fOutput->Flush();
			status_t status = _SeekSource(target);
			lock.lock();
			if (status != B_OK) {
				lock.unlock();
				_Fail(status, fSource->ErrorMessage());
				lock.lock();
			}
			// A newer request supersedes this one.
			if (fSeekPending && fSeekTarget == target) {
				fSeekPending = false;
				fSegmentStart = fWritten = readPosition = target;
				if (status == B_OK)
					fEnded = false;
			}
			continue;
		}
		if (fPaused || fEnded) {
			fCondition.wait(lock);
			continue;
		}
		lock.unlock();

		int64 read = fSource->ReadFrames(buffer.data(), kChunkFrames);
		if (read <= 0) {
			if (read < 0) {
				_Fail((status_t)read, fSource->ErrorMessage());
			} else {
				// Everything is written; the song ends when it has been heard.
				fOutput->Drain();
				std::lock_guard<std::mutex> guard(fMutex);
				if (!fSeekPending)
					fEnded = true;
			}
			lock.lock();
			continue;
		}
		fHistory->Write(readPosition, buffer.data(), read);
		status_t status = fOutput->Write(buffer.data(), read);
		lock.lock();
		if (status != B_OK) {
			lock.unlock();
			_Fail(status, fOutput->ErrorMessage());
			lock.lock();
			continue;
		}
		readPosition += read;
		if (!fSeekPending)
			fWritten = readPosition;
	}
}
