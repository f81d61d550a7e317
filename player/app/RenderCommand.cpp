#include "RenderCommand.h"

#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <KitControl.h>

#include <FrameInput.h>
#include <FramePacer.h>
#include <RawSpectrum.h>
#include <SinkFactory.h>
#include <SongInput.h>
#include <SongText.h>
#include <TempWav.h>

#include "ControlQueue.h"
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

int RenderCommand::_Render()
{
	const RenderOptions& options = fOptions;
	const int32 jobs
		= options.jobs > 0 ? options.jobs : std::min(AvailableCores(), kDefaultMostJobs);

	std::string error;
	SinkOptions sinkOptions;
	sinkOptions.stillSeconds = options.stillSeconds;
	std::unique_ptr<FrameSink> sink;
	if (CreateFrameSink(options.output, sinkOptions, &sink, &error) != B_OK) {
		ReportError(error);
		return kExitUsage;
	}
	const OutputKind outputKind = KindOfOutput(options.output);

	// The input, read or opened before anything is made.
	const FrameTimeline timeline(options.framesPerSecond);
	RawSpectrum raw;
	SongInput song;
	std::unique_ptr<FrameInput> input;
	SongInfoStruct songInfo = {};
	if (!options.spectrumPath.empty()) {
		if (raw.Load(options.spectrumPath, options.rowCount) != B_OK) {
			ReportError(raw.ErrorMessage());
			return kExitFailure;
		}
		input.reset(new RowFrameInput(&raw));
		songInfo.duration = timeline.TimeOfFrame(input->FrameCount());
	} else {
		if (song.Open(options.input) != B_OK) {
			ReportError(song.ErrorMessage());
			return kExitFailure;
		}
		if (song.MakeAnalysis() != B_OK) {
			ReportError(song.ErrorMessage());
			return kExitFailure;
		}
		input.reset(new AudioFrameInput(song.Source(), song.Analysis(), timeline, jobs));
		if (input->FrameCount() == 0) {
			ReportError(SongInput::NoFramesMessage(options.input));
			return kExitFailure;
		}
		song.GetSongInfo(&songInfo);
	}
	if (options.hasSongName)
		CopyWholeCharacters(options.songName.c_str(), songInfo.songText, sizeof(songInfo.songText));

	// With a second core, the threads that meet for every frame look for
	// each other awake instead of sleeping and waking: a render keeps its
	// cores busy anyway. On one core the other could not run meanwhile.
	HandOffSpin spin(AvailableCores() > 1 ? kHandOffSpin : 0);
	ControlQueue queue;
	PluginSession session(&queue);
	// From here on, Init included, the add-on sees media time.
	session.UseMediaClock();
	if (session.Load(options.addonPath) != B_OK) {
		ReportError(session.ErrorMessage());
		return kExitUsage;
	}
	session.SetSong(songInfo);

	// Nobody looks at the display while rendering: the window's frames go
	// to the capture only.
	WindowCapture capture;
	if (capture.Attach(session.Window(), false) != B_OK) {
		ReportError(capture.ErrorMessage());
		return kExitFailure;
	}

	SinkInfo info;
	info.width = capture.Width();
	info.height = capture.Height();
	info.framesPerSecond = options.framesPerSecond;
	info.scale = options.scale;
	TempWav sound;
	AudioSource* source = song.Source();
	if (outputKind == kVideoOutput && !options.noAudio && source != NULL) {
		if (source->Path()[0] != '\0') {
			info.audioPath = source->Path();
		} else if (sound.Write(source) == B_OK) {
			info.audioPath = sound.Path();
		} else {
			ReportError(sound.ErrorMessage());
			return kExitFailure;
		}
	}
	if (sink->Begin(info) != B_OK) {
		ReportError(SinkError(options.output, sink->ErrorMessage()));
		return kExitFailure;
	}

	// A still of a given moment needs no frame after it; one frame more
	// covers any rounding in the sink's choice of frame.
	int64 totalFrames = input->FrameCount();
	int64 lastFrame = INT64_MAX;
	if (options.stillSeconds >= 0 && outputKind == kStillOutput
		&& options.stillSeconds * options.framesPerSecond < 1e15) {
		lastFrame = (int64)floor(options.stillSeconds * options.framesPerSecond) + 1;
		totalFrames = std::min(totalFrames, lastFrame + 1);
	}

	Progress progress(stderr, !options.quiet && isatty(STDERR_FILENO), totalFrames);
	auto fail = [&](const std::string& message) {
		sink->Abort();
		progress.Finish(sink->FrameCount());
		ReportError(message);
		return kExitFailure;
	};

	FastPacer pacer;
	const bool needsPixels = sink->NeedsPixels();
	for (int64 frame = 0; frame <= lastFrame && pacer.WaitForFrame(); frame++) {
		bigtime_t time = timeline.TimeOfFrame(frame);
		const VisAudioInfoStruct* frameInfo;
		if (input->Next(frame, time, &frameInfo) != B_OK)
			return fail(input->ErrorMessage());
		if (frameInfo == NULL)
			break;
		session.Render(frameInfo, time);
		status_t status;
		if (needsPixels) {
			const uint8* bits;
			int32 bytesPerRow;
			if (capture.Capture(&bits, &bytesPerRow) != B_OK)
				return fail(capture.ErrorMessage());
			status = sink->WriteFrame(bits, bytesPerRow);
		} else {
			if (capture.Update() != B_OK)
				return fail(capture.ErrorMessage());
			status = sink->SkipFrame();
		}
		if (status != B_OK)
			return fail(SinkError(options.output, sink->ErrorMessage()));
		progress.Update(frame + 1);
		pacer.FrameDone();
	}

	if (sink->FrameCount() == 0)
		return fail(SongInput::NoFramesMessage(options.input));
	if (sink->Finish() != B_OK)
		return fail(SinkError(options.output, sink->ErrorMessage()));
	progress.Finish(sink->FrameCount());
	session.Unload();
	return kExitSuccess;
}
