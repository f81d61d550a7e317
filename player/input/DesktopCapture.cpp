/*
 * Records one source of a PulseAudio server and keeps its newest samples for another thread to
 * read by frame number. Connect starts the mainloop thread and the context; Start and Restart then
 * go through _StartStream, which finds the source, sizes the history and opens the stream. From
 * there data arrives on the mainloop's thread: _Read writes each fragment to the history, advances
 * fCaptured and wakes the owner when a condition it asked for is met. Failures and source changes
 * are only recorded in the callbacks, for the owner to query and act on.
 */
#include "DesktopCapture.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include <pulse/pulseaudio.h>

#include "SampleHistory.h"

/* Holds the mainloop's lock for a scope of the owner's thread. */
struct DesktopCapture::Lock {
	explicit Lock(pa_threaded_mainloop* mainloop) : fMainloop(mainloop)
	{
		pa_threaded_mainloop_lock(fMainloop);
	}
	~Lock() { pa_threaded_mainloop_unlock(fMainloop); }

	pa_threaded_mainloop* fMainloop;
};

namespace {

// The answer to one question to the server, filled in by its callback.
struct Answer {
	// Signalled when the answer is complete, which ends the sleep in _Wait.
	pa_threaded_mainloop* mainloop;
	bool found = false;
	std::string name;
	std::string monitor;
	pa_sample_spec sampleFormat = {};
	pa_channel_map map = {};
	// Set only when listing: each source is then appended here. NULL when one source is looked up
	// by name.
	std::vector<CaptureSource>* sources = NULL;
};

// Called once per question. It signals even when the server sent nothing, since the waiting thread
// would otherwise sleep on; found then stays false.
void GotServerInfo(pa_context*, const pa_server_info* info, void* cookie)
{
	Answer* answer = (Answer*)cookie;
	if (info != NULL && info->default_sink_name != NULL) {
		answer->found = true;
		answer->name = info->default_sink_name;
	}
	pa_threaded_mainloop_signal(answer->mainloop, 0);
}

// PulseAudio calls this once per item with eol 0, then a last time with eol nonzero for the end or
// an error. Only that last call signals, so the waiter sees a finished answer. The strings belong
// to the library during the call and are copied.
void GotSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* cookie)
{
	Answer* answer = (Answer*)cookie;
	if (eol == 0 && info != NULL) {
		answer->found = info->monitor_source_name != NULL;
		if (answer->found)
			answer->monitor = info->monitor_source_name;
		return;
	}
	pa_threaded_mainloop_signal(answer->mainloop, 0);
}

// Serves both the lookup of one source and the listing of them all, with the same item-then-end
// sequence as GotSinkInfo.
void GotSourceInfo(pa_context*, const pa_source_info* info, int eol, void* cookie)
{
	Answer* answer = (Answer*)cookie;
	if (eol == 0 && info != NULL) {
		answer->found = true;
		answer->sampleFormat = info->sample_spec;
		answer->map = info->channel_map;
		if (answer->sources != NULL) {
			CaptureSource source;
			source.name = info->name != NULL ? info->name : "";
			source.description = info->description != NULL ? info->description : "";
			source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
			answer->sources->push_back(source);
		}
		return;
	}
	pa_threaded_mainloop_signal(answer->mainloop, 0);
}

// Microseconds to frames, rounded toward zero: 5000 at 48000 Hz gives 240. The product is taken in
// 128 bits so that a long time cannot overflow it. Negative times give negative frame counts,
// which HeardPosition relies on.
int64 FramesOf(bigtime_t time, int32 rate)
{
	return (int64)((__int128)time * rate / 1000000);
}

}

// Contacts nothing yet. INT64_MAX in fWakeAt means that no frame is being waited for.
DesktopCapture::DesktopCapture(const char* applicationName)
	: fApplicationName(applicationName), fMainloop(NULL), fContext(NULL), fStream(NULL),
	  fPeakStream(NULL), fSampleRate(0), fChannelCount(0), fHistoryTime(0), fIdle(false),
	  fCaptured(0), fSoundEnd(0), fSuspended(false), fWakeAt(INT64_MAX), fWakeOnSound(false),
	  fSourceChanged(false), fLatencyOffset(0), fError(B_OK)
{
}

DesktopCapture::~DesktopCapture()
{
	if (fMainloop == NULL)
		return;
	{
		// The inner scope releases the lock before the mainloop is stopped: stopping joins its
		// thread, which needs that lock to finish, so holding it would deadlock.
		Lock lock(fMainloop);
		_StopStream();
		if (fContext != NULL) {
			// The callbacks are detached first, so that disconnecting does not call back into an
			// object being destroyed.
			pa_context_set_state_callback(fContext, NULL, NULL);
			pa_context_set_subscribe_callback(fContext, NULL, NULL);
			pa_context_disconnect(fContext);
			pa_context_unref(fContext);
			fContext = NULL;
		}
	}
	pa_threaded_mainloop_stop(fMainloop);
	pa_threaded_mainloop_free(fMainloop);
}

status_t DesktopCapture::Connect()
{
	if (fMainloop == NULL) {
		fMainloop = pa_threaded_mainloop_new();
		if (fMainloop == NULL || pa_threaded_mainloop_start(fMainloop) < 0) {
			_Fail(B_NO_MEMORY, "cannot start the sound server's client thread");
			return fError;
		}
	}
	Lock lock(fMainloop);
	// A context is made only once; a further call just returns the stored status.
	if (fContext != NULL)
		return fError;
	fContext = pa_context_new(pa_threaded_mainloop_get_api(fMainloop), fApplicationName.c_str());
	if (fContext == NULL) {
		_Fail(B_NO_MEMORY, "cannot make a sound server client");
		return fError;
	}
	pa_context_set_state_callback(fContext, _ContextState, this);
	pa_context_set_subscribe_callback(
		fContext,
		[](pa_context* context, pa_subscription_event_type_t type, uint32 index, void* self) {
			_Subscribed(context, (int)type, index, self);
		},
		this);
	if (pa_context_connect(fContext, NULL, PA_CONTEXT_NOAUTOSPAWN, NULL) < 0)
		return _ServerError("cannot reach the sound server");
	// Waiting releases the mainloop's lock while it sleeps, and _ContextState signals each change.
	// The state is read again after each wake-up, because other callbacks signal the same
	// mainloop.
	while (true) {
		pa_context_state_t state = pa_context_get_state(fContext);
		if (state == PA_CONTEXT_READY)
			break;
		if (!PA_CONTEXT_IS_GOOD(state))
			return _ServerError("cannot reach the sound server");
		pa_threaded_mainloop_wait(fMainloop);
	}
	// The default output's changes come as changes of the server.
	pa_operation* operation =
		pa_context_subscribe(fContext, PA_SUBSCRIPTION_MASK_SERVER, NULL, NULL);
	if (operation != NULL)
		pa_operation_unref(operation);
	return B_OK;
}

status_t DesktopCapture::ListSources(std::vector<CaptureSource>* sources)
{
	sources->clear();
	if (fContext == NULL)
		return B_NO_INIT;
	Lock lock(fMainloop);
	Answer answer;
	answer.mainloop = fMainloop;
	answer.sources = sources;
	// The answer lives on this stack frame, which is sound only because _Wait returns after the
	// operation has ended or been cancelled.
	if (!_Wait(pa_context_get_source_info_list(fContext, GotSourceInfo, &answer)))
		return _ServerError("the sound server did not list its sources");
	return B_OK;
}

status_t DesktopCapture::Start(const std::string& source, bigtime_t history)
{
	if (fContext == NULL)
		return B_NO_INIT;
	Lock lock(fMainloop);
	_StopStream();
	// Written under the mainloop's lock, since _Subscribed and _StreamState read it on the
	// mainloop's thread.
	fRequestedSource = source;
	fHistoryTime = history;
	return _StartStream();
}

status_t DesktopCapture::Restart()
{
	if (fContext == NULL)
		return B_NO_INIT;
	Lock lock(fMainloop);
	_StopStream();
	// The kept request is resolved anew, so an empty one finds whatever output is the default now.
	return _StartStream();
}

void DesktopCapture::Stop()
{
	if (fMainloop == NULL)
		return;
	Lock lock(fMainloop);
	// The history and the counts stay, so CopyWindow can still read what was captured.
	_StopStream();
}

void DesktopCapture::SetLatencyOffset(bigtime_t offset)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fLatencyOffset = offset;
}

int64 DesktopCapture::Captured()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fCaptured;
}

int64 DesktopCapture::HeardPosition()
{
	// Relative to what has been read: the sound being heard now, which for
	// a monitor lies before the end of what was read (negative).
	int64 latency = 0;
	if (fStream != NULL) {
		Lock lock(fMainloop);
		pa_usec_t usec = 0;
		int negative = 0;
		// Fails while the stream has no timing yet; the latency then stays 0 and the end of the
		// capture is taken as what is heard.
		if (pa_stream_get_latency(fStream, &usec, &negative) == 0)
			latency = negative ? -(int64)usec : (int64)usec;
	}
	std::lock_guard<std::mutex> guard(fMutex);
	// With 48000 frames captured at 48000 Hz, a latency of -20000 and no offset, this is 48000 -
	// 960 = 47040. An offset of 100000 moves it a further 4800 frames back, to 42240. The result
	// is held between 0 and fCaptured.
	int64 heard = fCaptured + FramesOf(latency - fLatencyOffset, fSampleRate);
	return heard < 0 ? 0 : heard > fCaptured ? fCaptured : heard;
}

// The caller provides room for count times ChannelCount() floats. Before the first stream there is
// no history, and zeros are written instead.
void DesktopCapture::CopyWindow(int64 end, int64 count, float* out)
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fHistory != NULL)
		fHistory->Copy(end, count, out);
	else
		memset(out, 0, sizeof(float) * count * fChannelCount);
}

bool DesktopCapture::Quiet()
{
	std::lock_guard<std::mutex> guard(fMutex);
	// Silence is measured in captured frames, not by the clock: at 48000 Hz it takes 48000 frames
	// without sound. A new stream therefore is not quiet at once unless suspended, and once the
	// stream is corked the difference stands still until _PeakRead moves fSoundEnd.
	return fSuspended || fCaptured - fSoundEnd >= FramesOf(kSilenceTime, fSampleRate);
}

void DesktopCapture::SetIdle(bool idle)
{
	if (fMainloop == NULL || idle == fIdle)
		return;
	Lock lock(fMainloop);
	// Remembered even without a stream, but _StartStream sets it back to false, so idleness has to
	// be asked for again after a restart.
	fIdle = idle;
	if (fStream == NULL)
		return;
	if (!idle) {
		// Leaving idle undoes both ways of entering it: the peak stream may not exist, and the
		// stream may have been left uncorked with long fragments. Uncorking a running stream
		// changes nothing.
		_StopPeakStream();
		_SetFragments(kFragmentTime);
		pa_operation* operation = pa_stream_cork(fStream, 0, NULL, NULL);
		if (operation != NULL)
			pa_operation_unref(operation);
		return;
	}
	// The peak stream is requested before the whole one is corked. If that fails, the whole stream
	// keeps running with long fragments, so sound is still noticed, only later.
	if (!_StartPeakStream()) {
		_SetFragments(kIdleFragmentTime);
		return;
	}
	pa_operation* operation = pa_stream_cork(fStream, 1, NULL, NULL);
	if (operation != NULL)
		pa_operation_unref(operation);
}

void DesktopCapture::SetWaker(const std::function<void()>& wake)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fWaker = wake;
}

void DesktopCapture::WakeAt(int64 frame)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fWakeAt = frame;
	// What was waited for may already have happened, and no later callback need follow, so the
	// owner is woken at once instead of being left to block.
	if (fCaptured >= fWakeAt || fError != B_OK || fSourceChanged)
		_Wake();
}

void DesktopCapture::WakeOnSound(bool wake)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fWakeOnSound = wake;
}

bool DesktopCapture::SourceChanged()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fSourceChanged;
}

status_t DesktopCapture::Error()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fError;
}

std::string DesktopCapture::ErrorMessage()
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fErrorMessage;
}

void DesktopCapture::_ContextState(pa_context* context, void* cookie)
{
	DesktopCapture* self = (DesktopCapture*)cookie;
	pa_context_state_t state = pa_context_get_state(context);
	if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
		std::lock_guard<std::mutex> guard(self->fMutex);
		// Without a stream, nothing is recorded here: a failure during Connect is reported by its
		// own loop through _ServerError. An error already stored is kept, so the first cause
		// remains readable.
		if (self->fError == B_OK && self->fStream != NULL) {
			self->fError = B_IO_ERROR;
			self->fErrorMessage = std::string("the sound server went away: ")
				+ pa_strerror(pa_context_errno(context));
			self->_Wake();
		}
	}
	pa_threaded_mainloop_signal(self->fMainloop, 0);
}

void DesktopCapture::_Subscribed(pa_context* context, int type, uint32 index, void* cookie)
{
	(void)index;
	DesktopCapture* self = (DesktopCapture*)cookie;
	// Only a capture that follows the default output cares; a named source stays as it is.
	if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER
		|| !self->fRequestedSource.empty() || self->fStream == NULL)
		return;
	// Asked without waiting: this runs on the mainloop's thread.
	pa_operation* operation = pa_context_get_server_info(
		context,
		[](pa_context*, const pa_server_info* info, void* cookie) {
			// A source may have been named since the question was asked.
			DesktopCapture* self = (DesktopCapture*)cookie;
			// The server also reports changes that leave the default output alone, so its name is
			// compared with the one _StartStream stored.
			if (info == NULL || info->default_sink_name == NULL || self->fStream == NULL
				|| !self->fRequestedSource.empty() || self->fDefaultSink == info->default_sink_name)
				return;
			std::lock_guard<std::mutex> guard(self->fMutex);
			self->fSourceChanged = true;
			self->_Wake();
		},
		self);
	if (operation != NULL)
		pa_operation_unref(operation);
}

void DesktopCapture::_StreamState(pa_stream* stream, void* cookie)
{
	DesktopCapture* self = (DesktopCapture*)cookie;
	// Signalled for any state, because _StartStream may be waiting for this stream to become
	// ready.
	pa_threaded_mainloop_signal(self->fMainloop, 0);
	// When the whole connection has failed, the stream fails with it; that case is left to
	// _ContextState, so that it is not taken for a lost source.
	if (pa_stream_get_state(stream) != PA_STREAM_FAILED
		|| !PA_CONTEXT_IS_GOOD(pa_context_get_state(self->fContext)))
		return;
	// The source went: an output that was the default is followed to the
	// next one; a source that was asked for is gone.
	std::lock_guard<std::mutex> guard(self->fMutex);
	if (self->fRequestedSource.empty()) {
		self->fSourceChanged = true;
	} else if (self->fError == B_OK) {
		self->fError = B_IO_ERROR;
		self->fErrorMessage = "the source " + self->fSourceName + " went away";
	}
	self->_Wake();
}

void DesktopCapture::_StreamRead(pa_stream* stream, size_t bytes, void* cookie)
{
	(void)stream;
	(void)bytes;
	((DesktopCapture*)cookie)->_Read();
}

void DesktopCapture::_StreamSuspended(pa_stream* stream, void* cookie)
{
	DesktopCapture* self = (DesktopCapture*)cookie;
	bool suspended = pa_stream_is_suspended(stream) == 1;
	std::lock_guard<std::mutex> guard(self->fMutex);
	self->fSuspended = suspended;
	// A source that resumes may be about to bring sound, so the owner is woken before any sample
	// arrives. The request stays armed for the sound itself.
	if (!suspended && self->fWakeOnSound)
		self->_Wake();
}

// Runs with the mainloop's lock held and the previous stream already stopped. It asks up to three
// questions in turn: the default output, that output's monitor, and the source's format.
status_t DesktopCapture::_StartStream()
{
	Answer answer;
	answer.mainloop = fMainloop;
	std::string source = fRequestedSource;
	if (source.empty()) {
		// The default output's monitor: what the desktop plays.
		if (!_Wait(pa_context_get_server_info(fContext, GotServerInfo, &answer)))
			return _ServerError("the sound server did not say what its default output is");
		if (!answer.found || answer.name.empty()) {
			_Fail(B_NAME_NOT_FOUND, "the sound server has no output to listen to");
			return fError;
		}
		fDefaultSink = answer.name;
		// The same answer is reused for the next question, so an old success must not pass for a
		// new one.
		answer.found = false;
		if (!_Wait(pa_context_get_sink_info_by_name(
				fContext, fDefaultSink.c_str(), GotSinkInfo, &answer)))
			return _ServerError("the sound server did not describe its output " + fDefaultSink);
		if (!answer.found) {
			_Fail(B_NAME_NOT_FOUND, "the output " + fDefaultSink + " has no monitor to listen to");
			return fError;
		}
		source = answer.monitor;
	}
	answer.found = false;
	if (!_Wait(
			pa_context_get_source_info_by_name(fContext, source.c_str(), GotSourceInfo, &answer)))
		return _ServerError("the sound server did not describe the source " + source);
	if (!answer.found) {
		_Fail(
			B_NAME_NOT_FOUND, "the sound server has no source " + source + " (see --list-sources)");
		return fError;
	}

	// The source's own rate and channels: only the sample format changes.
	pa_sample_spec sampleFormat = answer.sampleFormat;
	sampleFormat.format = PA_SAMPLE_FLOAT32NE;
	fSourceName = source;
	// A new stream starts awake, whole and uncorked.
	fIdle = false;
	fSampleRate = (int32)sampleFormat.rate;
	fChannelCount = (int32)sampleFormat.channels;
	{
		// Everything _Read touches is set up before the stream is connected, since fragments can
		// arrive while the loop below still waits. Frame numbers start at 0 again, so an earlier
		// WakeAt request is meaningless and is dropped.
		std::lock_guard<std::mutex> guard(fMutex);
		// At least one frame, even when the requested time rounds down to none. One second at
		// 48000 Hz makes 48000 frames.
		fHistory.reset(new SampleHistory(
			fChannelCount, std::max<int64>(1, FramesOf(fHistoryTime, fSampleRate))));
		fCaptured = 0;
		fSoundEnd = 0;
		fSuspended = false;
		fSourceChanged = false;
		fWakeAt = INT64_MAX;
	}
	fStream = pa_stream_new(fContext, "Spectrum", &sampleFormat, &answer.map);
	if (fStream == NULL)
		return _ServerError("cannot make a stream for " + source);
	pa_stream_set_state_callback(fStream, _StreamState, this);
	pa_stream_set_read_callback(fStream, _StreamRead, this);
	pa_stream_set_suspended_callback(fStream, _StreamSuspended, this);

	pa_buffer_attr attributes;
	attributes.maxlength = (uint32)-1;
	attributes.tlength = (uint32)-1;
	attributes.prebuf = (uint32)-1;
	attributes.minreq = (uint32)-1;
	// At 48000 Hz with two float channels, 5000 microseconds are 240 frames of 8 bytes, so 1920
	// bytes. The fields set to -1 leave the choice to the server.
	attributes.fragsize = (uint32)pa_usec_to_bytes(kFragmentTime, &sampleFormat);
	// Our own choice of source is kept (the server moves no stream of ours),
	// and a capture keeps no idle output awake.
	pa_stream_flags_t flags = (pa_stream_flags_t)(PA_STREAM_ADJUST_LATENCY
		| PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE
		| PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
	if (pa_stream_connect_record(fStream, source.c_str(), &attributes, flags) < 0)
		return _ServerError("cannot listen to " + source);
	while (true) {
		pa_stream_state_t state = pa_stream_get_state(fStream);
		if (state == PA_STREAM_READY)
			break;
		if (!PA_STREAM_IS_GOOD(state))
			return _ServerError("cannot listen to " + source);
		pa_threaded_mainloop_wait(fMainloop);
	}
	std::lock_guard<std::mutex> guard(fMutex);
	// The suspended callback tells of changes only, so the state at the start is read here.
	fSuspended = pa_stream_is_suspended(fStream) == 1;
	return B_OK;
}

// Returns without waiting for the stream to be ready; true means only that the request was sent.
// The peaks come to _PeakRead later.
bool DesktopCapture::_StartPeakStream()
{
	pa_sample_spec sampleFormat;
	sampleFormat.format = PA_SAMPLE_FLOAT32NE;
	sampleFormat.rate = kPeakRate;
	sampleFormat.channels = 1;
	fPeakStream = pa_stream_new(fContext, "Spectrum at rest", &sampleFormat, NULL);
	if (fPeakStream == NULL)
		return false;
	pa_stream_set_read_callback(fPeakStream, _PeakRead, this);
	pa_buffer_attr attributes;
	attributes.maxlength = (uint32)-1;
	attributes.tlength = (uint32)-1;
	attributes.prebuf = (uint32)-1;
	attributes.minreq = (uint32)-1;
	// One float per fragment, so a peak is delivered as soon as it is made and not gathered with
	// later ones.
	attributes.fragsize = sizeof(float);
	pa_stream_flags_t flags = (pa_stream_flags_t)(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY
		| PA_STREAM_DONT_MOVE | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
	if (pa_stream_connect_record(fPeakStream, fSourceName.c_str(), &attributes, flags) < 0) {
		_StopPeakStream();
		return false;
	}
	return true;
}

void DesktopCapture::_StopPeakStream()
{
	if (fPeakStream == NULL)
		return;
	pa_stream_set_read_callback(fPeakStream, NULL, NULL);
	pa_stream_disconnect(fPeakStream);
	pa_stream_unref(fPeakStream);
	fPeakStream = NULL;
}

void DesktopCapture::_PeakRead(pa_stream* stream, size_t bytes, void* cookie)
{
	(void)bytes;
	DesktopCapture* self = (DesktopCapture*)cookie;
	bool sound = false;
	// Each piece that was peeked must be dropped before the next can be seen. A hole has a size
	// but no data: it is dropped too, and counts as no sound.
	while (pa_stream_readable_size(stream) > 0) {
		const void* data = NULL;
		size_t size = 0;
		if (pa_stream_peek(stream, &data, &size) < 0 || size == 0)
			break;
		const float* peaks = (const float*)data;
		for (size_t i = 0; peaks != NULL && i < size / sizeof(float); i++)
			sound = sound || peaks[i] > 0.0f;
		pa_stream_drop(stream);
	}
	if (!sound)
		return;
	// Sound now: the quiet ends, as if the whole stream had just had it.
	std::lock_guard<std::mutex> guard(self->fMutex);
	// Makes the silent span 0, so Quiet() no longer reports silence and a full kSilenceTime must
	// be captured before it does again.
	self->fSoundEnd = self->fCaptured;
	if (self->fWakeOnSound) {
		// One request gives one wake-up; the owner asks again through WakeOnSound.
		self->fWakeOnSound = false;
		self->_Wake();
	}
}

void DesktopCapture::_StopStream()
{
	_StopPeakStream();
	if (fStream == NULL)
		return;
	// Detached before disconnecting, so that ending the stream on purpose is not handled as a
	// change of its state and no late fragment reaches _Read.
	pa_stream_set_state_callback(fStream, NULL, NULL);
	pa_stream_set_read_callback(fStream, NULL, NULL);
	pa_stream_set_suspended_callback(fStream, NULL, NULL);
	pa_stream_disconnect(fStream);
	pa_stream_unref(fStream);
	fStream = NULL;
}

// Takes over the operation and releases it on each path. The caller holds the mainloop's lock,
// which is given up during the sleep so that the callbacks can run. True means that the exchange
// ended, not that the thing was found: callers check found.
bool DesktopCapture::_Wait(pa_operation* operation)
{
	if (operation == NULL)
		return false;
	while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
		if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(fContext))) {
			// Cancelling keeps the callback from later writing to an Answer whose stack frame is
			// gone.
			pa_operation_cancel(operation);
			pa_operation_unref(operation);
			return false;
		}
		pa_threaded_mainloop_wait(fMainloop);
	}
	pa_operation_unref(operation);
	return PA_CONTEXT_IS_GOOD(pa_context_get_state(fContext));
}

void DesktopCapture::_Read()
{
	const size_t frameBytes = sizeof(float) * fChannelCount;
	// Empties the stream, since several fragments may be waiting by the time the callback runs.
	while (fStream != NULL && pa_stream_readable_size(fStream) > 0) {
		const void* data = NULL;
		size_t bytes = 0;
		if (pa_stream_peek(fStream, &data, &bytes) < 0 || bytes == 0)
			break;
		int64 frames = (int64)(bytes / frameBytes);
		const float* samples = (const float*)data;
		bool sound = false;
		if (samples == NULL) {
			// A hole in the stream: what was lost counts as silence.
			if (fSilence.size() < bytes / sizeof(float))
				fSilence.assign(bytes / sizeof(float), 0.0f);
			samples = fSilence.data();
		} else {
			// Stops at the first sample that is not exactly zero; even the faintest noise counts
			// as sound.
			for (size_t i = 0; i < (size_t)frames * fChannelCount && !sound; i++)
				sound = samples[i] != 0.0f;
		}
		{
			// Taken per fragment and after the scan, so the owner waits only for the copy. The
			// samples and fCaptured change together, so a reader never sees a count ahead of the
			// history.
			std::lock_guard<std::mutex> guard(fMutex);
			fHistory->Write(fCaptured, samples, frames);
			fCaptured += frames;
			if (sound) {
				// Sound is placed at the end of its fragment, even if only the first sample was
				// not zero.
				fSoundEnd = fCaptured;
				if (fWakeOnSound) {
					fWakeOnSound = false;
					_Wake();
				}
			}
			// Checked per fragment, so the wake-up can come past the frame asked for: a request
			// for 1000 with 960 captured is met at 1200 after 240 more. It is then disarmed.
			if (fCaptured >= fWakeAt) {
				fWakeAt = INT64_MAX;
				_Wake();
			}
		}
		// The samples belong to the library until this call, so it must follow the write to the
		// history.
		pa_stream_drop(fStream);
	}
}

// Changes the running stream without restarting it, so the frame count goes on. At 48000 Hz with
// two float channels, kIdleFragmentTime asks for 96000 bytes at a time.
void DesktopCapture::_SetFragments(bigtime_t time)
{
	if (fStream == NULL)
		return;
	pa_buffer_attr attributes = *pa_stream_get_buffer_attr(fStream);
	attributes.maxlength = (uint32)-1;
	attributes.fragsize = (uint32)pa_usec_to_bytes(time, pa_stream_get_sample_spec(fStream));
	pa_operation* operation = pa_stream_set_buffer_attr(fStream, &attributes, NULL, NULL);
	if (operation != NULL)
		pa_operation_unref(operation);
}

// Takes fMutex itself, so the caller must not hold it. It replaces any earlier error, unlike the
// callbacks, which keep the first.
void DesktopCapture::_Fail(status_t status, const std::string& message)
{
	std::lock_guard<std::mutex> guard(fMutex);
	fError = status;
	fErrorMessage = message;
	_Wake();
}

// Callers hold fMutex, which is not recursive: the function given to SetWaker must not call a
// method here that takes it, or it deadlocks. It can also run on the owner's thread, through
// WakeAt or _Fail.
void DesktopCapture::_Wake()
{
	if (fWaker)
		fWaker();
}

status_t DesktopCapture::_ServerError(const std::string& what)
{
	// The context keeps the code of its last failure, so this must be called before another
	// request replaces it.
	int error = fContext != NULL ? pa_context_errno(fContext) : PA_ERR_UNKNOWN;
	_Fail(B_IO_ERROR, what + ": " + pa_strerror(error));
	return B_IO_ERROR;
}
