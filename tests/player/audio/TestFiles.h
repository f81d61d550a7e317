#ifndef ZEDIZAZI_TEST_FILES_H
#define ZEDIZAZI_TEST_FILES_H

#include <SupportDefs.h>

#include <string>
#include <vector>

// A fresh folder for one test's files, removed with all it holds.
class TempFolder {
public:
	TempFolder();
	~TempFolder();

	const std::string& Path() const { return fPath; }

	// The path of `name` inside the folder.
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }

private:
	std::string fPath;
};

// Writes `bytes` to `path`, creating the folders on the way.
void WriteBytes(const std::string& path, const std::vector<uint8>& bytes);
std::vector<uint8> ReadBytes(const std::string& path);

#endif
