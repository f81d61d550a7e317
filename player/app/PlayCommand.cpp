#include "PlayCommand.h"

#include <KitHost.h>
#include <unistd.h>

#include <Playlist.h>
#include <PulseOutput.h>
#include <SongInput.h>

#include <VisualizationPlugin.h>

#include "Clock.h"
#include "ClockTransport.h"
#include "FramePacer.h"
#include "LiveTransport.h"
#include "PluginSession.h"
#include "Report.h"
#include "StatusLine.h"

namespace {

// The moment of sample `position` at `rate`, in microseconds.
bigtime_t MediaTime(int64 position, int32 rate)
{
	return (bigtime_t)((__int128)position * 1000000 / rate);
}

}

namespace {

/* While it lives, the loss of the display (the X server gone) ends the run as a close
   would: the kit has asked the windows to close, and this also wakes the loop for an add-on
   whose window stays. */
class DisplayLossWatch {
public:
	explicit DisplayLossWatch(ControlQueue* queue)
	{
		kit::SetDisplayLostHandler(&DisplayLossWatch::Lost, queue);
	}
	~DisplayLossWatch() { kit::SetDisplayLostHandler(NULL, NULL); }

private:
	static void Lost(void* queue) { static_cast<ControlQueue*>(queue)->Post(kCloseEvent); }
};

}

PlayCommand::PlayCommand(const PlayOptions& options, Clock* clock, PlayObserver* observer)
	: fOptions(options), fClock(clock), fObserver(observer != NULL ? observer : &fNobody),
	  fDeviceFailed(false)
{
	if (fClock == NULL) {
		fOwnClock.reset(new RealClock);
		fClock = fOwnClock.get();
	}
	fQueue.SetClock(fClock);
}

PlayCommand::~PlayCommand()
{
	// The transports hold raw pointers, fLive to the device and fSilent to the clock, so they go
	// first.
	fLive.reset();
	fSilent.reset();
	fQueue.SetClock(NULL);
}

int PlayCommand::Run()
{
	std::vector<std::string> files;
	bool failed = !_MakePlaylist(&files);
	if (files.empty())
		return kExitFailure;

	DisplayLossWatch watch(&fQueue);
	PluginSession session(&fQueue);
	if (session.Load(fOptions.addonPath) != B_OK) {
		ReportError(session.ErrorMessage());
		return kExitUsage;
	}

	StatusLine status(stderr, !fOptions.quiet && isatty(STDERR_FILENO));
	int32 index = 0;
	int32 direction = 1;
	bool stopped = false;
	while (!stopped && index >= 0 && index < (int32)files.size()) {
		SongInput song;
		if (song.Open(files[index]) != B_OK) {
			ReportError(song.ErrorMessage());
			failed = true;
			// A broken first file on the way back: go on forward instead.
			if (index == 0 && direction < 0)
				direction = 1;
			index += direction;
			continue;
		}
		SongInfoStruct info;
		song.GetSongInfo(&info);
		session.SetSong(info);
		fObserver->SongStarted(index, files[index]);

		Transport* transport = _TransportFor(song.Source());
		AudioSource* source = song.Source();
		status.SetSong(
			StatusLine::SongName(source->Artist(), source->Title(), source->Path()), info.duration);
		Outcome outcome = _PlaySong(&song, transport, &session, &status);
		// What is said next goes on a line of its own.
		status.End();
		transport->Stop();
		if (fDevice != NULL)
			fDevice->Close();
		// A song cut short by damage played as far as it went: said once.
		if (!song.Source()->WarningMessage().empty())
			ReportError(song.Source()->WarningMessage());

		direction = 1;
		switch (outcome) {
			case kFailed:
				failed = true;
				index++;
				break;
			case kEnded:
			case kNext:
				index++;
				break;
			case kPrevious:
				// The first file starts again.
				direction = -1;
				if (index > 0)
					index--;
				break;
			case kQuit:
			case kClosed:
				stopped = true;
				break;
		}
	}
	session.Unload();
	// The window went with the display: the run ends, and it failed.
	if (const char* lost = kit::DisplayLostReason()) {
		ReportError(lost);
		return kExitFailure;
	}
	// A run the user ended (the window closed, q) ends well; a playlist
	// played out fails if any of its files could not be played.
	return failed && !stopped ? kExitFailure : kExitSuccess;
}

bool PlayCommand::_MakePlaylist(std::vector<std::string>* files)
{
	files->clear();
	if (fOptions.paths.empty()) {
		// The demo tune has no file; its entry is the empty path.
		files->push_back(std::string());
		return true;
	}
	Playlist playlist;
	std::vector<const char*> paths;
	for (const std::string& path : fOptions.paths)
		paths.push_back(path.c_str());
	status_t status = playlist.AddPaths((int32)paths.size(), paths.data());
	for (const std::string& message : playlist.Errors())
		ReportError(message);
	*files = playlist.Files();
	// With an error status the playlist's own messages are the report, so this one is for paths
	// that were fine but held no audio.
	if (files->empty() && status == B_OK)
		ReportError("no audio files to play in what was given");
	return status == B_OK;
}

Transport* PlayCommand::_TransportFor(AudioSource* source)
{
	if (!fOptions.noAudio && !fDeviceFailed) {
		if (fDevice == NULL)
			fDevice.reset(new PulseOutput);
		status_t status = fDevice->Open(source->SampleRate(), source->ChannelCount());
		if (status == B_OK) {
			if (fLive == NULL)
				fLive.reset(new LiveTransport(fDevice.get()));
			return fLive.get();
		}
		// Without a sound server nothing will play; a format it cannot take
		// is this song's problem only.
		ReportError(std::string("audio is off: ") + fDevice->ErrorMessage());
		// B_BAD_VALUE leaves the flag clear, so the next song tries the device again. After any
		// other error the rest of the run uses the silent transport.
		if (status != B_BAD_VALUE) {
			fDeviceFailed = true;
			fDevice.reset();
		}
	}
	if (fSilent == NULL)
		fSilent.reset(new ClockTransport(fClock));
	return fSilent.get();
}

PlayCommand::Outcome PlayCommand::_PlaySong(
	SongInput* song, Transport* transport, PluginSession* session, StatusLine* status)
{
	AudioSource* source = song->Source();
	if (song->MakeAnalysis() != B_OK) {
		ReportError(song->ErrorMessage());
		return kFailed;
	}
	AudioFrameBuilder* builder = song->Analysis();
	if (transport->Start(source, builder->WindowSize()) != B_OK) {
		ReportError(transport->ErrorMessage());
		return kFailed;
	}

	const int32 rate = source->SampleRate();
	const int64 seekStep = (int64)kSeekSeconds * rate;
	RealTimePacer pacer(fClock, FrameTimeline(fOptions.framesPerSecond));
	bool paused = false;
	while (true) {
		PlayerEvent event;
		while (fQueue.Take(&event)) {
			Outcome outcome = kEnded;
			switch (event) {
				case kCloseEvent:
					outcome = kClosed;
					break;
				case kQuitEvent:
					outcome = kQuit;
					break;
				case kNextEvent:
					outcome = kNext;
					break;
				case kPreviousEvent:
					outcome = kPrevious;
					break;
				case kTogglePauseEvent:
					paused = !paused;
					transport->SetPaused(paused);
					if (!paused)
						pacer.Restart();
					status->Update(MediaTime(transport->Position(), rate), paused);
					fObserver->PauseChanged(paused);
					break;
				case kSeekBackEvent:
				case kSeekForwardEvent: {
					int64 target =
						transport->Position() + (event == kSeekBackEvent ? -seekStep : seekStep);
					int64 length = source->FrameCount();
					transport->Seek(target < 0 ? 0 : target > length ? length : target);
					break;
				}
			}
			fObserver->EventHandled(event);
			if (outcome != kEnded)
				return outcome;
		}
		// Paused, the picture does not change: nothing is rendered until an
		// event comes.
		if (paused) {
			fClock->WaitUntil(B_INFINITE_TIMEOUT);
			continue;
		}
		if (transport->AtEnd()) {
			if (transport->Error() == B_OK)
				return kEnded;
			status->End();
			ReportError(transport->ErrorMessage());
			return kFailed;
		}
		if (!pacer.WaitForFrame())
			continue;

		int64 position = transport->Position();
		transport->CopyWindow(
			builder->WindowEnd(position), builder->WindowSize(), builder->Window());
		bigtime_t mediaTime = MediaTime(position, rate);
		session->Render(builder->Analyze(mediaTime), mediaTime);
		status->Update(mediaTime, false);
		fObserver->FrameRendered(mediaTime);
		pacer.FrameDone();
	}
}
