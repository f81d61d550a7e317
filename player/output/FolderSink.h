#ifndef ZEDIZAZI_FOLDER_SINK_H
#define ZEDIZAZI_FOLDER_SINK_H

#include "FrameSink.h"
#include "PngEncoder.h"
#include "TempFile.h"

#include <vector>

// Writes every frame as its own PNG picture into a folder: frame-000001.png,
// frame-000002.png and so on (more digits past 999999). A folder that does
// not exist is made, one level (its parent must exist). Each picture is
// complete once it has its name; a failed or aborted render removes the
// frames it wrote, and the folder when it made it. A folder that holds frames
// already (frame-*.png, from an earlier render) is refused, so that two
// renders never mix; with overwrite those frames are removed first.
// Other files in the folder are left alone.
class FolderSink : public FrameSink {
public:
	FolderSink(const std::string& folder, bool overwrite = false);
	~FolderSink() override;

	static std::string FrameName(int64 number);
	// True for the names FrameName gives.
	static bool IsFrameName(const char* name);
	// The names of the frames in folder; none when it does not exist.
	static std::vector<std::string> FramesIn(const std::string& folder);

protected:
	status_t DoBegin(const SinkInfo& info) override;
	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override;
	status_t DoFinish() override;
	void DoAbort() override;

private:
	std::string fFolder;
	bool fOverwrite;
	bool fMadeFolder = false;
	// Frames of this render that DoAbort removes; none once it finished.
	int64 fWritten = 0;
	int32 fWidth = 0;
	int32 fHeight = 0;
	TempFile fFile;
	PngEncoder fEncoder;
};

#endif
