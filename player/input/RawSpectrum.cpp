/*
 * Reads a whole input of raw spectrum bytes into memory, then gives access to it frame by frame.
 * Load stores the row count first, because FrameBytes, and through it Frame, work out their sizes
 * and offsets from it. The frame count stays 0 until all checks pass, so a failed Load reports no
 * frames.
 */
#include "RawSpectrum.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <VisualizationPlugin.h>

status_t RawSpectrum::Load(const std::string& path, int32 rowCount)
{
	fBytes.clear();
	fFrameCount = 0;
	fRowCount = rowCount;
	std::string name = path == "-" ? "standard input" : path;
	if (rowCount < 1) {
		fError = "--rows must be at least 1";
		return B_BAD_VALUE;
	}

	int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0) {
		fError = name + ": " + strerror(errno);
		return errno == ENOENT ? B_NAME_NOT_FOUND : B_IO_ERROR;
	}
	uint8 buffer[65536];
	status_t status = B_OK;
	while (true) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		// A signal can interrupt read before any byte arrives; that is retried, not reported.
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			fError = name + ": " + strerror(errno);
			status = B_IO_ERROR;
			break;
		}
		if (got == 0)
			break;
		fBytes.insert(fBytes.end(), buffer, buffer + got);
	}
	if (fd != STDIN_FILENO)
		close(fd);
	if (status != B_OK)
		return status;

	size_t frameBytes = FrameBytes();
	if (fBytes.empty()) {
		fError = name + " is empty: there are no frames to render";
		return B_BAD_DATA;
	}
	// With 2 rows a frame is 2 * VIS_SPECTRUM_BINS bytes; one extra byte leaves a remainder of 1
	// and is refused.
	size_t partial = fBytes.size() % frameBytes;
	if (partial != 0) {
		fError = name + " ends with " + std::to_string(partial) + " bytes, not a whole frame of "
			+ std::to_string(frameBytes);
		return B_BAD_DATA;
	}
	fFrameCount = (int64)(fBytes.size() / frameBytes);
	return B_OK;
}

size_t RawSpectrum::FrameBytes() const
{
	return (size_t)fRowCount * VIS_SPECTRUM_BINS;
}

// `frame` must lie in [0, FrameCount()), as nothing is checked here. The pointer is good until the
// next Load.
uint8* RawSpectrum::Frame(int64 frame)
{
	return fBytes.data() + (size_t)frame * FrameBytes();
}
