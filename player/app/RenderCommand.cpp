#include "RenderCommand.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <KitControl.h>

#include <AudioFile.h>
#include <DemoTune.h>
#include <SinkFactory.h>
#include <SongText.h>

#include <VisualizationPlugin.h>

#include "AudioFrameBuilder.h"
#include "ControlQueue.h"
#include "FrameTimeline.h"
#include "PluginHost.h"
#include "Progress.h"
#include "RawSpectrum.h"
#include "Report.h"
#include "SourceReader.h"
#include "TempWav.h"
#include "WindowCapture.h"

namespace {

/* Gives the real-time clock back to the wall clock however a render ends. */
class MediaClock {
public:
	MediaClock() { kit::SetRealTimeClock(RenderCommand::kBaseTime); }
	~MediaClock() { kit::ReleaseRealTimeClock(); }

	void SetFrameTime(bigtime_t time) { kit::SetRealTimeClock(RenderCommand::kBaseTime + time); }
};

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

}

RenderCommand::RenderCommand(const RenderOptions& options) : fOptions(options)
{
}

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
	if (text.size() <= suffix.size())
		return false;
	for (size_t i = 0; i < suffix.size(); i++) {
		if (tolower((unsigned char)text[text.size() - suffix.size() + i]) != suffix[i])
			return false;
	}
	return true;
}

}

bool RenderCommand::IsVideoOutput(const std::string& output)
{
	return EndsWithNoCase(output, ".mp4") || EndsWithNoCase(output, ".mkv")
		|| EndsWithNoCase(output, ".webm");
}

bool RenderCommand::IsStillOutput(const std::string& output)
{
	return EndsWithNoCase(output, ".png") && output.back() != '/';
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
	std::string error;
	SinkOptions sinkOptions;
	sinkOptions.stillSeconds = options.stillSeconds;
	std::unique_ptr<FrameSink> sink;
	if (CreateFrameSink(options.output, sinkOptions, &sink, &error) != B_OK) {
		ReportError(error);
		return kExitUsage;
	}

	// The input, read or opened before anything is made.
	const FrameTimeline timeline(options.framesPerSecond);
	RawSpectrum raw;
	std::unique_ptr<AudioSource> source;
	SongInfoStruct song = {};
	int64 totalFrames = 0;
	if (!options.spectrumPath.empty()) {
		if (raw.Load(options.spectrumPath, options.rowCount, &error) != B_OK) {
			ReportError(error);
			return kExitFailure;
		}
		totalFrames = raw.FrameCount();
		song.duration = timeline.TimeOfFrame(totalFrames);
	} else {
		if (options.input.empty()) {
			source.reset(new DemoTune);
		} else {
			std::unique_ptr<AudioFile> file(new AudioFile);
			if (file->Open(options.input.c_str()) != B_OK) {
				ReportError(file->ErrorMessage());
				return kExitFailure;
			}
			source.reset(file.release());
		}
		totalFrames = timeline.FrameCount(source->FrameCount(), source->SampleRate());
		if (totalFrames == 0) {
			ReportError(options.input + " holds no audio: there are no frames to render");
			return kExitFailure;
		}
		MakeSongInfo(*source, &song);
	}
	if (options.hasSongName)
		CopyWholeCharacters(options.songName.c_str(), song.songText, sizeof(song.songText));

	std::unique_ptr<AudioFrameBuilder> builder;
	std::unique_ptr<SourceReader> reader;
	if (source != NULL) {
		builder.reset(new AudioFrameBuilder(source->SampleRate(), source->ChannelCount()));
		if (builder->InitCheck() != B_OK) {
			ReportError(options.input + ": cannot analyse "
				+ std::to_string(source->ChannelCount()) + " channels at "
				+ std::to_string(source->SampleRate()) + " Hz");
			return kExitFailure;
		}
		reader.reset(new SourceReader(source.get(), builder->WindowSize()));
	}

	// From here on the add-on sees media time.
	MediaClock clock;
	ControlQueue queue;
	PluginHost host(&queue);
	if (host.Load(options.addonPath.c_str(), &error) != B_OK) {
		ReportError(error);
		return kExitUsage;
	}
	VisualizationPlugin* plugin = host.Plugin();
	plugin->SongInfo(&song);

	WindowCapture capture;
	if (capture.Attach(&error) != B_OK) {
		ReportError(error);
		return kExitFailure;
	}

	SinkInfo info;
	info.width = capture.Width();
	info.height = capture.Height();
	info.framesPerSecond = options.framesPerSecond;
	info.scale = options.scale;
	TempWav sound;
	if (IsVideoOutput(options.output) && !options.noAudio && source != NULL) {
		if (source->Path()[0] != '\0') {
			info.audioPath = source->Path();
		} else if (sound.Write(source.get(), &error) == B_OK) {
			info.audioPath = sound.Path();
		} else {
			ReportError(error);
			return kExitFailure;
		}
	}
	if (sink->Begin(info) != B_OK) {
		ReportError(SinkError(options.output, sink->ErrorMessage()));
		return kExitFailure;
	}

	// A still of a given moment needs no frame after it; one frame more
	// covers any rounding in the sink's choice of frame.
	int64 lastFrame = INT64_MAX;
	if (options.stillSeconds >= 0 && IsStillOutput(options.output)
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

	for (int64 frame = 0; frame <= lastFrame; frame++) {
		const VisAudioInfoStruct* frameInfo;
		VisAudioInfoStruct rawInfo;
		bigtime_t time = timeline.TimeOfFrame(frame);
		if (source == NULL) {
			if (frame >= raw.FrameCount())
				break;
			rawInfo = AudioFrameBuilder::FromRows(time, kRawSampleRate, raw.RowCount(),
				raw.Frame(frame));
			frameInfo = &rawInfo;
		} else {
			// The window ends with the sample at the frame's time. The frame
			// count is known for sure only at the end of the audio.
			int64 sample = timeline.SampleOfFrame(frame, source->SampleRate());
			if (reader->ReadTo(sample + 1) != B_OK)
				return fail(reader->ErrorMessage());
			if (sample >= reader->DecodedEnd())
				break;
			reader->CopyWindow(sample + 1, builder->WindowSize(), builder->Window());
			frameInfo = builder->Analyze(time);
		}

		clock.SetFrameTime(time);
		plugin->Render(frameInfo);
		const uint8* bits;
		int32 bytesPerRow;
		if (capture.Capture(&bits, &bytesPerRow, &error) != B_OK)
			return fail(error);
		if (sink->WriteFrame(bits, bytesPerRow) != B_OK)
			return fail(SinkError(options.output, sink->ErrorMessage()));
		progress.Update(frame + 1);
	}

	if (sink->FrameCount() == 0)
		return fail(options.input + " holds no audio: there are no frames to render");
	if (sink->Finish() != B_OK)
		return fail(SinkError(options.output, sink->ErrorMessage()));
	progress.Finish(sink->FrameCount());
	host.Unload();
	return kExitSuccess;
}
