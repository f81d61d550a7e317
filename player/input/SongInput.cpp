/*
 * Opens a song, then builds the analysis for it as a second step. Open has to succeed first,
 * because MakeAnalysis takes the rate and channel count from fSource. The file and the analysis
 * each stay in a local pointer until they prove usable.
 */
#include "SongInput.h"

#include "AudioFile.h"
#include "DemoTune.h"
#include "SongText.h"

status_t SongInput::Open(const std::string& path)
{
	// The old analysis fits only the previous song, so both go, and a failed Open leaves neither.
	fBuilder.reset();
	fSource.reset();
	fError.clear();
	fName.clear();
	if (path.empty()) {
		fSource.reset(new DemoTune);
		return B_OK;
	}
	std::unique_ptr<AudioFile> file(new AudioFile);
	status_t status = file->Open(path.c_str());
	if (status != B_OK) {
		fError = file->ErrorMessage();
		return status;
	}
	fName = file->Name();
	fSource = std::move(file);
	return B_OK;
}

status_t SongInput::MakeAnalysis()
{
	if (fSource == NULL)
		return B_NO_INIT;
	std::unique_ptr<AudioFrameBuilder> builder(
		new AudioFrameBuilder(fSource->SampleRate(), fSource->ChannelCount()));
	status_t status = builder->InitCheck();
	if (status != B_OK) {
		fError = Name() + ": cannot analyse " + std::to_string(fSource->ChannelCount())
			+ " channels at " + std::to_string(fSource->SampleRate()) + " Hz";
		return status;
	}
	fBuilder = std::move(builder);
	return B_OK;
}

void SongInput::GetSongInfo(SongInfoStruct* song) const
{
	if (fSource != NULL)
		MakeSongInfo(*fSource, song);
}

std::string SongInput::Name() const
{
	if (fSource == NULL)
		return std::string();
	// The demo tune leaves fName empty, so its title stands in.
	return !fName.empty() ? fName : fSource->Title();
}

std::string SongInput::NoFramesMessage(const std::string& name)
{
	return name + " holds no audio: there are no frames to render";
}
