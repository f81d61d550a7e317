#ifndef ZEDIZAZI_GIF_SINK_H
#define ZEDIZAZI_GIF_SINK_H

#include "FrameSink.h"
#include "GifPalette.h"
#include "LzwEncoder.h"
#include "TempFile.h"

#include <vector>

// Writes a GIF89a animation that loops for ever. The first frame's colours
// become the global colour table; a later frame uses it when it holds no
// other colours and brings its own table otherwise. Delays are whole
// hundredths of a second; frame i ends at round((i + 1) * 100 / fps), so the
// delays vary by one where needed and the average rate matches fps. A frame
// that would last no time at all (above 100 fps) is left out, except the
// last, which is always shown.
class GifSink : public FrameSink {
public:
	explicit GifSink(const std::string& path);

protected:
	status_t DoBegin(const SinkInfo& info) override;
	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override;
	status_t DoWriteIndexedFrame(
		const uint8* indices, int32 bytesPerRow, const uint32* colors) override;
	status_t DoFinish() override;
	void DoAbort() override;

private:
	// Writes the frame just taken, or holds it while it lasts no time.
	status_t WriteTimed();
	void WriteHeader();
	status_t WritePicture(int64 delay);
	void PutColorTable(const GifPalette& palette);
	status_t Flush();

	std::string fPath;
	int32 fWidth = 0;
	int32 fHeight = 0;
	double fFramesPerSecond = 0;
	TempFile fFile;
	GifPalette fGlobal;
	GifPalette fLocal;
	LzwEncoder fEncoder;
	bool fHeaderWritten = false;
	// Hundredths of a second covered by the pictures written so far.
	int64 fElapsed = 0;
	// fColors holds a frame that was left out because it lasted no time.
	bool fPending = false;
	std::vector<uint32> fColors;
	// Or, when fIndexed, the frame as indices into fSourceColors.
	bool fIndexed = false;
	std::vector<uint8> fSourceIndices;
	uint32 fSourceColors[256];
	std::vector<uint8> fIndices;
	std::vector<uint8> fCodes;
	std::vector<uint8> fBuffer;
};

#endif
