/*
 * Reads and writes whole files for the tests and decodes big-endian numbers. The text functions
 * rest on ReadFile and WriteFile and so share their handling of failure: an unreadable file gives
 * an empty result, a failed write is recorded as a test failure.
 */
#include "Files.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

std::vector<uint8> ReadFile(const std::string& path)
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

std::string ReadText(const std::string& path)
{
	std::vector<uint8> bytes = ReadFile(path);
	return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> ReadLines(const std::string& path)
{
	std::vector<std::string> lines;
	std::string text = ReadText(path);
	size_t start = 0;
	// A newline at the very end leaves start equal to the size, so it adds no empty last line.
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

void WriteFile(const std::string& path, const std::vector<uint8>& bytes)
{
	// Starting at 1 skips the root's slash: "/t/a/f" makes /t, then /t/a. The results are ignored
	// because a folder may exist already; one that could not be made lets fopen fail below.
	for (size_t slash = path.find('/', 1); slash != std::string::npos;
		 slash = path.find('/', slash + 1))
		mkdir(path.substr(0, slash).c_str(), 0755);
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr) {
		ADD_FAILURE() << "cannot write " << path << ": " << strerror(errno);
		return;
	}
	if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
		ADD_FAILURE() << "cannot write " << path << ": " << strerror(errno);
	// Buffered bytes may reach the file only now, so a full disk can first show here.
	if (fclose(file) != 0)
		ADD_FAILURE() << "cannot write " << path << ": " << strerror(errno);
}

void WriteText(const std::string& path, const std::string& text)
{
	WriteFile(path, std::vector<uint8>(text.begin(), text.end()));
}

bool Exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

uint32 Big32(const uint8* bytes)
{
	return uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3];
}

uint16 Big16(const uint8* bytes)
{
	return uint16(bytes[0] << 8 | bytes[1]);
}
