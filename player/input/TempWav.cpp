#include "TempWav.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <AudioSource.h>

namespace {

void Put16(std::vector<uint8>& out, uint16 value)
{
	out.push_back((uint8)value);
	out.push_back((uint8)(value >> 8));
}

void Put32(std::vector<uint8>& out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out.push_back((uint8)(value >> (8 * i)));
}

// The 44 bytes of a 16-bit PCM WAV header for `frames` frames.
std::vector<uint8> WavHeader(int32 rate, int32 channels, int64 frames)
{
	uint64 dataBytes = (uint64)frames * channels * 2;
	std::vector<uint8> header;
	for (char c : std::string("RIFF"))
		header.push_back((uint8)c);
	Put32(header, (uint32)std::min<uint64>(36 + dataBytes, 0xffffffff));
	for (char c : std::string("WAVEfmt "))
		header.push_back((uint8)c);
	Put32(header, 16);
	Put16(header, 1);
	Put16(header, (uint16)channels);
	Put32(header, (uint32)rate);
	Put32(header, (uint32)(rate * channels * 2));
	Put16(header, (uint16)(channels * 2));
	Put16(header, 16);
	for (char c : std::string("data"))
		header.push_back((uint8)c);
	Put32(header, (uint32)std::min<uint64>(dataBytes, 0xffffffff));
	return header;
}

// A sample as 16 bits, full scale 32767; samples beyond full scale are
// clipped rather than wrapped, and NaN is silence.
int16 SampleOf(float value)
{
	float scaled = value * 32767.0f;
	if (!(scaled == scaled))
		return 0;
	if (scaled >= 32767.0f)
		return 32767;
	if (scaled <= -32768.0f)
		return -32768;
	return (int16)lrintf(scaled);
}

bool WriteAll(int fd, const void* bytes, size_t size)
{
	const uint8* p = (const uint8*)bytes;
	while (size > 0) {
		ssize_t written = write(fd, p, size);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return false;
		p += written;
		size -= (size_t)written;
	}
	return true;
}

} // namespace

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

status_t TempWav::Write(AudioSource* source)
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

	const int32 channels = source->ChannelCount();
	status_t status = source->SeekToFrame(0);
	// The header is written again with the real length at the end.
	std::vector<uint8> header = WavHeader(source->SampleRate(), channels, 0);
	bool written = WriteAll(fd, header.data(), header.size());
	const int64 kChunk = 8192;
	std::vector<float> buffer((size_t)(kChunk * channels));
	std::vector<uint8> bytes;
	int64 frames = 0;
	while (status == B_OK && written) {
		int64 read = source->ReadFrames(buffer.data(), kChunk);
		if (read < 0) {
			fError = source->ErrorMessage();
			status = (status_t)read;
			break;
		}
		if (read == 0)
			break;
		bytes.clear();
		for (int64 i = 0; i < read * channels; i++)
			Put16(bytes, (uint16)SampleOf(buffer[i]));
		written = WriteAll(fd, bytes.data(), bytes.size());
		frames += read;
	}
	if (written && status == B_OK) {
		header = WavHeader(source->SampleRate(), channels, frames);
		written = pwrite(fd, header.data(), header.size(), 0) == (ssize_t)header.size();
	}
	if (close(fd) != 0)
		written = false;
	if (!written && status == B_OK) {
		fError = "cannot write the temporary sound file " + fPath + ": " + strerror(errno);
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
