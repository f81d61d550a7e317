#include "ListenCommand.h"

#include <math.h>
#include <algorithm>
#include <stdio.h>

#include <vector>

#include <CLI/CLI.hpp>

#include <KitHost.h>

#include <AudioFrameBuilder.h>
#include <DesktopCapture.h>
#include <FrameTimeline.h>
#include <Interrupts.h>
#include <MediaPlayerNames.h>
#include <SinkFactory.h>
#include <SongText.h>

#include "CommandLine.h"
#include "FramePacer.h"
#include "RenderCommand.h"
#include "PluginSession.h"
#include "Report.h"
#include "WindowCapture.h"

CLI::App* AddListenVerb(CLI::App* app, ListenOptions* options)
{
	CLI::App* verb = app->add_subcommand(
		"listen", "Show the spectrum of what the desktop plays, with the song's name");
	verb->add_option("--addon", options->addonPath, "The add-on to load")
		->default_str(options->addonPath);
	verb->add_option("--fps", options->framesPerSecond, "Frames per second")
		->check(WholeNumber(1, kMostFramesPerSecond))
		->default_str("60");
	CLI::Option* scale =
		verb->add_option("--scale", options->scale,
				"Show the window, or every recorded picture, N times as large (default: as play "
				"shows it, and as render writes it)")
			->check(WholeNumber(1, RenderCommand::kMostScale));
	verb->add_option("--source", options->source,
		"A source of the sound server (see --list-sources); default: the monitor of the "
		"default output, followed when it changes");
	verb->add_flag("--list-sources", options->listSources,
		"List the sound server's sources, a name and a description a line, and exit");
	verb->add_option("--player", options->player,
		"The media player whose song's name to show (its bus name after "
		"org.mpris.MediaPlayer2.); default: the one playing");
	verb->add_option("--latency-offset", options->latencyOffset,
			"How much later than the sound server says the sound is heard, in milliseconds "
			"(a wireless output; below 0 for one heard earlier), at most "
				+ std::to_string(ListenCommand::kMostLatencyOffset) + " either way")
		->check(NumberFrom(-ListenCommand::kMostLatencyOffset, ListenCommand::kMostLatencyOffset))
		->default_str("0");
	CLI::Option* output = verb->add_option("-o,--output", options->output,
		"Record instead: a folder (ending in /), NAME.png, .apng, .gif, .mp4, .mkv, .webm, or "
		"null");
	CLI::Option* duration =
		verb->add_option("--duration", options->duration, "How long to record, in seconds")
			->check(PositiveNumber());
	verb->add_flag("-y,--overwrite", options->overwrite,
		"Replace an existing output file, or the frames of an earlier recording in a folder");
	output->needs(duration);
	duration->needs(output);
	// Live, the window is on the display, which takes play's scales; a
	// recording is headless and scales its pictures as render does.
	verb->callback([options, scale] {
		if (!options->output.empty() || scale->count() == 0)
			return;
		std::string text = scale->results().back();
		std::string problem = WholeNumber(1, kit::kMaxDisplayScale)(text);
		if (!problem.empty())
			throw CLI::ValidationError(scale->get_name(), problem);
	});
	verb->footer("Keys in the add-on's window: space freezes the picture, q or Escape quits.");
	return verb;
}

ListenCommand::ListenCommand(const ListenOptions& options)
	: fOptions(options), fSongGeneration(0), fSongKnown(false), fNamesLost(false)
{
	fQueue.SetClock(&fClock);
}

ListenCommand::~ListenCommand()
{
	fSession.reset();
	fNames.reset();
	fCapture.reset();
	fQueue.SetClock(NULL);
}

int ListenCommand::Run()
{
	// A recording, like a render, draws headless whatever the environment.
	if (!fOptions.output.empty() && kit::SetDisplay("headless") != B_OK) {
		ReportError("cannot record headless: another display is in use already");
		return kExitFailure;
	}
	fCapture.reset(new DesktopCapture);
	fCapture->SetWaker([this] { fClock.Interrupt(); });
	if (fCapture->Connect() != B_OK) {
		ReportError(fCapture->ErrorMessage());
		return kExitFailure;
	}
	if (fOptions.listSources)
		return _ListSources();

	std::unique_ptr<FrameSink> sink;
	if (!fOptions.output.empty()) {
		// A signal that ends the recording removes what it leaves half written.
		interrupts::Install();
		SinkOptions sinkOptions;
		sinkOptions.overwrite = fOptions.overwrite;
		SinkFactory sinks;
		if (sinks.Create(fOptions.output, sinkOptions, &sink) != B_OK) {
			ReportError(sinks.ErrorMessage());
			return kExitUsage;
		}
	}
	// The sound heard lies that much further back in what is kept.
	const bigtime_t offset = (bigtime_t)llround(fOptions.latencyOffset * 1000);
	const bigtime_t history = kHistoryTime + std::max<bigtime_t>(0, offset);
	fCapture->SetLatencyOffset(offset);
	if (fCapture->Start(fOptions.source, history) != B_OK) {
		ReportError(fCapture->ErrorMessage());
		return kExitFailure;
	}
	// A recording stays on the source it began with: its frames are of one
	// stream.
	if (!fOptions.output.empty() && fOptions.source.empty()) {
		fOptions.source = fCapture->SourceName();
		if (fCapture->Start(fOptions.source, history) != B_OK) {
			ReportError(fCapture->ErrorMessage());
			return kExitFailure;
		}
	}
	if (!_MakeBuilder())
		return kExitFailure;

	// Without a session bus the spectrum still shows, without a name.
	fNames.reset(new MediaPlayerNames);
	if (fNames->Start(fOptions.player, [this] { fClock.Interrupt(); }) != B_OK)
		ReportError(fNames->ErrorMessage() + "; the spectrum shows without it");

	fSession.reset(new PluginSession(&fQueue));
	if (!fOptions.output.empty())
		fSession->UseMediaClock();
	if (fSession->Load(fOptions.addonPath) != B_OK) {
		ReportError(fSession->ErrorMessage());
		return kExitUsage;
	}
	_UpdateSong();

	int status = fOptions.output.empty() ? _Live() : _Record(sink.get());
	fSession->Unload();
	return status;
}

int ListenCommand::_ListSources()
{
	std::vector<CaptureSource> sources;
	if (fCapture->ListSources(&sources) != B_OK) {
		ReportError(fCapture->ErrorMessage());
		return kExitFailure;
	}
	for (const CaptureSource& source : sources)
		printf("%s\t%s\n", source.name.c_str(), source.description.c_str());
	fflush(stdout);
	return kExitSuccess;
}

int ListenCommand::_Record(FrameSink* sink)
{
	WindowCapture window;
	if (window.Attach(fSession->Window(), false, sink->NeedsPixels()) != B_OK) {
		ReportError(window.ErrorMessage());
		return kExitFailure;
	}
	SinkInfo info;
	info.width = window.Width();
	info.height = window.Height();
	info.framesPerSecond = fOptions.framesPerSecond;
	info.scale = fOptions.scale > 0 ? fOptions.scale : DefaultScale(KindOfOutput(fOptions.output));
	// A video gets what was heard as its sound track, as it is captured.
	const int32 rate = fCapture->SampleRate();
	const int32 channels = fCapture->ChannelCount();
	if (KindOfOutput(fOptions.output) == kVideoOutput) {
		info.soundRate = rate;
		info.soundChannels = channels;
	}
	if (sink->Begin(info) != B_OK) {
		ReportError(fOptions.output + ": " + sink->ErrorMessage());
		return kExitUsage;
	}
	auto fail = [&](const std::string& message) {
		sink->Abort();
		if (!message.empty())
			ReportError(message);
		return kExitFailure;
	};

	// The sound up to `until`, as far as it has been captured. The stream
	// keeps its format: a recording is on a source named to the capture,
	// which never restarts it.
	int64 soundWritten = 0;
	std::vector<float> sound;
	auto writeSound = [&](int64 until) {
		until = std::min(until, fCapture->Captured());
		while (soundWritten < until) {
			const int64 count = std::min<int64>(until - soundWritten, 4096);
			sound.resize(size_t(count * channels));
			fCapture->CopyWindow(soundWritten + count, count, sound.data());
			if (sink->WriteSound(sound.data(), count) != B_OK)
				return false;
			soundWritten += count;
		}
		return true;
	};

	// Each frame of the recording, as soon as the capture reaches its end.
	const FrameTimeline timeline(fOptions.framesPerSecond);
	const int64 frames =
		std::max<int64>(1, timeline.FrameCount((int64)llround(fOptions.duration * rate), rate));
	const bool needsPixels = sink->NeedsPixels();
	bool frozen = false;
	for (int64 frame = 0; frame < frames; frame++) {
		// The frame's window reaches past its own sample by the analysis's lookahead.
		const int64 end = fBuilder->WindowEnd(timeline.SampleOfFrame(frame, rate));
		Outcome outcome = _FollowCapture();
		while (outcome == kGoOn && fCapture->Captured() < end) {
			fCapture->WakeAt(end);
			fClock.WaitUntil(B_INFINITE_TIMEOUT);
			outcome = _Events(&frozen);
			if (outcome == kGoOn)
				outcome = _FollowCapture();
		}
		if (outcome == kFail)
			return fail(std::string());
		if (outcome == kStop)
			break;
		_UpdateSong();
		bigtime_t time = timeline.TimeOfFrame(frame);
		fSession->Render(_Analyze(timeline.SampleOfFrame(frame, rate), time), time);
		const uint8* bits = NULL;
		int32 bytesPerRow = 0;
		if ((needsPixels ? window.Capture(&bits, &bytesPerRow) : window.Update()) != B_OK)
			return fail(window.ErrorMessage());
		// The sound goes ahead of the frames, as far as it has been captured
		// (the analysis's lookahead past this frame): the encoder reads it
		// beside the frames, and waits for the sound before it takes more.
		if (!writeSound(timeline.SampleOfFrame(frames, rate)))
			return fail(fOptions.output + ": " + sink->ErrorMessage());
		if ((needsPixels ? sink->WriteFrame(bits, bytesPerRow) : sink->SkipFrame()) != B_OK)
			return fail(fOptions.output + ": " + sink->ErrorMessage());
	}
	if (sink->FrameCount() == 0)
		return fail("the recording ended before its first frame");
	if (sink->Finish() != B_OK)
		return fail(fOptions.output + ": " + sink->ErrorMessage());
	return kExitSuccess;
}

int ListenCommand::_Live()
{
	const int32 fps = fOptions.framesPerSecond;
	const int64 restFrames = kPeakUnits + (int64)((__int128)kRestTime * fps / 1000000) + 1;
	RealTimePacer pacer(&fClock, FrameTimeline(fps));
	bool frozen = false;
	bool idle = false;
	int64 restLeft = restFrames;
	while (true) {
		Outcome outcome = _Events(&frozen);
		if (outcome == kGoOn)
			outcome = _FollowCapture();
		if (outcome != kGoOn)
			return outcome == kStop ? kExitSuccess : kExitFailure;
		bool songChanged = _UpdateSong();
		if (frozen) {
			fClock.WaitUntil(B_INFINITE_TIMEOUT);
			if (!frozen)
				pacer.Restart();
			continue;
		}

		bool quiet = fCapture->Quiet();
		if (quiet && restLeft <= 0) {
			if (!idle) {
				// At rest: larger fragments, and a wake-up when sound comes.
				idle = true;
				fCapture->SetIdle(true);
				fCapture->WakeOnSound(true);
			}
			// Asked again after asking to be woken, so that no sound that
			// came in between is missed.
			if (fCapture->Quiet()) {
				// A new name shows on a frame of its own.
				if (songChanged) {
					int64 heard = fCapture->HeardPosition();
					bigtime_t time =
						(bigtime_t)((__int128)heard * 1000000 / fCapture->SampleRate());
					fSession->Render(_Analyze(heard, time), time);
				}
				fClock.WaitUntil(B_INFINITE_TIMEOUT);
				continue;
			}
			quiet = false;
		}
		if (idle && !quiet) {
			idle = false;
			fCapture->WakeOnSound(false);
			fCapture->SetIdle(false);
			pacer.Restart();
		}
		if (!pacer.WaitForFrame())
			continue;
		int64 heard = fCapture->HeardPosition();
		bigtime_t time = (bigtime_t)((__int128)heard * 1000000 / fCapture->SampleRate());
		fSession->Render(_Analyze(heard, time), time);
		restLeft = quiet ? restLeft - 1 : restFrames;
		pacer.FrameDone();
	}
}

ListenCommand::Outcome ListenCommand::_Events(bool* frozen)
{
	PlayerEvent event;
	while (fQueue.Take(&event)) {
		switch (event) {
			case kCloseEvent:
			case kQuitEvent:
				return kStop;
			case kTogglePauseEvent:
				*frozen = !*frozen;
				break;
			// Nothing to seek in or skip to: what plays is the desktop's.
			case kSeekBackEvent:
			case kSeekForwardEvent:
			case kNextEvent:
			case kPreviousEvent:
				break;
		}
	}
	return kGoOn;
}

ListenCommand::Outcome ListenCommand::_FollowCapture()
{
	if (fCapture->Error() != B_OK) {
		ReportError(fCapture->ErrorMessage());
		return kFail;
	}
	if (!fCapture->SourceChanged())
		return kGoOn;
	int32 rate = fCapture->SampleRate();
	int32 channels = fCapture->ChannelCount();
	if (fCapture->Restart() != B_OK) {
		ReportError(fCapture->ErrorMessage());
		return kFail;
	}
	if (rate != fCapture->SampleRate() || channels != fCapture->ChannelCount()) {
		if (!_MakeBuilder())
			return kFail;
	}
	return kGoOn;
}

bool ListenCommand::_UpdateSong()
{
	uint64 generation = 0;
	std::string text = fNames != NULL ? fNames->SongText(&generation) : std::string();
	if (fSongKnown && generation == fSongGeneration)
		return false;
	// A lost bus is a change of the name (to none), said once.
	if (fNames != NULL && fNames->Lost() && !fNamesLost) {
		fNamesLost = true;
		ReportError(fNames->ErrorMessage() + "; the spectrum shows without it");
	}
	fSongKnown = true;
	fSongGeneration = generation;
	SongInfoStruct info = SongInfoStruct();
	CopyWholeCharacters(text.c_str(), info.songText, sizeof(info.songText));
	fSession->SetSong(info);
	return true;
}

bool ListenCommand::_MakeBuilder()
{
	// Live, the windows end at the sound being heard, since what follows it
	// has not been captured yet; a recording waits for the sound after each
	// frame and centres them on it, as render does.
	const SpectrumAnalyzer::Timing timing = fOptions.output.empty()
		? SpectrumAnalyzer::kEndingAtTheFrame
		: SpectrumAnalyzer::kCentredOnTheFrame;
	fBuilder.reset(new AudioFrameBuilder(fCapture->SampleRate(), fCapture->ChannelCount(), timing));
	if (fBuilder->InitCheck() == B_OK)
		return true;
	ReportError("cannot analyse sound of " + std::to_string(fCapture->SampleRate()) + " Hz and "
		+ std::to_string(fCapture->ChannelCount()) + " channels");
	return false;
}

const VisAudioInfoStruct* ListenCommand::_Analyze(int64 sample, bigtime_t mediaTime)
{
	// The window ends past the frame's sample by the analysis's lookahead
	// (none live). Where that has not been captured yet it ends at the
	// newest sample.
	const int64 end = std::min(fBuilder->WindowEnd(sample), fCapture->Captured());
	fCapture->CopyWindow(end, fBuilder->WindowSize(), fBuilder->Window());
	return fBuilder->Analyze(mediaTime);
}
