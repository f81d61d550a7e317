#ifndef ZEDIZAZI_FOLDER_SINK_H
#define ZEDIZAZI_FOLDER_SINK_H

#include "FrameSink.h"
#include "PngEncoder.h"
#include "TempFile.h"

// Writes every frame as its own PNG picture into an existing folder:
// frame-000001.png, frame-000002.png and so on (more digits past 999999).
// Each picture is complete once it has its name; an aborted render keeps the
// pictures finished before it and removes the one in progress. Files of an
// earlier, longer render in the same folder are left alone.
class FolderSink : public FrameSink {
public:
	explicit FolderSink(const std::string& folder);

	static std::string FrameName(int64 number);

protected:
	status_t DoBegin(const SinkInfo& info) override;
	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override;
	status_t DoFinish() override;
	void DoAbort() override;

private:
	std::string fFolder;
	int32 fWidth = 0;
	int32 fHeight = 0;
	TempFile fFile;
	PngEncoder fEncoder;
};

#endif
