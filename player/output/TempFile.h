#ifndef ZEDIZAZI_TEMP_FILE_H
#define ZEDIZAZI_TEMP_FILE_H

#include <SupportDefs.h>

#include <stdio.h>

#include <string>

#include "Interrupts.h"

// A file written under a short hidden temporary name beside its target, and
// renamed over the target by Commit once it is complete. Until then the
// target is untouched; Discard, a failed Commit, the destructor or a signal
// that ends the render (see Interrupts.h) remove the temporary file. The
// temporary name ends in ".tmp" so that nobody takes it for a finished
// picture, and it is short, so that any target name that fits the folder
// has a temporary name that fits as well.
//
// A target that is a symbolic link is written through it: the temporary
// file lies beside the file the link leads to and replaces that file, the
// link stays. A target that is a FIFO or a character device, and "-" for
// standard output, is streamed into directly instead (IsStreaming()): there
// is nothing to rename and nothing to remove, and WriteAt is refused.
//
// After a failed call ErrorMessage() says in one line what failed, naming
// the target (as the caller gave it) or its folder.
class TempFile {
public:
	TempFile() = default;
	~TempFile();
	TempFile(const TempFile&) = delete;
	TempFile& operator=(const TempFile&) = delete;

	// True for "-" and for names of FIFOs and character devices.
	static bool IsStream(const std::string& target);

	// Creates the temporary file for target (or opens the stream), replacing
	// any earlier one. Fails when the folder is missing or not writable.
	status_t Create(const std::string& target);

	bool IsActive() const { return !fTempPath.empty() || fStreaming; }
	bool IsStreaming() const { return fStreaming; }
	// The temporary file's path; empty while streaming.
	const std::string& Path() const { return fTempPath; }
	const std::string& Target() const { return fTarget; }
	FILE* Stream() const { return fStream; }
	// The open file's descriptor, or -1.
	int Descriptor() const;

	// Appends to the stream; reports the first failed write.
	status_t Write(const void* data, size_t size);
	// Overwrites bytes already written, then continues at the end.
	status_t WriteAt(off_t offset, const void* data, size_t size);
	// Closes the stream and checks that everything reached the file. Needed
	// when another process writes the file by its path.
	status_t CloseStream();

	// Closes the stream, checks that the file holds at least minimumSize
	// bytes (what was written, when another process did not write it) and
	// renames it over the target.
	status_t Commit(off_t minimumSize = 1);
	void Discard();

	const std::string& ErrorMessage() const { return fError; }

	// A system error's text as the player writes it: "no space left on
	// device".
	static std::string SystemError(int error);

private:
	status_t Fail(status_t status, const std::string& message);
	status_t WriteFailed();

	std::string fTarget;
	// Where the temporary file is renamed to: the target, or the file a
	// link named as the target leads to.
	std::string fDestination;
	std::string fTempPath;
	FILE* fStream = nullptr;
	bool fStreaming = false;
	CleanupEntry fCleanup;
	std::string fError;
};

// The folder part of path: "." when it has none, "/" for the root.
std::string FolderOf(const std::string& path);

#endif
