#ifndef ZEDIZAZI_TEMP_FILE_H
#define ZEDIZAZI_TEMP_FILE_H

#include <SupportDefs.h>

#include <stdio.h>

#include <string>

// A file written under a hidden temporary name in the folder of its target,
// and renamed over the target by Commit once it is complete. Until then the
// target is untouched; Discard, a failed Commit or the destructor remove the
// temporary file. The temporary name ends in ".tmp" so that nobody takes it
// for a finished picture. After a failed call ErrorMessage() says in one line
// what failed, naming the folder or the file.
class TempFile {
public:
	TempFile() = default;
	~TempFile();
	TempFile(const TempFile&) = delete;
	TempFile& operator=(const TempFile&) = delete;

	// Creates the temporary file for target, replacing any earlier one.
	// Fails when the folder is missing or not writable.
	status_t Create(const std::string& target);

	bool IsActive() const { return !fTempPath.empty(); }
	const std::string& Path() const { return fTempPath; }
	const std::string& Target() const { return fTarget; }
	FILE* Stream() const { return fStream; }

	// Appends to the stream; reports the first failed write.
	status_t Write(const void* data, size_t size);
	// Overwrites bytes already written, then continues at the end.
	status_t WriteAt(off_t offset, const void* data, size_t size);
	// Closes the stream and checks that everything reached the file. Needed
	// when another process writes the file by its path.
	status_t CloseStream();

	status_t Commit();
	void Discard();

	const std::string& ErrorMessage() const { return fError; }

private:
	status_t Fail(status_t status, const std::string& message);
	status_t WriteFailed();

	std::string fTarget;
	std::string fTempPath;
	FILE* fStream = nullptr;
	std::string fError;
};

// The folder part of path: "." when it has none, "/" for the root.
std::string FolderOf(const std::string& path);

#endif
