#include "RenderCommand.h"

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include <KitHost.h>

#include <FrameInput.h>
#include <FramePacer.h>
#include <Interrupts.h>
#include <RawSpectrum.h>
#include <SinkFactory.h>
#include <SongInput.h>
#include <SongText.h>
#include <TempWav.h>

#include "CommandLine.h"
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
	// A signal from here on ends the render without leaving files behind.
	interrupts::Install();
	if (fOptions.forceHeadless && kit::SetDisplay("headless") != B_OK) {
		ReportError("cannot render headless: another display is in use already");
		return kExitFailure;
	}
	return _Render();
}

int RenderCommand::_OpenInput(const FrameTimeline& timeline)
{
	const RenderOptions& options = fOptions;
	fSongInfo = SongInfoStruct();
	if (!options.spectrumPath.empty()) {
		if (fRows.Open(options.spectrumPath, options.rowCount) != B_OK) {
			ReportError(fRows.ErrorMessage());
			return kExitFailure;
		}
		if (fRows.FrameCount() > 0)
			fSongInfo.duration = timeline.TimeOfFrame(fRows.FrameCount());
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
		fSong.GetSongInfo(&fSongInfo);
	}
	if (options.hasSongName) {
		CopyWholeCharacters(
			options.songName.c_str(), fSongInfo.songText, sizeof(fSongInfo.songText));
	}
	return kExitSuccess;
}

void RenderCommand::_MakeInput(const FrameTimeline& timeline, int32 jobs, int64 firstFrame)
{
	// One input at a time: the analysis workers of the one before end first.
	fInput.reset();
	if (!fOptions.spectrumPath.empty())
		fInput.reset(new RowFrameInput(&fRows, firstFrame));
	else
		fInput.reset(
			new AudioFrameInput(fSong.Source(), fSong.Analysis(), timeline, jobs, firstFrame));
}

bigtime_t RenderCommand::_InputLength(const FrameTimeline& timeline) const
{
	if (!fOptions.spectrumPath.empty()) {
		if (fRows.FrameCount() >= 0)
			return timeline.TimeOfFrame(fRows.FrameCount());
		return -1;
	}
	AudioSource* source = fSong.Source();
	if (source->FrameCount() < 0)
		return -1;
	return (bigtime_t)((__int128)source->FrameCount() * 1000000 / source->SampleRate());
}

std::string RenderCommand::_InputName() const
{
	if (!fOptions.spectrumPath.empty())
		return fRows.Name();
	return fOptions.input.empty() ? "the demo tune" : fOptions.input;
}

std::string RenderCommand::_PastTheEnd(
	const char* option, bigtime_t moment, const FrameTimeline& timeline) const
{
	// An input whose length was not known before is, once read to its end,
	// as long as what was read of it.
	bigtime_t length = _InputLength(timeline);
	if (length < 0 && !fOptions.spectrumPath.empty()) {
		length = timeline.TimeOfFrame(fRows.FramesRead());
	} else if (length < 0) {
		AudioSource* source = fSong.Source();
		length = (bigtime_t)((__int128)source->Position() * 1000000 / source->SampleRate());
	}
	return std::string(option) + " " + FormatMoment(moment) + " is past the end: " + _InputName()
		+ " is " + FormatMoment(length) + " long";
}

int RenderCommand::_PlanFrames(const FrameTimeline& timeline, int32 jobs)
{
	const RenderOptions& options = fOptions;
	const bigtime_t length = _InputLength(timeline);
	fFirstFrame = timeline.FrameAtTime(options.start);
	fEndFrame = INT64_MAX;
	if (options.duration > 0) {
		// The frames shown before the clip's end.
		fEndFrame = timeline.FrameAtTime(options.start + options.duration - 1) + 1;
	}
	if (length >= 0 && options.start > 0 && options.start >= length) {
		ReportError(_PastTheEnd("--start", options.start, timeline));
		return kExitFailure;
	}
	fStillFrame = -1;
	if (KindOfOutput(options.output, options.format) != kStillOutput)
		return kExitSuccess;
	if (options.stillTime >= 0) {
		if (length >= 0 && options.stillTime >= length) {
			ReportError(_PastTheEnd("--at", options.stillTime, timeline));
			return kExitFailure;
		}
		fFirstFrame = 0;
		fStillFrame = timeline.FrameAtTime(options.stillTime);
		fEndFrame = fStillFrame + 1;
		return kExitSuccess;
	}
	// Raw rows from a stream can be read once only: the most lit frame is
	// then found while every frame is rendered.
	if (!options.spectrumPath.empty() && !fRows.CanRewind())
		return kExitSuccess;
	// So can audio from standard input or a pipe.
	if (fSong.Source() != NULL && !fSong.Source()->CanGoBack())
		return kExitSuccess;
	return _FindMostLit(timeline, jobs);
}

int RenderCommand::_FindMostLit(const FrameTimeline& timeline, int32 jobs)
{
	// The analysis alone, without the add-on: it draws from the bar values,
	// and they come from the rows.
	_MakeInput(timeline, jobs, fFirstFrame);
	int64 best = -1;
	int64 bestSum = -1;
	for (int64 frame = fFirstFrame; frame < fEndFrame; frame++) {
		const VisAudioInfoStruct* info;
		if (fInput->Next(frame, timeline.TimeOfFrame(frame), &info) != B_OK) {
			ReportError(fInput->ErrorMessage());
			return kExitFailure;
		}
		if (info == NULL)
			break;
		int64 sum = BarSum(*info);
		if (sum > bestSum) {
			best = frame;
			bestSum = sum;
		}
	}
	fInput.reset();
	if (best < 0) {
		ReportError(fFirstFrame > 0 ? _PastTheEnd("--start", fOptions.start, timeline)
									: SongInput::NoFramesMessage(_InputName()));
		return kExitFailure;
	}
	if (!fOptions.spectrumPath.empty() && fRows.Rewind() != B_OK) {
		ReportError(fRows.ErrorMessage());
		return kExitFailure;
	}
	fStillFrame = best;
	fEndFrame = best + 1;
	return kExitSuccess;
}

int RenderCommand::_BeginSink(
	const FrameTimeline& timeline, const WindowCapture& capture, TempWav* sound)
{
	const RenderOptions& options = fOptions;
	SinkInfo info;
	info.width = capture.Width();
	info.height = capture.Height();
	info.framesPerSecond = options.framesPerSecond;
	const OutputKind kind = KindOfOutput(options.output, options.format);
	info.scale = options.scale > 0 ? options.scale : DefaultScale(kind);
	AudioSource* source = fSong.Source();
	if (kind == kVideoOutput && !options.noAudio && source != NULL) {
		// A clip's sound is the clip's part of the song, written out; a
		// whole song from a file is that file.
		const int32 rate = source->SampleRate();
		const bool clip = fFirstFrame > 0 || fEndFrame != INT64_MAX;
		const int64 startSample = timeline.SampleOfFrame(fFirstFrame, rate);
		const int64 sampleCount =
			fEndFrame == INT64_MAX ? -1 : timeline.SampleOfFrame(fEndFrame, rate) - startSample;
		if (source->Path()[0] != '\0' && !clip) {
			info.audioPath = source->Path();
		} else if (sound->Write(source, startSample, sampleCount) == B_OK) {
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
	// is made. A single picture is the last frame the sink is given.
	SinkOptions sinkOptions;
	sinkOptions.stillSeconds = -1;
	sinkOptions.overwrite = options.overwrite;
	sinkOptions.format = options.format;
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
	// No exception may leave the loading thread, nor pass this one while the
	// loader still runs; a system that cannot start the thread loads here.
	status_t loaded = B_OK;
	auto load = [&] {
		try {
			loaded = session.Load(options.addonPath);
		} catch (const std::exception&) {
			loaded = B_NO_MEMORY;
		}
	};
	std::thread loader;
	try {
		loader = std::thread(load);
	} catch (const std::system_error&) {
		load();
	}
	struct Joined {
		std::thread& thread;
		~Joined()
		{
			if (thread.joinable())
				thread.join();
		}
	} joined{loader};
	int status = _OpenInput(timeline);
	if (status == kExitSuccess)
		status = _PlanFrames(timeline, jobs);
	if (status == kExitSuccess)
		_MakeInput(timeline, jobs, fFirstFrame);
	if (loader.joinable())
		loader.join();
	if (status != kExitSuccess) {
		session.Unload();
		return status;
	}
	if (loaded != B_OK) {
		ReportError(session.ErrorMessage().empty() ? "out of memory" : session.ErrorMessage());
		return loaded == B_NO_MEMORY ? kExitFailure : kExitUsage;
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
	status = _BeginSink(timeline, capture, &sound);
	if (status != kExitSuccess)
		return status;

	// The frames to render, when known: the clip's, or the input's from
	// the clip's first on.
	int64 endFrame = fEndFrame;
	if (endFrame == INT64_MAX && fInput->FrameCount() >= 0)
		endFrame = fInput->FrameCount();
	const int64 totalFrames =
		endFrame == INT64_MAX ? 0 : std::max<int64>(0, endFrame - fFirstFrame);

	// With cores to spare, the next frames are made on a thread of their own
	// while this one renders; on fewer, that thread would take turns with
	// this one and the window's.
	FrameReadAhead ahead(fInput.get(), timeline, FrameReadAhead::kDefaultDepth, fFirstFrame);
	FrameInput* input = cores >= 4 ? &ahead : fInput.get();

	Progress progress(stderr, !options.quiet && isatty(STDERR_FILENO), totalFrames);
	auto fail = [&](const std::string& message) {
		fSink->Abort();
		progress.Finish(fSink->FrameCount());
		ReportError(message);
		return kExitFailure;
	};

	// The pipeline: input, session, capture, sink, as fast as possible. A
	// single picture takes the pixels of its frame only (or, when the most
	// lit frame is found on the way, of each frame more lit than all before
	// it); the frames before it are rendered for what the add-on carries
	// from frame to frame.
	const bool still = KindOfOutput(options.output, options.format) == kStillOutput;
	const bool needsPixels = fSink->NeedsPixels();
	FastPacer pacer;
	int64 rendered = 0;
	int64 bestSum = -1;
	int64 frame = fFirstFrame;
	for (; frame < fEndFrame && pacer.WaitForFrame(); frame++) {
		bigtime_t time = timeline.TimeOfFrame(frame);
		const VisAudioInfoStruct* frameInfo;
		if (input->Next(frame, time, &frameInfo) != B_OK)
			return fail(input->ErrorMessage());
		if (frameInfo == NULL)
			break;
		session.Render(frameInfo, time);
		rendered++;
		bool wanted = needsPixels;
		if (still && fStillFrame >= 0) {
			wanted = frame == fStillFrame;
		} else if (still) {
			int64 sum = BarSum(*frameInfo);
			wanted = sum > bestSum;
			bestSum = std::max(bestSum, sum);
		}
		status_t written = B_OK;
		if (!wanted) {
			if (capture.Update() != B_OK)
				return fail(capture.ErrorMessage());
			if (!needsPixels)
				written = fSink->SkipFrame();
		} else {
			// The window's 8-bit indices where it has them, else its pixels.
			WindowCapture::Frame pixels;
			if (capture.CaptureFrame(&pixels) != B_OK)
				return fail(capture.ErrorMessage());
			written = pixels.indices != NULL
				? fSink->WriteIndexedFrame(pixels.indices, pixels.indexBytesPerRow, pixels.colors)
				: fSink->WriteFrame(pixels.bits, pixels.bytesPerRow);
		}
		if (written != B_OK)
			return fail(SinkError(options.output, fSink->ErrorMessage()));
		progress.Update(rendered);
		pacer.FrameDone();
	}

	// A song cut short by damage is rendered as far as it goes, and said.
	if (fSong.Source() != NULL && !fSong.Source()->WarningMessage().empty())
		ReportError(fSong.Source()->WarningMessage());
	if (rendered == 0 && fFirstFrame > 0)
		return fail(_PastTheEnd("--start", options.start, timeline));
	if (still && fStillFrame >= 0 && frame <= fStillFrame)
		return fail(_PastTheEnd("--at", options.stillTime, timeline));
	if (fSink->FrameCount() == 0)
		return fail(SongInput::NoFramesMessage(_InputName()));
	if (fSink->Finish() != B_OK)
		return fail(SinkError(options.output, fSink->ErrorMessage()));
	progress.Finish(rendered);
	session.Unload();
	return kExitSuccess;
}
