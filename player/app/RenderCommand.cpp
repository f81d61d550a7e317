#include "RenderCommand.h"

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <KitHost.h>

#include <FrameInput.h>
#include <FramePacer.h>
#include <RawSpectrum.h>
#include <SinkFactory.h>
#include <SongInput.h>
#include <SongText.h>
#include <TempWav.h>

#include "ControlQueue.h"
#include "FrameReadAhead.h"
#include "PluginSession.h"
#include "Progress.h"
#include "Report.h"
#include "WindowCapture.h"

namespace {

// A sink's message, with the output's name in front unless it names it.
std::string SinkError(const std::string& output, const std::string& message)
{
	std::string name = output;
	while (name.size() > 1 && name.back() == '/')
		name.pop_back();
	if (message.find(name) != std::string::npos)
		return message;
	return output + ": " + message;
}

/* Turns the hand-off spin on for as long as a render runs. */
class HandOffSpin {
public:
	explicit HandOffSpin(bigtime_t usecs) { kit::SetHandOffSpin(usecs); }
	~HandOffSpin() { kit::SetHandOffSpin(0); }
};

}

RenderCommand::RenderCommand(const RenderOptions& options) : fOptions(options)
{
}

int RenderCommand::Run()
{
	if (fOptions.forceHeadless && kit::SetDisplay("headless") != B_OK) {
		ReportError("cannot render headless: another display is in use already");
		return kExitFailure;
	}
	return _Render();
}

int RenderCommand::_OpenInput(const FrameTimeline& timeline, int32 jobs)
{
	const RenderOptions& options = fOptions;
	fSongInfo = SongInfoStruct();
	if (!options.spectrumPath.empty()) {
		if (fRows.Load(options.spectrumPath, options.rowCount) != B_OK) {
			ReportError(fRows.ErrorMessage());
			return kExitFailure;
		}
		fInput.reset(new RowFrameInput(&fRows));
		fSongInfo.duration = timeline.TimeOfFrame(fInput->FrameCount());
	} else {
		if (fSong.Open(options.input) != B_OK) {
			ReportError(fSong.ErrorMessage());
			return kExitFailure;
		}
		AudioSource* source = fSong.Source();
		if (timeline.FrameCount(source->FrameCount(), source->SampleRate()) == 0) {
			ReportError(SongInput::NoFramesMessage(options.input));
			return kExitFailure;
		}
		if (fSong.MakeAnalysis() != B_OK) {
			ReportError(fSong.ErrorMessage());
			return kExitFailure;
		}
		fInput.reset(new AudioFrameInput(source, fSong.Analysis(), timeline, jobs));
		fSong.GetSongInfo(&fSongInfo);
	}
	if (options.hasSongName) {
		CopyWholeCharacters(
			options.songName.c_str(), fSongInfo.songText, sizeof(fSongInfo.songText));
	}
	return kExitSuccess;
}

int RenderCommand::_BeginSink(const WindowCapture& capture, TempWav* sound)
{
	const RenderOptions& options = fOptions;
	SinkInfo info;
	info.width = capture.Width();
	info.height = capture.Height();
	info.framesPerSecond = options.framesPerSecond;
	info.scale = options.scale;
	AudioSource* source = fSong.Source();
	if (KindOfOutput(options.output) == kVideoOutput && !options.noAudio && source != NULL) {
		if (source->Path()[0] != '\0') {
			info.audioPath = source->Path();
		} else if (sound->Write(source) == B_OK) {
			info.audioPath = sound->Path();
		} else {
			ReportError(sound->ErrorMessage());
			return kExitFailure;
		}
	}
	if (fSink->Begin(info) != B_OK) {
		ReportError(SinkError(options.output, fSink->ErrorMessage()));
		return kExitFailure;
	}
	return kExitSuccess;
}

int RenderCommand::_Render()
{
	const RenderOptions& options = fOptions;
	// Unless told, the workers leave a core to the window's thread.
	const int32 cores = AvailableCores();
	const int32 jobs = options.jobs > 0
		? options.jobs
		: std::max<int32>(1, std::min<int32>(cores - 1, kDefaultMostJobs));

	// The output is checked, and the input read or opened, before anything
	// is made.
	SinkOptions sinkOptions;
	sinkOptions.stillSeconds = options.stillSeconds;
	SinkFactory sinks;
	if (sinks.Create(options.output, sinkOptions, &fSink) != B_OK) {
		ReportError(sinks.ErrorMessage());
		return kExitUsage;
	}
	const FrameTimeline timeline(options.framesPerSecond);

	// With a core for each of them, the threads that meet for every frame
	// (this one and the window's) look for each other awake instead of
	// sleeping and waking. Without, a spinning thread would keep the other,
	// or the analysis workers, from running.
	HandOffSpin spin(cores >= (jobs > 1 ? 3 : 2) ? kHandOffSpin : 0);
	ControlQueue queue;
	PluginSession session(&queue);
	// From here on, Init included, the add-on sees media time.
	session.UseMediaClock();
	// The add-on loads (its fonts, its window) on a thread of its own while
	// this one opens the input (the audio, the analysis's plans). The input's
	// error, if any, still comes first, and the add-on is unloaded again.
	status_t loaded = B_OK;
	std::thread loader([&] { loaded = session.Load(options.addonPath); });
	int status = _OpenInput(timeline, jobs);
	loader.join();
	if (status != kExitSuccess) {
		session.Unload();
		return status;
	}
	if (loaded != B_OK) {
		ReportError(session.ErrorMessage());
		return kExitUsage;
	}
	session.SetSong(fSongInfo);

	// Nobody looks at the display while rendering: the window's frames go
	// to the capture only.
	// A sink that takes no pixels leaves the window's drawing out as well.
	WindowCapture capture;
	if (capture.Attach(session.Window(), false, fSink->NeedsPixels()) != B_OK) {
		ReportError(capture.ErrorMessage());
		return kExitFailure;
	}
	TempWav sound;
	status = _BeginSink(capture, &sound);
	if (status != kExitSuccess)
		return status;

	// A still of a given moment needs no frame after it; one frame more
	// covers any rounding in the sink's choice of frame.
	int64 totalFrames = fInput->FrameCount();
	int64 lastFrame = INT64_MAX;
	if (options.stillSeconds >= 0 && KindOfOutput(options.output) == kStillOutput
		&& options.stillSeconds * options.framesPerSecond < 1e15) {
		lastFrame = (int64)floor(options.stillSeconds * options.framesPerSecond) + 1;
		totalFrames = std::min(totalFrames, lastFrame + 1);
	}

	// With cores to spare, the next frames are made on a thread of their own
	// while this one renders; on fewer, that thread would take turns with
	// this one and the window's.
	FrameReadAhead ahead(fInput.get(), timeline);
	FrameInput* input = cores >= 4 ? &ahead : fInput.get();

	Progress progress(stderr, !options.quiet && isatty(STDERR_FILENO), totalFrames);
	auto fail = [&](const std::string& message) {
		fSink->Abort();
		progress.Finish(fSink->FrameCount());
		ReportError(message);
		return kExitFailure;
	};

	// The pipeline: input, session, capture, sink, as fast as possible.
	FastPacer pacer;
	const bool needsPixels = fSink->NeedsPixels();
	for (int64 frame = 0; frame <= lastFrame && pacer.WaitForFrame(); frame++) {
		bigtime_t time = timeline.TimeOfFrame(frame);
		const VisAudioInfoStruct* frameInfo;
		if (input->Next(frame, time, &frameInfo) != B_OK)
			return fail(input->ErrorMessage());
		if (frameInfo == NULL)
			break;
		session.Render(frameInfo, time);
		WindowCapture::Frame pixels;
		if ((needsPixels ? capture.CaptureFrame(&pixels) : capture.Update()) != B_OK)
			return fail(capture.ErrorMessage());
		status_t written = !needsPixels ? fSink->SkipFrame()
			: pixels.indices != NULL
			? fSink->WriteIndexedFrame(pixels.indices, pixels.indexBytesPerRow, pixels.colors)
			: fSink->WriteFrame(pixels.bits, pixels.bytesPerRow);
		if (written != B_OK)
			return fail(SinkError(options.output, fSink->ErrorMessage()));
		progress.Update(frame + 1);
		pacer.FrameDone();
	}

	if (fSink->FrameCount() == 0)
		return fail(SongInput::NoFramesMessage(options.input));
	if (fSink->Finish() != B_OK)
		return fail(SinkError(options.output, fSink->ErrorMessage()));
	progress.Finish(fSink->FrameCount());
	session.Unload();
	return kExitSuccess;
}
