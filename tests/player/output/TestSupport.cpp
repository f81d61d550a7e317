/*
 * Gives output tests their scratch folders, test pictures and sound, and independent decoders to
 * check what was written. PNG and GIF files are taken apart here down to chunks, filters and LZW
 * codes, while video files go through ffmpeg and ffprobe, started by RunProgram. The decoders
 * return plain 0xRRGGBB pixels, which a test can compare with TestFrame::Get. The Scoped classes
 * change state of the whole process and put it back in their destructors, so they must be
 * destroyed in reverse order when nested.
 */
#include "TestSupport.h"

#include "PngPixels.h"

#include "PipedProcess.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

// Callback for nftw. It returns 0 even when remove fails, because another value would stop the
// walk and leave the remaining entries behind.
static int
RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
	remove(path);
	return 0;
}


TempFolder::TempFolder()
{
	const char* tmpdir = getenv("TMPDIR");
	std::string pattern = std::string(tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp")
		+ "/zedizazi-output-test-XXXXXX";
	// mkdtemp replaces the X characters in place, so it needs the string's own buffer. ADD_FAILURE
	// is used because the ASSERT macros cannot return from a constructor.
	if (mkdtemp(&pattern[0]) == nullptr)
		ADD_FAILURE() << "cannot create a temporary folder: " << strerror(errno);
	fPath = pattern;
}


TempFolder::~TempFolder()
{
	// Put write permission back where a test took it away.
	chmod(fPath.c_str(), 0700);
	// FTW_DEPTH visits the contents before their folder, which must be empty to be removed.
	// FTW_PHYS keeps the walk from following symbolic links out of the folder. At most 16
	// descriptors are held open.
	nftw(fPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}


std::vector<std::string>
TempFolder::Names() const
{
	std::vector<std::string> names;
	DIR* dir = opendir(fPath.c_str());
	if (dir == nullptr)
		return names;
	while (struct dirent* entry = readdir(dir)) {
		if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
			names.push_back(entry->d_name);
	}
	closedir(dir);
	// readdir gives no fixed order, so sorting lets tests compare whole lists or use an index.
	std::sort(names.begin(), names.end());
	return names;
}


// Bytes start as 0xee, and Set leaves the padding alone, so padding taken for pixels shows up as a
// wrong colour.
TestFrame::TestFrame(int32 width, int32 height, int32 padding)
	:
	width(width),
	height(height),
	bytesPerRow(width * 4 + padding),
	bytes(size_t(bytesPerRow) * size_t(height), 0xee)
{
}


// Stores blue first: 0x112233 becomes the bytes 33 22 11. Coordinates are not checked and must lie
// inside the frame.
void
TestFrame::Set(int32 x, int32 y, uint32 rgb)
{
	uint8* pixel = &bytes[size_t(y) * size_t(bytesPerRow) + size_t(x) * 4];
	pixel[0] = uint8(rgb);
	pixel[1] = uint8(rgb >> 8);
	pixel[2] = uint8(rgb >> 16);
	// The unused byte holds garbage on purpose: sinks must ignore it.
	pixel[3] = uint8(x * 7 + y);
}


// Reads back what Set stored, leaving out the fourth byte, so the result has zero in its top eight
// bits.
uint32
TestFrame::Get(int32 x, int32 y) const
{
	const uint8* pixel = &bytes[size_t(y) * size_t(bytesPerRow) + size_t(x) * 4];
	return uint32(pixel[2]) << 16 | uint32(pixel[1]) << 8 | pixel[0];
}


void
TestFrame::Fill(uint32 rgb)
{
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++)
			Set(x, y, rgb);
	}
}


TestFrame
PatternFrame(int32 width, int32 height, uint32 seed, int32 colors)
{
	TestFrame frame(width, height);
	for (int32 y = 0; y < height; y++) {
		for (int32 x = 0; x < width; x++) {
			// Blocks of 3 by 2 pixels share an index. The remainder keeps it below colors, which
			// must be positive, and so limits how many colours can occur.
			uint32 index = (uint32(x / 3) * 7 + uint32(y / 2) * 13 + seed * 5) % uint32(colors);
			// Spread the indices over distinct, unrelated colours.
			uint32 rgb = (index * 2654435761u + seed) & 0xffffff;
			frame.Set(x, y, rgb);
		}
	}
	return frame;
}


// A file that cannot be opened gives the same empty result as an empty file; use Exists to tell
// them apart.
std::vector<uint8>
ReadBytes(const std::string& path)
{
	std::vector<uint8> bytes;
	FILE* file = fopen(path.c_str(), "rb");
	if (file == nullptr)
		return bytes;
	uint8 buffer[65536];
	size_t got;
	while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
		bytes.insert(bytes.end(), buffer, buffer + got);
	fclose(file);
	return bytes;
}


bool
Exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}


uint32
Big32(const uint8* bytes)
{
	// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit
	// a signed int.
	return uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3];
}


uint16
Big16(const uint8* bytes)
{
	return uint16(bytes[0] << 8 | bytes[1]);
}


// Splits a PNG file into its chunks and checks each CRC. A bad signature or an overlong chunk
// records a test failure and returns the chunks read so far.
std::vector<PngChunk>
ReadPngChunks(const std::string& path)
{
	static const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<PngChunk> chunks;
	std::vector<uint8> bytes = ReadBytes(path);
	if (bytes.size() < 8 || memcmp(bytes.data(), kSignature, 8) != 0) {
		ADD_FAILURE() << path << " has no PNG signature";
		return chunks;
	}
	size_t offset = 8;
	// A chunk has 12 bytes besides its data: length, type and CRC, four each. An IHDR with 13 data
	// bytes at offset 8 thus puts the next chunk at 33.
	while (offset + 12 <= bytes.size()) {
		const uint32 length = Big32(&bytes[offset]);
		if (offset + 12 + length > bytes.size()) {
			ADD_FAILURE() << path << ": chunk runs past the end of the file";
			return chunks;
		}
		PngChunk chunk;
		chunk.type.assign(reinterpret_cast<const char*>(&bytes[offset + 4]), 4);
		chunk.data.assign(bytes.begin() + long(offset) + 8, bytes.begin() + long(offset) + 8
			+ long(length));
		// The CRC covers the type and the data but not the length field, hence 4 + length bytes
		// from offset + 4.
		const uint32 crc = uint32(crc32(0, &bytes[offset + 4], 4 + length));
		EXPECT_EQ(crc, Big32(&bytes[offset + 8 + length])) << "CRC of " << chunk.type;
		chunks.push_back(chunk);
		offset += 12 + length;
	}
	EXPECT_EQ(offset, bytes.size()) << path << " has bytes after its last chunk";
	return chunks;
}


bool
ReadPng(const std::string& path, int32* width, int32* height, std::vector<uint32>* pixels)
{
	return ReadPngPixels(path, width, height, pixels);
}


// Inflates the picture data and undoes the row filters for 8-bit RGB without interlacing. Each row
// is one filter byte and width * 3 colour bytes, so 2 by 3 pixels must inflate to exactly 21
// bytes. Failures give an empty vector.
std::vector<uint32>
DecodeRgbScanlines(const std::vector<uint8>& compressed, int32 width, int32 height)
{
	const size_t rowBytes = size_t(width) * 3;
	std::vector<uint8> raw((rowBytes + 1) * size_t(height));
	uLongf rawSize = uLongf(raw.size());
	if (uncompress(raw.data(), &rawSize, compressed.data(), uLong(compressed.size())) != Z_OK
		|| rawSize != raw.size()) {
		ADD_FAILURE() << "picture data does not inflate to " << raw.size() << " bytes";
		return std::vector<uint32>();
	}

	// The row above the first one counts as all zero, so filters 2 to 4 need no special case
	// there.
	std::vector<uint8> previous(rowBytes, 0);
	std::vector<uint8> row(rowBytes);
	std::vector<uint32> pixels;
	for (int32 y = 0; y < height; y++) {
		const uint8* line = &raw[size_t(y) * (rowBytes + 1)];
		const uint8 filter = line[0];
		for (size_t i = 0; i < rowBytes; i++) {
			// a is the same channel of the pixel to the left, b the one above and c the one above
			// left; outside the picture they are 0.
			int a = i >= 3 ? row[i - 3] : 0;
			int b = previous[i];
			int c = i >= 3 ? previous[i - 3] : 0;
			int predictor = 0;
			switch (filter) {
				case 0:
					break;
				case 1:
					predictor = a;
					break;
				case 2:
					predictor = b;
					break;
				case 3:
					predictor = (a + b) / 2;
					break;
				// Paeth picks the neighbour closest to a + b - c, with ties going to a, then b.
				// For a 10, b 20, c 12 the estimate is 18, the distances are 8, 2 and 6, and b
				// wins.
				case 4: {
					int p = a + b - c;
					int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
					predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
					break;
				}
				default:
					ADD_FAILURE() << "unknown filter " << int(filter);
					return std::vector<uint32>();
			}
			// The cast makes the sum wrap modulo 256, as the filters require: 250 + 10 gives 4.
			row[i] = uint8(line[1 + i] + predictor);
		}
		for (int32 x = 0; x < width; x++) {
			pixels.push_back(uint32(row[size_t(x) * 3]) << 16 | uint32(row[size_t(x) * 3 + 1]) << 8
				| row[size_t(x) * 3 + 2]);
		}
		previous = row;
	}
	return pixels;
}


namespace {

// Cursor over a GIF held in memory. Reading past the end returns 0 and sets failed, which stays
// set, so callers can check once after several reads. It refers to the caller's vector, which must
// outlive it.
struct GifReader {
	const std::vector<uint8>& bytes;
	size_t offset = 0;
	bool failed = false;

	uint8 Byte()
	{
		if (offset >= bytes.size()) {
			failed = true;
			return 0;
		}
		return bytes[offset++];
	}

	uint16 Little16()
	{
		// The low byte is read in its own statement, because the operands of | have no fixed order
		// of evaluation. Bytes 2c 01 give 300.
		uint16 low = Byte();
		return uint16(low | Byte() << 8);
	}

	std::vector<uint32> Table(int32 entries)
	{
		std::vector<uint32> table;
		for (int32 i = 0; i < entries; i++) {
			uint32 r = Byte(), g = Byte(), b = Byte();
			table.push_back(r << 16 | g << 8 | b);
		}
		return table;
	}

	// Joins length-prefixed blocks up to the one of length zero. At the end of the input failed
	// ends the loop.
	std::vector<uint8> SubBlocks()
	{
		std::vector<uint8> data;
		while (true) {
			uint8 length = Byte();
			if (failed || length == 0)
				return data;
			for (int i = 0; i < length; i++)
				data.push_back(Byte());
		}
	}
};


// Decodes one frame's LZW data into colour indices. It fails on undefined codes, a missing end
// code or a pixel count other than pixelCount.
bool
DecodeLzw(const std::vector<uint8>& data, int32 minCodeSize, size_t pixelCount,
	std::vector<uint8>* out, std::string* error)
{
	const int32 clearCode = 1 << minCodeSize;
	const int32 endCode = clearCode + 1;
	// Each code stands for the string of its prefix code plus one suffix byte. A prefix of -1 ends
	// the chain, as it does for the single colours.
	std::vector<int32> prefix(4096, -1);
	std::vector<uint8> suffix(4096, 0);
	for (int32 i = 0; i < clearCode; i++)
		suffix[size_t(i)] = uint8(i);

	int32 codeSize = minCodeSize + 1;
	int32 next = endCode + 1;
	int32 previous = -1;
	uint32 bits = 0;
	int32 bitCount = 0;
	size_t position = 0;
	std::vector<uint8> entry;

	// The chain runs from the last pixel to the first, so the collected bytes are reversed.
	auto expand = [&](int32 code) {
		entry.clear();
		for (int32 c = code; c >= 0; c = prefix[size_t(c)])
			entry.push_back(suffix[size_t(c)]);
		std::reverse(entry.begin(), entry.end());
	};

	while (true) {
		// Codes are packed from the low bit up and can straddle bytes. At most 11 bits are left
		// over before a byte is added, so 32 bits are enough.
		while (bitCount < codeSize) {
			if (position >= data.size()) {
				*error = "LZW data ends without an end code";
				return false;
			}
			bits |= uint32(data[position++]) << bitCount;
			bitCount += 8;
		}
		const int32 code = int32(bits & ((1u << codeSize) - 1));
		bits >>= codeSize;
		bitCount -= codeSize;

		// Old table entries need no wiping: resetting next makes them undefined until they are
		// written again.
		if (code == clearCode) {
			codeSize = minCodeSize + 1;
			next = endCode + 1;
			previous = -1;
			continue;
		}
		if (code == endCode)
			break;
		if (previous < 0) {
			if (code >= clearCode) {
				*error = "first code after a clear is not a colour";
				return false;
			}
			out->push_back(uint8(code));
			previous = code;
			continue;
		}
		// A code equal to next is the entry about to be added: the previous string plus its own
		// first byte. With minimum size 2, codes 4, 1, 6 clear the table, give 1, then 1 1.
		if (code < next) {
			expand(code);
		} else if (code == next) {
			expand(previous);
			entry.push_back(entry[0]);
		} else {
			*error = "LZW code " + std::to_string(code) + " not yet defined";
			return false;
		}
		out->insert(out->end(), entry.begin(), entry.end());
		// A full table stays as it is, with 12-bit codes, until the next clear code.
		if (next < 4096) {
			prefix[size_t(next)] = previous;
			suffix[size_t(next)] = entry[0];
			next++;
			// The width grows once next no longer fits: after code 7 is defined, next is 8 and
			// codes go from 3 to 4 bits.
			if (next == (1 << codeSize) && codeSize < 12)
				codeSize++;
		}
		previous = code;
	}
	if (out->size() != pixelCount) {
		*error = "LZW data holds " + std::to_string(out->size()) + " pixels instead of "
			+ std::to_string(pixelCount);
		return false;
	}
	return true;
}

}


// Walks the blocks of a GIF up to the trailer and decodes each frame's own rectangle, without
// composing it onto earlier ones. On failure error is set, and gif may already hold earlier
// frames.
bool
DecodeGif(const std::vector<uint8>& bytes, GifFile* gif, std::string* error)
{
	GifReader reader{bytes};
	if (bytes.size() < 13) {
		*error = "too short";
		return false;
	}
	gif->version.assign(reinterpret_cast<const char*>(bytes.data()), 6);
	reader.offset = 6;
	gif->width = reader.Little16();
	gif->height = reader.Little16();
	const uint8 flags = reader.Byte();
	reader.Byte();
	reader.Byte();
	// Bit 7 announces a global table, and the low three bits n give 2^(n+1) entries, from 2 to
	// 256.
	if (flags & 0x80)
		gif->globalTable = reader.Table(1 << ((flags & 7) + 1));

	// -1 marks a frame with no delay of its own. The value is reset after each frame, since a
	// control block applies only to the next image.
	int32 delay = -1;
	while (!reader.failed) {
		const uint8 introducer = reader.Byte();
		if (introducer == 0x3b)
			break;
		if (introducer == 0x21) {
			const uint8 label = reader.Byte();
			std::vector<uint8> data = reader.SubBlocks();
			// SubBlocks has joined the blocks, so the loop extension is 14 bytes: 11 of name, a 1
			// and a 16-bit count.
			if (label == 0xf9 && data.size() == 4)
				delay = data[1] | data[2] << 8;
			else if (label == 0xff && data.size() == 14
				&& memcmp(data.data(), "NETSCAPE2.0", 11) == 0 && data[11] == 1) {
				gif->loops = true;
				gif->loopCount = data[12] | data[13] << 8;
			}
			continue;
		}
		if (introducer != 0x2c) {
			*error = "unknown block " + std::to_string(introducer);
			return false;
		}
		GifFrame frame;
		frame.left = reader.Little16();
		frame.top = reader.Little16();
		frame.width = reader.Little16();
		frame.height = reader.Little16();
		frame.delay = delay;
		delay = -1;
		const uint8 imageFlags = reader.Byte();
		if (imageFlags & 0x40) {
			*error = "interlaced frame";
			return false;
		}
		// A local table replaces the global one for this frame only.
		std::vector<uint32> table = gif->globalTable;
		if (imageFlags & 0x80) {
			frame.localTable = true;
			table = reader.Table(1 << ((imageFlags & 7) + 1));
		}
		const int32 minCodeSize = reader.Byte();
		if (minCodeSize < 2 || minCodeSize > 8) {
			*error = "bad minimum code size";
			return false;
		}
		std::vector<uint8> data = reader.SubBlocks();
		std::vector<uint8> indices;
		if (!DecodeLzw(data, minCodeSize, size_t(frame.width) * size_t(frame.height), &indices,
				error)) {
			return false;
		}
		for (uint8 index : indices) {
			// Codes can reach beyond a short table, and with no table at all every index is
			// rejected here.
			if (index >= table.size()) {
				*error = "index beyond the colour table";
				return false;
			}
			frame.pixels.push_back(table[index]);
		}
		gif->frames.push_back(frame);
	}
	if (reader.failed) {
		*error = "file ends before its trailer";
		return false;
	}
	if (reader.offset != bytes.size()) {
		*error = "bytes after the trailer";
		return false;
	}
	return true;
}


// Remembers whether the variable was set at all, because unset and empty differ when it is
// restored. Programs started meanwhile inherit the new value.
ScopedEnvironment::ScopedEnvironment(const char* name, const char* value)
	:
	fName(name)
{
	const char* old = getenv(name);
	fHadValue = old != nullptr;
	if (old != nullptr)
		fOldValue = old;
	setenv(name, value, 1);
}


ScopedEnvironment::~ScopedEnvironment()
{
	if (fHadValue)
		setenv(fName.c_str(), fOldValue.c_str(), 1);
	else
		unsetenv(fName.c_str());
}


// Makes writes beyond the given size fail. SIGXFSZ would end the process by default; ignored, it
// lets write return EFBIG. Only the soft limit changes, so it can be raised again without
// privileges.
ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes)
{
	getrlimit(RLIMIT_FSIZE, &fOld);
	fOldHandler = signal(SIGXFSZ, SIG_IGN);
	struct rlimit limit = fOld;
	limit.rlim_cur = bytes;
	setrlimit(RLIMIT_FSIZE, &limit);
}


ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
	// The limit goes back before the handler, so no write meets the low limit with the signal
	// active.
	setrlimit(RLIMIT_FSIZE, &fOld);
	signal(SIGXFSZ, fOldHandler);
}


// Runs a program found through PATH and returns its standard output; its error output is dropped.
// exitCode is 127 if the program cannot be started, and -1 if there is no pipe or a signal ended
// it.
std::string
RunProgram(const std::vector<std::string>& argv, int* exitCode)
{
	*exitCode = -1;
	int fds[2];
	if (pipe(fds) != 0)
		return std::string();
	pid_t pid = fork();
	if (pid == 0) {
		dup2(fds[1], 1);
		close(fds[0]);
		close(fds[1]);
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 2);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	// The parent must close its write end, or read would never report the end of the output.
	close(fds[1]);
	std::string output;
	char buffer[4096];
	ssize_t got;
	// The output is drained before waitpid, since a child blocked on a full pipe would never exit.
	while ((got = read(fds[0], buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
		if (got > 0)
			output.append(buffer, size_t(got));
	}
	close(fds[0]);
	int status;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	if (WIFEXITED(status))
		*exitCode = WEXITSTATUS(status);
	return output;
}


// Writes a 440 Hz tone as 16-bit PCM with the same sample in each channel. At rate 48000, 2
// channels and 0.5 seconds it has 24000 frames and 96000 data bytes.
void
WriteSineWav(const std::string& path, int32 rate, int32 channels, double seconds)
{
	const uint32 frames = uint32(seconds * rate);
	const uint32 dataBytes = frames * uint32(channels) * 2;
	std::vector<uint8> bytes;
	auto put32 = [&bytes](uint32 v) {
		for (int i = 0; i < 4; i++)
			bytes.push_back(uint8(v >> (8 * i)));
	};
	auto put16 = [&bytes](uint32 v) {
		bytes.push_back(uint8(v));
		bytes.push_back(uint8(v >> 8));
	};
	bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
	// 36 is what follows this field before the samples: 4 for WAVE, 24 for the fmt chunk and 8 for
	// the data header.
	put32(36 + dataBytes);
	bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	put32(16);
	put16(1);
	put16(uint32(channels));
	put32(uint32(rate));
	put32(uint32(rate * channels * 2));
	put16(uint32(channels * 2));
	put16(16);
	bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
	put32(dataBytes);
	for (uint32 i = 0; i < frames; i++) {
		int16 sample = int16(lrint(8000.0 * sin(2 * M_PI * 440.0 * i / rate)));
		for (int32 c = 0; c < channels; c++)
			put16(uint16(sample));
	}
	FILE* file = fopen(path.c_str(), "wb");
	ASSERT_NE(file, nullptr);
	fwrite(bytes.data(), 1, bytes.size(), file);
	fclose(file);
}


std::string
FindFfmpeg()
{
	return PipedProcess::FindExecutable("ffmpeg", getenv("PATH"));
}


// Puts an executable shell script named ffmpeg into the folder and returns the folder, which can
// serve as a PATH entry.
std::string
WriteFakeFfmpeg(const std::string& folder, const std::string& script)
{
	const std::string path = folder + "/ffmpeg";
	FILE* file = fopen(path.c_str(), "w");
	EXPECT_NE(file, nullptr);
	if (file == nullptr)
		return folder;
	fprintf(file, "#!/bin/sh\n%s\n", script.c_str());
	fclose(file);
	chmod(path.c_str(), 0755);
	return folder;
}


// Returns one pixel vector for each frame ffmpeg decodes. Passthrough keeps ffmpeg from repeating
// or dropping frames to even out the timing, and the file: prefix keeps a colon in the path from
// being read as a protocol. Width and height must be positive, as the frame size is a divisor.
std::vector<std::vector<uint32>>
DecodeWithFfmpeg(const std::string& path, int32 width, int32 height)
{
	int exitCode;
	std::string raw = RunProgram({FindFfmpeg(), "-v", "error", "-i", "file:" + path,
		"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, &exitCode);
	EXPECT_EQ(exitCode, 0) << "ffmpeg could not decode " << path;
	const size_t frameBytes = size_t(width) * size_t(height) * 3;
	std::vector<std::vector<uint32>> frames;
	EXPECT_EQ(raw.size() % frameBytes, 0u);
	for (size_t offset = 0; offset + frameBytes <= raw.size(); offset += frameBytes) {
		std::vector<uint32> pixels;
		const uint8* bytes = reinterpret_cast<const uint8*>(raw.data()) + offset;
		for (size_t i = 0; i < frameBytes; i += 3)
			pixels.push_back(uint32(bytes[i]) << 16 | uint32(bytes[i + 1]) << 8 | bytes[i + 2]);
		frames.push_back(pixels);
	}
	return frames;
}


// Returns one key-value map per stream. -count_frames makes ffprobe read the whole stream, which
// nb_read_frames needs.
std::vector<std::map<std::string, std::string>>
ProbeStreams(const std::string& path)
{
	const std::string ffprobe = PipedProcess::FindExecutable("ffprobe", getenv("PATH"));
	int exitCode;
	std::string output = RunProgram({ffprobe, "-v", "error", "-count_frames", "-show_entries",
		"stream=codec_type,codec_name,width,height,pix_fmt,nb_read_frames", "-of",
		"compact=p=0", "file:" + path}, &exitCode);
	EXPECT_EQ(exitCode, 0) << "ffprobe rejects " << path;
	std::vector<std::map<std::string, std::string>> streams;
	size_t position = 0;
	while (position < output.size()) {
		size_t end = output.find('\n', position);
		if (end == std::string::npos)
			end = output.size();
		std::string line = output.substr(position, end - position);
		position = end + 1;
		if (line.empty())
			continue;
		std::map<std::string, std::string> stream;
		size_t field = 0;
		// A line such as width=64|height=48 is cut at the bars. The last field sets bar to the
		// line's size, so field passes it and the loop ends.
		while (field <= line.size()) {
			size_t bar = line.find('|', field);
			if (bar == std::string::npos)
				bar = line.size();
			std::string pair = line.substr(field, bar - field);
			size_t equals = pair.find('=');
			if (equals != std::string::npos)
				stream[pair.substr(0, equals)] = pair.substr(equals + 1);
			field = bar + 1;
		}
		streams.push_back(stream);
	}
	return streams;
}
