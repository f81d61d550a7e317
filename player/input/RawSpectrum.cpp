/*
 * Reads fixed-size frames from a descriptor into one reused buffer. Open decides between two
 * modes: a regular file gets a frame count from its size, while other inputs keep -1. The sign of
 * that count then tells Skip and Rewind whether they may seek. Skip computes its target from
 * fFramesRead, so that count has to follow the descriptor.
 */
#include "RawSpectrum.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <VisualizationPlugin.h>

RawSpectrum::~RawSpectrum()
{
	_Close();
}

void RawSpectrum::_Close()
{
	// Standard input belongs to the whole process, so it is let go of but not closed.
	if (fFd >= 0 && fFd != STDIN_FILENO)
		close(fFd);
	fFd = -1;
}

status_t RawSpectrum::Open(const std::string& path, int32 rowCount)
{
	_Close();
	fFrameCount = -1;
	fFramesRead = 0;
	fAtEnd = false;
	fRowCount = rowCount;
	fName = path == "-" ? "standard input" : path;
	if (rowCount < 1) {
		fError = "--rows must be at least 1";
		return B_BAD_VALUE;
	}
	fFrame.assign(FrameBytes(), 0);

	fFd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fFd < 0) {
		fError = fName + ": " + strerror(errno);
		return errno == ENOENT ? B_NAME_NOT_FOUND : B_IO_ERROR;
	}
	struct stat info;
	if (fstat(fFd, &info) != 0) {
		fError = fName + ": " + strerror(errno);
		return B_IO_ERROR;
	}
	if (S_ISDIR(info.st_mode)) {
		fError = fName + " is a folder, not spectrum rows";
		return B_BAD_VALUE;
	}
	// Pipes and devices give no usable length, so an empty input or a cut frame shows only in
	// ReadFrame.
	if (!S_ISREG(info.st_mode))
		return B_OK;

	// A file tells its length before anything is read.
	size_t size = (size_t)info.st_size;
	if (size == 0) {
		fError = fName + " is empty: there are no frames to render";
		return B_BAD_DATA;
	}
	// With frames of 512 bytes, 1536 bytes make 3 frames, while 1300 leave 276 over and are
	// refused.
	if (size % FrameBytes() != 0) {
		fError = _PartialMessage(size % FrameBytes());
		return B_BAD_DATA;
	}
	fFrameCount = (int64)(size / FrameBytes());
	return B_OK;
}

size_t RawSpectrum::FrameBytes() const
{
	return (size_t)fRowCount * VIS_SPECTRUM_BINS;
}

std::string RawSpectrum::_PartialMessage(size_t bytes) const
{
	return fName + " ends with " + std::to_string(bytes) + " bytes, not a whole frame of "
		+ std::to_string(FrameBytes());
}

status_t RawSpectrum::ReadFrame(uint8** rows)
{
	*rows = NULL;
	if (fFd < 0) {
		fError = "no spectrum rows are open";
		return B_NO_INIT;
	}
	if (fAtEnd)
		return B_OK;
	size_t got = 0;
	// A pipe may deliver less than was asked for, so partial reads are gathered until the frame is
	// full.
	while (got < fFrame.size()) {
		ssize_t count = read(fFd, fFrame.data() + got, fFrame.size() - got);
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0) {
			fError = fName + ": " + strerror(errno);
			return B_IO_ERROR;
		}
		if (count == 0)
			break;
		got += (size_t)count;
	}
	if (got == fFrame.size()) {
		fFramesRead++;
		*rows = fFrame.data();
		return B_OK;
	}
	// Set before the checks below, so a cut or empty stream reports its error once; later calls
	// return B_OK with NULL rows.
	fAtEnd = true;
	if (got > 0) {
		fError = _PartialMessage(got);
		return B_BAD_DATA;
	}
	if (fFramesRead == 0) {
		fError = fName + " is empty: there are no frames to render";
		return B_BAD_DATA;
	}
	return B_OK;
}

status_t RawSpectrum::Skip(int64 frames)
{
	if (frames <= 0)
		return B_OK;
	if (CanRewind()) {
		// A file goes there at once.
		int64 to = fFramesRead + frames;
		// With 7 of 10 frames read, skipping 5 stops at 10, and the next ReadFrame reports a
		// normal end.
		if (to > fFrameCount)
			to = fFrameCount;
		if (lseek(fFd, (off_t)(to * (int64)FrameBytes()), SEEK_SET) < 0) {
			fError = fName + ": " + strerror(errno);
			return B_IO_ERROR;
		}
		fFramesRead = to;
		return B_OK;
	}
	for (int64 i = 0; i < frames; i++) {
		uint8* rows = NULL;
		status_t status = ReadFrame(&rows);
		if (status != B_OK || rows == NULL)
			return status;
	}
	return B_OK;
}

status_t RawSpectrum::Rewind()
{
	if (!CanRewind()) {
		fError = fName + " is a stream: it cannot be read again";
		return B_NOT_ALLOWED;
	}
	if (lseek(fFd, 0, SEEK_SET) < 0) {
		fError = fName + ": " + strerror(errno);
		return B_IO_ERROR;
	}
	fFramesRead = 0;
	// Otherwise ReadFrame would go on returning NULL after the seek.
	fAtEnd = false;
	return B_OK;
}
