#include "TestFiles.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int
RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
	return remove(path);
}

}	// namespace


TempFolder::TempFolder()
{
	std::string base = testing::TempDir();
	if (base.empty() || base.back() != '/')
		base += "/";
	std::vector<char> name(base.begin(), base.end());
	const char* pattern = "zedizazi-audio-XXXXXX";
	name.insert(name.end(), pattern, pattern + strlen(pattern) + 1);
	if (mkdtemp(name.data()) == NULL)
		ADD_FAILURE() << "cannot make a folder in " << base;
	fPath = name.data();
}


TempFolder::~TempFolder()
{
	if (!fPath.empty())
		nftw(fPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}


void
WriteBytes(const std::string& path, const std::vector<uint8>& bytes)
{
	for (size_t slash = path.find('/', 1); slash != std::string::npos;
			slash = path.find('/', slash + 1)) {
		mkdir(path.substr(0, slash).c_str(), 0755);
	}
	FILE* file = fopen(path.c_str(), "wb");
	ASSERT_NE(file, nullptr) << path;
	if (!bytes.empty())
		fwrite(bytes.data(), 1, bytes.size(), file);
	fclose(file);
}


std::vector<uint8>
ReadBytes(const std::string& path)
{
	std::vector<uint8> bytes;
	FILE* file = fopen(path.c_str(), "rb");
	if (file == NULL)
		return bytes;
	uint8 buffer[4096];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0)
		bytes.insert(bytes.end(), buffer, buffer + count);
	fclose(file);
	return bytes;
}


// Read by the leak checker of sanitized builds. The decoding library does
// not free the Vorbis decoder's set-up when it rejects a damaged Ogg file
// (a truncated Vorbis file in AudioFileTest); that leak is its own.
extern "C" const char*
__lsan_default_suppressions()
{
	return "leak:vorbis_info_init\n";
}
