// The raw spectrum reader on arbitrary files: the first byte is the row count
// (0 included, which must be refused), the rest the file.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <VisualizationPlugin.h>

#include "FuzzCheck.h"
#include "RawSpectrum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	int32 rowCount = data[0];
	const uint8_t* file = data + 1;
	size_t fileSize = size - 1;

	// The reader takes a path: the bytes go into a file in memory, read
	// through its /proc name as any file is.
	int fd = memfd_create("raw-spectrum", MFD_CLOEXEC);
	FUZZ_CHECK(fd >= 0);
	size_t written = 0;
	while (written < fileSize) {
		ssize_t got = write(fd, file + written, fileSize - written);
		FUZZ_CHECK(got > 0);
		written += (size_t)got;
	}
	std::string path = "/proc/self/fd/" + std::to_string(fd);

	RawSpectrum spectrum;
	status_t status = spectrum.Open(path, rowCount);
	close(fd);

	if (rowCount < 1 || fileSize == 0 || fileSize % ((size_t)rowCount * VIS_SPECTRUM_BINS) != 0) {
		FUZZ_CHECK(status != B_OK);
		FUZZ_CHECK(!spectrum.ErrorMessage().empty());
		return 0;
	}
	FUZZ_CHECK(status == B_OK);
	FUZZ_CHECK(spectrum.RowCount() == rowCount);
	FUZZ_CHECK(spectrum.FrameBytes() == (size_t)rowCount * VIS_SPECTRUM_BINS);
	FUZZ_CHECK((size_t)spectrum.FrameCount() * spectrum.FrameBytes() == fileSize);
	// Every frame holds exactly the file's bytes, in order, and then the
	// frames end.
	for (int64 frame = 0; frame < spectrum.FrameCount(); frame++) {
		uint8* rows = NULL;
		FUZZ_CHECK(spectrum.ReadFrame(&rows) == B_OK);
		FUZZ_CHECK(rows != NULL);
		const uint8_t* expected = file + (size_t)frame * spectrum.FrameBytes();
		for (size_t i = 0; i < spectrum.FrameBytes(); i++)
			FUZZ_CHECK(rows[i] == expected[i]);
	}
	uint8* past = NULL;
	FUZZ_CHECK(spectrum.ReadFrame(&past) == B_OK);
	FUZZ_CHECK(past == NULL);
	return 0;
}
