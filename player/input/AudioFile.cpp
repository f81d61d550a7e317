/*
 * Decodes a song file through libsndfile and hands out float frames. Open goes from cheap checks
 * to costly ones: the path and file type, the decoder's verdict, the length in the header, then a
 * trial decode near the end. A failure in any of them goes through _Fail, which closes everything
 * and keeps the message. Reading and seeking share fPosition and fReadError; a read error stays
 * until a seek or Close clears it.
 */
#include "AudioFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sndfile.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// Cuts white space from both ends: " Song \n" has its first letter at 1 and its last at 4, so 4
// characters are kept. NULL, which the decoder gives for a missing tag, and blank text both become
// "".
std::string Trimmed(const char* text)
{
	if (text == NULL)
		return std::string();
	const char* whitespace = " \t\r\n";
	std::string result(text);
	size_t first = result.find_first_not_of(whitespace);
	if (first == std::string::npos)
		return std::string();
	return result.substr(first, result.find_last_not_of(whitespace) - first + 1);
}

// Reads "7" or "7/12" into a track number and count, 0 for what is missing
// or not a positive number.
void ParseTrackNumber(const std::string& text, int32* number, int32* count)
{
	*number = 0;
	*count = 0;
	char* end = NULL;
	long value = strtol(text.c_str(), &end, 10);
	// Without a valid number the count is not looked at either: "0/12" gives 0 and 0.
	if (end == text.c_str() || value < 1 || value > INT32_MAX)
		return;
	*number = (int32)value;
	// Lets "7 /12" through; blanks after the slash are skipped by strtol itself.
	while (*end == ' ')
		end++;
	if (*end != '/')
		return;
	const char* start = end + 1;
	value = strtol(start, &end, 10);
	if (end != start && value >= 1 && value <= INT32_MAX)
		*count = (int32)value;
}

uint32 ReadLittle32(const uint8* bytes)
{
	// The top byte is widened to unsigned first: as an int, a value of 128 or more shifted by 24
	// would reach the sign bit.
	return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((uint32)bytes[3] << 24);
}

uint32 ReadBig32(const uint8* bytes)
{
	return ((uint32)bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

} // namespace

AudioFile::AudioFile() : fFile(NULL), fDescriptor(-1)
{
	// Sets the remaining fields. Close tests fFile and fDescriptor, so both must be initialized
	// before it runs.
	Close();
}

AudioFile::~AudioFile()
{
	Close();
}

status_t AudioFile::Open(const char* path)
{
	Close();
	fPath = path;
	fError.clear();

	// Not blocking, so that a named pipe given by mistake cannot hang the
	// player; it is turned away as not a regular file below.
	fDescriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fDescriptor < 0) {
		int error = errno;
		if (error == ENOENT || error == ENOTDIR)
			return _Fail(B_NAME_NOT_FOUND, "no such file");
		if (error == EACCES)
			return _Fail(B_PERMISSION_DENIED, "permission denied");
		return _Fail(B_IO_ERROR, strerror(error));
	}

	struct stat status;
	if (fstat(fDescriptor, &status) != 0)
		return _Fail(B_IO_ERROR, strerror(errno));
	if (S_ISDIR(status.st_mode))
		return _Fail(B_BAD_TYPE, "is a folder, not an audio file");
	if (!S_ISREG(status.st_mode))
		return _Fail(B_BAD_TYPE, "is not a regular file");
	if (status.st_size == 0)
		return _Fail(B_BAD_DATA, "the file is empty");

	SF_INFO info = {};
	// SF_FALSE leaves the descriptor ours to close; _CheckHeaderLength reads through it too.
	fFile = sf_open_fd(fDescriptor, SFM_READ, &info, SF_FALSE);
	if (fFile == NULL) {
		switch (sf_error(NULL)) {
			case SF_ERR_UNRECOGNISED_FORMAT:
				return _Fail(B_BAD_TYPE, "not an audio file (the format is not recognised)");
			case SF_ERR_MALFORMED_FILE:
				return _Fail(B_BAD_DATA, "the audio data is corrupt or truncated");
			case SF_ERR_UNSUPPORTED_ENCODING:
				return _Fail(B_BAD_TYPE, "the audio encoding is not supported");
			default:
				return _Fail(B_IO_ERROR, sf_strerror(NULL));
		}
	}

	fFormat = info.format;
	fSampleRate = info.samplerate;
	fChannelCount = info.channels;
	fFrameCount = info.frames;
	// Decides how _CheckEnd picks its frame and whether ReadFrames takes an early end for damage.
	fLengthIsEstimate = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
	if (fSampleRate < 1 || fChannelCount < 1)
		return _Fail(B_BAD_DATA, "the header gives no sample rate or channel count");
	// The decoder gives no length when it cannot find the stream's end.
	if (fFrameCount < 0 || fFrameCount == SF_COUNT_MAX)
		return _Fail(B_BAD_DATA, "the end of the audio data is missing: truncated or corrupt");

	status_t result = _CheckHeaderLength(status.st_size);
	if (result == B_OK)
		result = _CheckEnd(info.seekable != 0);
	if (result != B_OK)
		return result;

	_ReadTags();
	return B_OK;
}

void AudioFile::Close()
{
	// The decoder goes first, as it works on the descriptor closed after it. fPath and fError are
	// left alone, since _Fail builds its message after closing.
	if (fFile != NULL)
		sf_close(fFile);
	if (fDescriptor >= 0)
		close(fDescriptor);
	fFile = NULL;
	fDescriptor = -1;
	fFormat = 0;
	fSampleRate = 0;
	fChannelCount = 0;
	fFrameCount = 0;
	fPosition = 0;
	fReadError = B_OK;
	fLengthIsEstimate = false;
	fTitle.clear();
	fArtist.clear();
	fTrackNumber = 0;
	fTrackCount = 0;
}

int64 AudioFile::ReadFrames(float* buffer, int64 frameCount)
{
	if (fFile == NULL) {
		fError = fPath + ": no file is open";
		return B_NO_INIT;
	}
	if (fReadError != B_OK)
		return fReadError;
	if (frameCount <= 0)
		return 0;

	// A negative count is taken as 0, so that the position never moves back.
	sf_count_t count = std::max<sf_count_t>(0, sf_readf_float(fFile, buffer, frameCount));
	fPosition += count;
	// An estimated length may be too short; it grows with what is really read.
	if (fPosition > fFrameCount)
		fFrameCount = fPosition;

	// Damage is reported once the frames before it have been handed out.
	if (sf_error(fFile) != SF_ERR_NO_ERROR) {
		// If 300 of 1024 frames come before the damage, this call returns 300 and the next one
		// B_BAD_DATA.
		fReadError = B_BAD_DATA;
		fError = fPath + ": the audio data is corrupt after frame " + std::to_string(fPosition)
			+ " (" + sf_strerror(fFile) + ")";
	} else if (count == 0 && fPosition < fFrameCount) {
		// No frames before the expected end: an estimate is corrected and the song simply ends,
		// but an exact length means that data is missing.
		if (fLengthIsEstimate) {
			fFrameCount = fPosition;
		} else {
			fReadError = B_BAD_DATA;
			fError = fPath + ": the audio data ends early (at frame " + std::to_string(fPosition)
				+ " of " + std::to_string(fFrameCount) + "): truncated or corrupt";
		}
	}
	return count > 0 ? count : fReadError;
}

status_t AudioFile::SeekToFrame(int64 frame)
{
	if (fFile == NULL) {
		fError = fPath + ": no file is open";
		return B_NO_INIT;
	}
	if (frame < 0 || frame > fFrameCount) {
		fError = fPath + ": cannot seek to frame " + std::to_string(frame) + " of "
			+ std::to_string(fFrameCount);
		return B_BAD_VALUE;
	}
	// Seeking to FrameCount() itself is allowed; the next read then finds the end.
	sf_count_t position = sf_seek(fFile, frame, SEEK_SET);
	if (position < 0) {
		fError =
			fPath + ": cannot seek to frame " + std::to_string(frame) + ": truncated or corrupt";
		return B_BAD_DATA;
	}
	fPosition = position;
	fReadError = B_OK;
	return B_OK;
}

status_t AudioFile::_Fail(status_t status, const std::string& reason)
{
	// The reason is already a string of its own here, so closing the decoder cannot change its
	// text. Returns `status`, so that callers can fail in one statement.
	Close();
	fError = fPath + ": " + reason;
	return status;
}

status_t AudioFile::_CheckHeaderLength(int64 fileSize)
{
	// WAV and AIFF headers start with the length of all that follows; the
	// decoder quietly plays what is there when the file is shorter.
	int32 container = fFormat & SF_FORMAT_TYPEMASK;
	if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_AIFF) {
		return B_OK;
	}

	uint8 header[8];
	// pread leaves the file offset, which the decoder shares, where it was.
	if (pread(fDescriptor, header, sizeof(header), 0) != (ssize_t)sizeof(header))
		return _Fail(B_BAD_DATA, "the header is truncated");

	uint32 length = 0;
	if (memcmp(header, "RIFF", 4) == 0)
		length = ReadLittle32(header + 4);
	else if (memcmp(header, "FORM", 4) == 0)
		length = ReadBig32(header + 4);
	// Writers that could not go back to the header leave 0 or all ones.
	if (length == 0 || length == 0xffffffff)
		return B_OK;

	// The length leaves out the 8 bytes read here: 992 promises a file of 1000 bytes, accepted
	// down to 992 with the slack. The sum is made in 64 bits because a length near 4 GB would wrap
	// around in 32.
	int64 promised = (int64)length + 8;
	if (promised > fileSize + kHeaderLengthSlack) {
		return _Fail(B_BAD_DATA,
			"truncated: the header promises " + std::to_string(promised)
				+ " bytes but the file holds " + std::to_string(fileSize));
	}
	return B_OK;
}

status_t AudioFile::_CheckEnd(bool seekable)
{
	// Seeking to near the end and decoding a frame there finds most cut-off
	// files whose length comes from a header or an index.
	if (!seekable || fFrameCount == 0)
		return B_OK;

	// Of 10000 frames, an exact length is probed at 9999 and an estimated one at about 9500, as
	// the last frames of an estimate may not exist.
	int64 probe =
		fLengthIsEstimate ? (int64)(fFrameCount * kEstimatedLengthCheck) : fFrameCount - 1;
	std::vector<float> frame(fChannelCount);
	if (sf_seek(fFile, probe, SEEK_SET) != probe || sf_readf_float(fFile, frame.data(), 1) != 1)
		return _Fail(B_BAD_DATA, "the audio data ends early: truncated or corrupt");
	// Back to frame 0, which fPosition has stood for since Close; otherwise the first read would
	// start near the end.
	if (sf_seek(fFile, 0, SEEK_SET) != 0)
		return _Fail(B_BAD_DATA, "cannot return to the start: the file is corrupt");
	return B_OK;
}

void AudioFile::_ReadTags()
{
	fTitle = Trimmed(sf_get_string(fFile, SF_STR_TITLE));
	fArtist = Trimmed(sf_get_string(fFile, SF_STR_ARTIST));
	ParseTrackNumber(
		Trimmed(sf_get_string(fFile, SF_STR_TRACKNUMBER)), &fTrackNumber, &fTrackCount);
}
