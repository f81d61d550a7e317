#ifndef ZEDIZAZI_OUTPUT_TEST_SUPPORT_H
#define ZEDIZAZI_OUTPUT_TEST_SUPPORT_H

#include <SupportDefs.h>

#include <sys/resource.h>

#include <map>
#include <string>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with its files at the end.
class TempFolder {
public:
	TempFolder();
	~TempFolder();

	const std::string& Path() const { return fPath; }
	std::string File(const std::string& name) const { return fPath + "/" + name; }
	// Names in the folder, sorted, without "." and "..".
	std::vector<std::string> Names() const;

private:
	std::string fPath;
};

// A frame in the B_RGB32 memory layout, with rows possibly padded.
struct TestFrame {
	int32 width = 0;
	int32 height = 0;
	int32 bytesPerRow = 0;
	std::vector<uint8> bytes;

	TestFrame(int32 width, int32 height, int32 padding = 0);
	void Set(int32 x, int32 y, uint32 rgb);
	uint32 Get(int32 x, int32 y) const;
	void Fill(uint32 rgb);
};

// A frame whose pixels depend on x, y and seed, using at most `colors`
// different colours.
TestFrame PatternFrame(int32 width, int32 height, uint32 seed, int32 colors = 16);

std::vector<uint8> ReadBytes(const std::string& path);
bool Exists(const std::string& path);

uint32 Big32(const uint8* bytes);
uint16 Big16(const uint8* bytes);

struct PngChunk {
	std::string type;
	std::vector<uint8> data;
};
// Splits a PNG file into its chunks; fails the test on a bad signature or CRC.
std::vector<PngChunk> ReadPngChunks(const std::string& path);

// Reads a PNG picture through libpng as 0xRRGGBB pixels.
bool ReadPng(const std::string& path, int32* width, int32* height, std::vector<uint32>* pixels);

// Inflates one picture's data and undoes the scanline filters (8-bit RGB).
std::vector<uint32> DecodeRgbScanlines(const std::vector<uint8>& compressed, int32 width,
	int32 height);

struct GifFrame {
	int32 left = 0;
	int32 top = 0;
	int32 width = 0;
	int32 height = 0;
	int32 delay = 0;
	bool localTable = false;
	std::vector<uint32> pixels;
};

struct GifFile {
	std::string version;
	int32 width = 0;
	int32 height = 0;
	bool loops = false;
	int32 loopCount = -1;
	std::vector<uint32> globalTable;
	std::vector<GifFrame> frames;
};

// A small decoder for the GIF files the sink writes. Returns false, with
// the reason in *error, for anything malformed.
bool DecodeGif(const std::vector<uint8>& bytes, GifFile* gif, std::string* error);

// Sets an environment variable for the scope of the object.
class ScopedEnvironment {
public:
	ScopedEnvironment(const char* name, const char* value);
	~ScopedEnvironment();

private:
	std::string fName;
	bool fHadValue;
	std::string fOldValue;
};

// Limits the size of files this process may write, for the scope of the
// object, and ignores SIGXFSZ so that a write past the limit fails instead
// of ending the process.
class ScopedFileSizeLimit {
public:
	explicit ScopedFileSizeLimit(rlim_t bytes);
	~ScopedFileSizeLimit();

private:
	struct rlimit fOld;
	void (*fOldHandler)(int);
};

// Runs a program (no shell) and returns its standard output; *exitCode is its
// exit status or -1.
std::string RunProgram(const std::vector<std::string>& argv, int* exitCode);

// The ffmpeg that the video sink would use, or an empty string.
std::string FindFfmpeg();

// Writes an executable shell script called ffmpeg into folder, standing in
// for the real program. Returns the folder, to be used as $PATH.
std::string WriteFakeFfmpeg(const std::string& folder, const std::string& script);

// Decodes every frame of a picture, animation or video with ffmpeg, as
// 0xRRGGBB pixels of width x height each.
std::vector<std::vector<uint32>> DecodeWithFfmpeg(const std::string& path, int32 width,
	int32 height);

// The streams of a media file as ffprobe sees them, one key=value map each.
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path);

// Writes a 16-bit PCM WAV file of a sine.
void WriteSineWav(const std::string& path, int32 rate, int32 channels, double seconds);

#endif
