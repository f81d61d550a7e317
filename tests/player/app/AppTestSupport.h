#ifndef ZEDIZAZI_APP_TEST_SUPPORT_H
#define ZEDIZAZI_APP_TEST_SUPPORT_H

#include <SupportDefs.h>

#include <map>
#include <string>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with all it holds.
class ScratchFolder {
public:
	ScratchFolder();
	~ScratchFolder();

	const std::string& Path() const { return fPath; }
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }
	// Names in the folder, sorted, without "." and "..".
	std::vector<std::string> Names() const;

private:
	std::string fPath;
};

struct RunResult {
	int exitCode = -1;  // -1 when a signal ended the program
	std::string out;
	std::string err;
};

// Runs the built player with `arguments` (no shell), standard input from
// `input` (a file; "" for /dev/null), and `environment` added to ours (an
// empty value removes a variable). Waits for it to end.
RunResult RunPlayer(const std::vector<std::string>& arguments,
	const std::map<std::string, std::string>& environment = {},
	const std::string& input = std::string());

// Runs any program the same way.
RunResult RunProgram(const std::vector<std::string>& argv,
	const std::map<std::string, std::string>& environment = {},
	const std::string& input = std::string());

// Writes a 16-bit WAV of `frames` frames: a tone of `frequency` hertz
// whose level rises over the file, the same in every channel.
void WriteWav(const std::string& path, int64 frames, int32 rate = 48000, int32 channels = 2,
	double frequency = 1000);

void WriteFile(const std::string& path, const std::vector<uint8>& bytes);
std::vector<uint8> ReadFile(const std::string& path);
bool Exists(const std::string& path);

// A picture as 0xRRGGBB pixels.
struct Picture {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint32> pixels;

	uint32 At(int32 x, int32 y) const { return pixels[(size_t)y * width + x]; }
};

// Reads a PNG through libpng; false when it is not one.
bool ReadPng(const std::string& path, Picture* picture);
// Writes an 8-bit RGB PNG.
bool WritePng(const std::string& path, const Picture& picture);

// The lines of a text file.
std::vector<std::string> ReadLines(const std::string& path);

#endif
