#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <SupportDefs.h>

#include <string>
#include <vector>

/* The whole content of a file; empty when it cannot be read. */
std::vector<uint8> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
/* The lines of a text file, without their line ends. */
std::vector<std::string> ReadLines(const std::string& path);

/* Writes `bytes` to `path`, making the folders on the way; fails the test
   when it cannot. */
void WriteFile(const std::string& path, const std::vector<uint8>& bytes);
void WriteText(const std::string& path, const std::string& text);

bool Exists(const std::string& path);

/* Big-endian numbers, as file formats store them. */
uint32 Big32(const uint8* bytes);
uint16 Big16(const uint8* bytes);

#endif
