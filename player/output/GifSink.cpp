#include "GifSink.h"

#include <math.h>
#include <string.h>

#include <algorithm>

// A delay is a 16-bit count of hundredths of a second.
static const int64 kMaxDelay = 65535;

// The shortest delay viewers show as it is, in hundredths of a second.
static const int64 kMinDelay = 2;

// LZW data is stored in sub-blocks of at most 255 bytes, each after its length.
static const size_t kSubBlockSize = 255;

// GIF stores 16-bit numbers low byte first: 300, or 0x012c, becomes 0x2c, 0x01.
static void PutLittle16(std::vector<uint8>* out, uint32 value)
{
	out->push_back(uint8(value));
	out->push_back(uint8(value >> 8));
}

GifSink::GifSink(const std::string& path) : fPath(path)
{
}

status_t GifSink::DoBegin(const SinkInfo& info)
{
	fWidth = info.width;
	fHeight = info.height;
	fFramesPerSecond = info.framesPerSecond;
	fHeaderWritten = false;
	fElapsed = 0;
	fPending = false;
	fPictureStart = 0;
	fLastDelay = 0;
	fBuffer.clear();
	fColors.resize(size_t(fWidth) * size_t(fHeight));
	fIndices.resize(fColors.size());

	status_t status = fFile.Create(fPath);
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

status_t GifSink::DoWriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	fIndexed = false;
	uint32* color = fColors.data();
	for (int32 y = 0; y < fHeight; y++) {
		const uint8* pixel = bgra + size_t(y) * size_t(bytesPerRow);
		for (int32 x = 0; x < fWidth; x++, pixel += 4)
			*color++ = uint32(pixel[2]) << 16 | uint32(pixel[1]) << 8 | pixel[0];
	}
	return WriteTimed();
}

status_t GifSink::DoWriteIndexedFrame(const uint8* indices, int32 bytesPerRow, const uint32* colors)
{
	// The frame's indices are kept as they are, the palette built from the
	// colours they name: no pixel is converted.
	fIndexed = true;
	fSourceIndices.resize(fIndices.size());
	for (int32 y = 0; y < fHeight; y++) {
		memcpy(fSourceIndices.data() + size_t(y) * size_t(fWidth),
			indices + size_t(y) * size_t(bytesPerRow), size_t(fWidth));
	}
	memcpy(fSourceColors, colors, sizeof(fSourceColors));
	return WriteTimed();
}

status_t GifSink::WriteTimed()
{
	int64 end = llround(double(FrameCount() + 1) * 100.0 / fFramesPerSecond);
	// Above 50 frames a second, pictures start on a grid of 2 hundredths:
	// every delay is 2 and the animation runs at 50 pictures a second.
	if (fFramesPerSecond > 100.0 / kMinDelay)
		end -= end % kMinDelay;
	const int64 delay = std::min(end - fElapsed, kMaxDelay);
	if (delay < kMinDelay) {
		fPending = true;
		return B_OK;
	}
	fPending = false;
	return WritePicture(delay);
}

status_t GifSink::DoFinish()
{
	if (FrameCount() == 0)
		return Fail(B_BAD_VALUE, "no frames were rendered, so '" + fPath + "' was not written");
	if (fPending) {
		const int64 total = llround(double(FrameCount()) * 100.0 / fFramesPerSecond);
		const int64 rest = std::min(total - fElapsed, kMaxDelay);
		if (rest >= kMinDelay || fLastDelay == 0) {
			status_t status = WritePicture(std::max(rest, kMinDelay));
			if (status != B_OK)
				return status;
		} else {
			// The last frame replaces the kept picture and takes its time.
			fBuffer.resize(fPictureStart);
			fElapsed -= fLastDelay;
			AppendPicture(std::min(fLastDelay + rest, kMaxDelay));
		}
	}

	fBuffer.push_back(0x3b);
	status_t status = Flush();
	if (status != B_OK)
		return status;
	status = fFile.Commit();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

void GifSink::DoAbort()
{
	fFile.Discard();
	fBuffer.clear();
}

void GifSink::WriteHeader()
{
	static const uint8 kSignature[] = {'G', 'I', 'F', '8', '9', 'a'};
	fBuffer.insert(fBuffer.end(), kSignature, kSignature + sizeof(kSignature));
	PutLittle16(&fBuffer, uint32(fWidth));
	PutLittle16(&fBuffer, uint32(fHeight));
	// A global table follows; 8 bits per primary in the source.
	fBuffer.push_back(uint8(0x80 | 0x70 | (fGlobal.SizeBits() - 1)));
	// The background colour index and the pixel aspect ratio, where 0 gives no ratio.
	fBuffer.push_back(0);
	fBuffer.push_back(0);
	PutColorTable(fGlobal);

	// The application extension that makes viewers loop: count 0, for ever.
	static const uint8 kLoop[] = {
		0x21, 0xff, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
	fBuffer.insert(fBuffer.end(), kLoop, kLoop + sizeof(kLoop));
	fHeaderWritten = true;
}

status_t GifSink::WritePicture(int64 delay)
{
	status_t status = Flush();
	if (status != B_OK)
		return status;
	AppendPicture(delay);
	return B_OK;
}

void GifSink::AppendPicture(int64 delay)
{
	if (fIndexed)
		fLocal.BuildIndexed(fSourceIndices.data(), fSourceIndices.size(), fSourceColors);
	else
		fLocal.Build(fColors.data(), fColors.size());
	if (!fHeaderWritten) {
		fGlobal = fLocal;
		WriteHeader();
	}
	fPictureStart = fBuffer.size();
	fLastDelay = delay;
	const bool useGlobal = fGlobal.Covers(fLocal);
	GifPalette& palette = useGlobal ? fGlobal : fLocal;
	if (fIndexed) {
		palette.MapIndexed(
			fSourceIndices.data(), fSourceIndices.size(), fSourceColors, fIndices.data());
	} else
		palette.Map(fColors.data(), fColors.size(), fIndices.data());

	// Graphic control: keep the picture in place (disposal 1), no
	// transparency.
	const uint8 control[] = {0x21, 0xf9, 4, 0x04};
	fBuffer.insert(fBuffer.end(), control, control + sizeof(control));
	PutLittle16(&fBuffer, uint32(delay));
	fBuffer.push_back(0);
	fBuffer.push_back(0);

	fBuffer.push_back(0x2c);
	PutLittle16(&fBuffer, 0);
	PutLittle16(&fBuffer, 0);
	PutLittle16(&fBuffer, uint32(fWidth));
	PutLittle16(&fBuffer, uint32(fHeight));
	if (useGlobal)
		fBuffer.push_back(0);
	else {
		fBuffer.push_back(uint8(0x80 | (fLocal.SizeBits() - 1)));
		PutColorTable(fLocal);
	}

	const int32 minCodeSize = std::max<int32>(2, palette.SizeBits());
	fBuffer.push_back(uint8(minCodeSize));
	fCodes.clear();
	fEncoder.Encode(fIndices.data(), fIndices.size(), minCodeSize, &fCodes);
	for (size_t offset = 0; offset < fCodes.size(); offset += kSubBlockSize) {
		const size_t length = std::min(kSubBlockSize, fCodes.size() - offset);
		fBuffer.push_back(uint8(length));
		fBuffer.insert(fBuffer.end(), fCodes.begin() + offset, fCodes.begin() + offset + length);
	}
	fBuffer.push_back(0);

	fElapsed += delay;
}

void GifSink::PutColorTable(const GifPalette& palette)
{
	// The file knows only power-of-two lengths, so 5 colours take 8 entries, the last three black.
	const int32 entries = 1 << palette.SizeBits();
	for (int32 i = 0; i < entries; i++) {
		const uint32 color = i < palette.Size() ? palette.ColorAt(i) : 0;
		fBuffer.push_back(uint8(color >> 16));
		fBuffer.push_back(uint8(color >> 8));
		fBuffer.push_back(uint8(color));
	}
}

status_t GifSink::Flush()
{
	status_t status = fFile.Write(fBuffer.data(), fBuffer.size());
	fBuffer.clear();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}
