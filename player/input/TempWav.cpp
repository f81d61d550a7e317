#include "TempWav.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <AudioSource.h>

// Frames read from the source and written at a time.
static const int64 kChunkFrames = 8192;

// The canonical WAV header: RIFF, fmt and the data chunk's head.
static const size_t kHeaderSize = 44;

// A system error as the player writes it: "no space left on device".
static std::string Reason(int error)
{
	std::string text = strerror(error);
	if (!text.empty())
		text[0] = char(tolower((unsigned char)text[0]));
	return text;
}

static void PutLittle(uint8* out, uint32 value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out[i] = uint8(value >> (8 * i));
}

// A sample as 16 bits: full scale and beyond is clipped, NaN is silence.
static int16 ToPcm16(float sample)
{
	if (!(sample == sample))
		return 0;
	const float clipped = sample > 1.0f ? 1.0f : sample < -1.0f ? -1.0f : sample;
	return int16(lrintf(clipped * 32767.0f));
}

// Writes all of size bytes at offset; false with errno set when it cannot.
static bool WriteAll(int fd, const void* data, size_t size, off_t offset)
{
	const uint8* bytes = static_cast<const uint8*>(data);
	while (size > 0) {
		ssize_t written = pwrite(fd, bytes, size, offset);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0) {
			if (written == 0)
				errno = EIO;
			return false;
		}
		bytes += written;
		size -= size_t(written);
		offset += written;
	}
	return true;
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

status_t TempWav::Write(AudioSource* source, int64 startFrame, int64 frameCount)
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

	const int32 channels = source->ChannelCount();
	const int32 rate = source->SampleRate();
	status_t status = source->SeekToFrame(startFrame);
	if (status != B_OK)
		fError = source->ErrorMessage();

	// The samples first, after room for the header, which then gets their
	// size: every write is checked, so a full disk is seen where it happens.
	std::vector<float> buffer(size_t(kChunkFrames * channels));
	std::vector<int16> pcm(buffer.size());
	off_t offset = off_t(kHeaderSize);
	int64 left = frameCount < 0 ? INT64_MAX : frameCount;
	while (status == B_OK && left > 0) {
		int64 read = source->ReadFrames(buffer.data(), left < kChunkFrames ? left : kChunkFrames);
		if (read < 0) {
			fError = source->ErrorMessage();
			status = (status_t)read;
			break;
		}
		if (read == 0)
			break;
		left -= read;
		const size_t samples = size_t(read * channels);
		for (size_t i = 0; i < samples; i++) {
			const int16 value = ToPcm16(buffer[i]);
			// Little-endian on every host.
			PutLittle(reinterpret_cast<uint8*>(&pcm[i]), uint16(value), 2);
		}
		if (!WriteAll(fd, pcm.data(), samples * 2, offset)) {
			fError = "cannot write the temporary sound file " + fPath + ": " + Reason(errno);
			status = B_IO_ERROR;
			break;
		}
		offset += off_t(samples * 2);
	}

	if (status == B_OK && offset - off_t(kHeaderSize) > off_t(UINT32_MAX - 36)) {
		fError = "the sound is too long for a temporary WAV file";
		status = B_BAD_VALUE;
	}
	if (status == B_OK) {
		const uint32 dataSize = uint32(offset - off_t(kHeaderSize));
		uint8 header[kHeaderSize];
		memcpy(header, "RIFF", 4);
		PutLittle(header + 4, 36 + dataSize, 4);
		memcpy(header + 8, "WAVEfmt ", 8);
		PutLittle(header + 16, 16, 4);
		PutLittle(header + 20, 1, 2);
		PutLittle(header + 22, uint32(channels), 2);
		PutLittle(header + 24, uint32(rate), 4);
		PutLittle(header + 28, uint32(rate) * uint32(channels) * 2, 4);
		PutLittle(header + 32, uint32(channels) * 2, 2);
		PutLittle(header + 34, 16, 2);
		memcpy(header + 36, "data", 4);
		PutLittle(header + 40, dataSize, 4);
		if (!WriteAll(fd, header, sizeof(header), 0)) {
			fError = "cannot write the temporary sound file " + fPath + ": " + Reason(errno);
			status = B_IO_ERROR;
		}
	}
	if (close(fd) != 0 && status == B_OK) {
		fError = "cannot write the temporary sound file " + fPath + ": " + Reason(errno);
		status = B_IO_ERROR;
	}
	// What reached the file is all that was written.
	struct stat st;
	if (status == B_OK && (stat(fPath.c_str(), &st) != 0 || st.st_size != offset)) {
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
