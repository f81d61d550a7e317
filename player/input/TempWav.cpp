#include "TempWav.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <sndfile.h>

#include <AudioSource.h>

// A system error as the player writes it: "no space left on device".
static std::string Reason(int error)
{
	std::string text = strerror(error);
	if (!text.empty())
		text[0] = char(tolower((unsigned char)text[0]));
	return text;
}

TempWav::~TempWav()
{
	Remove();
}

void TempWav::Remove()
{
	if (!fPath.empty())
		unlink(fPath.c_str());
	fPath.clear();
	fCleanup.Clear();
}

status_t TempWav::Write(AudioSource* source)
{
	Remove();
	const char* folder = getenv("TMPDIR");
	std::string pattern = std::string(folder != NULL && folder[0] != '\0' ? folder : "/tmp")
		+ "/zedizazi-sound-XXXXXX.wav";
	std::vector<char> name(pattern.begin(), pattern.end());
	name.push_back('\0');
	std::string folderName = pattern.substr(0, pattern.rfind('/'));
	int fd = mkstemps(name.data(), 4);
	if (fd < 0) {
		fError = "cannot make a temporary sound file in " + folderName + ": " + Reason(errno);
		return B_IO_ERROR;
	}
	fPath = name.data();
	fCleanup.SetFile(fPath);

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

	status_t status = source->SeekToFrame(0);
	const int64 kChunk = 8192;
	std::vector<float> buffer((size_t)(kChunk * info.channels));
	int64 total = 0;
	while (status == B_OK) {
		int64 read = source->ReadFrames(buffer.data(), kChunk);
		if (read < 0) {
			fError = source->ErrorMessage();
			status = (status_t)read;
			break;
		}
		if (read == 0)
			break;
		total += read;
		errno = 0;
		if (sf_writef_float(file, buffer.data(), read) != read) {
			const int writeErrno = errno;
			fError = "cannot write the temporary sound file " + fPath + ": "
				+ (writeErrno != 0 ? Reason(writeErrno) : std::string(sf_strerror(file)));
			status = B_IO_ERROR;
		}
	}
	errno = 0;
	if (sf_close(file) != 0 && status == B_OK) {
		const int closeErrno = errno;
		fError = "cannot write the temporary sound file " + fPath
			+ (closeErrno != 0 ? ": " + Reason(closeErrno) : std::string());
		status = B_IO_ERROR;
	}
	// What reached the file is all that was written: the header says how
	// long the sound is, and a file that lost its end would be cut short.
	struct stat st;
	const off_t samplesSize = off_t(total) * info.channels * 2;
	if (status == B_OK && (stat(fPath.c_str(), &st) != 0 || st.st_size < samplesSize + 44)) {
		fError = "cannot write the temporary sound file " + fPath + ": it came out short";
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
