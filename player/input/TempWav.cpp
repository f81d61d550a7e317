#include "TempWav.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include <sndfile.h>

#include <AudioSource.h>

TempWav::~TempWav()
{
	Remove();
}

void TempWav::Remove()
{
	if (!fPath.empty())
		unlink(fPath.c_str());
	fPath.clear();
}

status_t TempWav::Write(AudioSource* source, int64 startFrame, int64 frameCount)
{
	Remove();
	const char* folder = getenv("TMPDIR");
	std::string pattern = std::string(folder != NULL && folder[0] != '\0' ? folder : "/tmp")
		+ "/zedizazi-sound-XXXXXX.wav";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	int fd = mkstemps(name.data(), 4);
	if (fd < 0) {
		fError = "cannot make a temporary sound file " + pattern + ": " + strerror(errno);
		return B_IO_ERROR;
	}
	fPath = name.data();

	SF_INFO info = {};
	info.samplerate = source->SampleRate();
	info.channels = source->ChannelCount();
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	// The descriptor is the file's; libsndfile closes it.
	SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
	if (file == NULL) {
		fError = "cannot write the temporary sound file " + fPath + ": " + sf_strerror(NULL);
		close(fd);
		Remove();
		return B_IO_ERROR;
	}
	// Samples beyond full scale are clipped rather than wrapped.
	sf_command(file, SFC_SET_CLIPPING, NULL, SF_TRUE);

	status_t status = source->SeekToFrame(startFrame);
	if (status != B_OK)
		fError = source->ErrorMessage();
	const int64 kChunk = 8192;
	std::vector<float> buffer((size_t)(kChunk * info.channels));
	int64 left = frameCount < 0 ? INT64_MAX : frameCount;
	while (status == B_OK && left > 0) {
		int64 read = source->ReadFrames(buffer.data(), left < kChunk ? left : kChunk);
		if (read < 0) {
			fError = source->ErrorMessage();
			status = (status_t)read;
			break;
		}
		if (read == 0)
			break;
		left -= read;
		if (sf_writef_float(file, buffer.data(), read) != read) {
			fError = "cannot write the temporary sound file " + fPath + ": " + sf_strerror(file);
			status = B_IO_ERROR;
		}
	}
	if (sf_close(file) != 0 && status == B_OK) {
		fError = "cannot write the temporary sound file " + fPath;
		status = B_IO_ERROR;
	}
	if (source->SeekToFrame(0) != B_OK && status == B_OK) {
		fError = source->ErrorMessage();
		status = B_ERROR;
	}
	if (status != B_OK)
		Remove();
	return status;
}
