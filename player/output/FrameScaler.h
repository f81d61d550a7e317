#ifndef ZEDIZAZI_FRAME_SCALER_H
#define ZEDIZAZI_FRAME_SCALER_H

#include <SupportDefs.h>

#include <vector>

// Enlarges 32-bit frames by a whole factor, nearest neighbour: every source
// pixel becomes a scale x scale block. With a factor of 1 frames pass through
// without a copy.
class FrameScaler {
public:
	void SetSize(int32 width, int32 height, int32 scale);

	int32 OutputWidth() const { return fWidth * fScale; }
	int32 OutputHeight() const { return fHeight * fScale; }

	// Returns the scaled frame, valid until the next call, and its row
	// stride in *outBytesPerRow.
	const uint8* Scale(const uint8* bgra, int32 bytesPerRow, int32* outBytesPerRow);

private:
	int32 fWidth = 0;
	int32 fHeight = 0;
	int32 fScale = 1;
	std::vector<uint32> fPixels;
};

#endif
