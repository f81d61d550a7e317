#ifndef ZEDIZAZI_GIF_SINK_H
#define ZEDIZAZI_GIF_SINK_H

#include "FrameSink.h"
#include "GifPalette.h"
#include "LzwEncoder.h"
#include "TempFile.h"

#include <vector>

// Writes a GIF89a animation that loops for ever. The first frame's colours
// become the global colour table; a later frame uses it when it holds no
// other colours and brings its own table otherwise.
//
// Delays are whole hundredths of a second on a timeline: frame i ends at
// round((i + 1) * 100 / fps), and the delays sum to round(frames * 100 /
// fps), the render's duration. Viewers stretch a delay below 2 (they show
// such frames for a tenth of a second), so above 50 fps the ends are taken
// down to even hundredths, and a frame that would end less than 2
// hundredths after the picture before it is left out and the next one
// covers its time: 50 pictures a second of 2 hundredths each. The last
// frame is always shown, taking over the time of the picture before it
// when its own is shorter than 2. Each picture is kept
// until the next one is known, so nothing is ever written twice and the file
// can be a stream.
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
	// Writes out the picture kept so far, then keeps fColors as the next
	// picture, shown for delay.
	status_t WritePicture(int64 delay);
	// Encodes fColors into fBuffer as a picture shown for delay.
	void AppendPicture(int64 delay);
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
	// fColors holds a frame that was left out because it was too short.
	bool fPending = false;
	// Where the kept picture starts in fBuffer, and its delay; 0 for none.
	size_t fPictureStart = 0;
	int64 fLastDelay = 0;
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
