#include "ApngSink.h"

#include "PngEncoder.h"

#include <zlib.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

// zlib's own default level: level 9 costs two to three times the time for a
// few per cent on the flat-coloured frames of a window.
static const int kCompressionLevel = 6;

// The largest term of a frame delay fraction: both are 16-bit fields.
static const int64 kMaxDelayTerm = 65535;

static const uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// The frame count lies after the signature, the IHDR chunk (8 bytes of
// length and type, 13 of data, 4 of CRC) and acTL's own length and type.
static const off_t kFrameCountOffset = 8 + 25 + 8;

enum { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterPaeth = 4 };

static void PutBig32(uint8* out, uint32 value)
{
	out[0] = uint8(value >> 24);
	out[1] = uint8(value >> 16);
	out[2] = uint8(value >> 8);
	out[3] = uint8(value);
}

static void PutBig16(uint8* out, uint16 value)
{
	out[0] = uint8(value >> 8);
	out[1] = uint8(value);
}

static int Paeth(int a, int b, int c)
{
	int p = a + b - c;
	int pa = abs(p - a);
	int pb = abs(p - b);
	int pc = abs(p - c);
	if (pa <= pb && pa <= pc)
		return a;
	return pb <= pc ? b : c;
}

ApngSink::ApngSink(const std::string& path) : fPath(path)
{
}

ApngSink::~ApngSink()
{
	DoAbort();
}

void ApngSink::FrameDelay(double framesPerSecond, uint16* numerator, uint16* denominator)
{
	// The last convergent of the continued fraction of 1 / fps whose terms
	// both fit is the best such approximation.
	double rest = 1.0 / framesPerSecond;
	int64 h0 = 0, h1 = 1, k0 = 1, k1 = 0;
	for (int i = 0; i < 64 && rest < double(kMaxDelayTerm) + 1; i++) {
		int64 term = int64(floor(rest));
		int64 h2 = term * h1 + h0;
		int64 k2 = term * k1 + k0;
		if (h2 > kMaxDelayTerm || k2 > kMaxDelayTerm)
			break;
		h0 = h1;
		h1 = h2;
		k0 = k1;
		k1 = k2;
		double fraction = rest - double(term);
		if (fraction < 1e-9)
			break;
		rest = 1.0 / fraction;
	}
	if (k1 == 0) {
		// Slower than one frame in 65535 seconds.
		h1 = kMaxDelayTerm;
		k1 = 1;
	} else if (h1 == 0) {
		// Faster than 65535 frames a second.
		h1 = 1;
		k1 = kMaxDelayTerm;
	}
	*numerator = uint16(h1);
	*denominator = uint16(k1);
}

status_t ApngSink::DoBegin(const SinkInfo& info)
{
	fWidth = info.width;
	fHeight = info.height;
	fSequence = 0;
	FrameDelay(info.framesPerSecond, &fDelayNumerator, &fDelayDenominator);

	const size_t rowBytes = size_t(fWidth) * 3;
	fRow.assign(rowBytes, 0);
	fPreviousRow.assign(rowBytes, 0);
	fFiltered.assign((rowBytes + 1) * size_t(fHeight), 0);

	fZlib = new z_stream;
	memset(fZlib, 0, sizeof(*fZlib));
	if (deflateInit(fZlib, kCompressionLevel) != Z_OK) {
		delete fZlib;
		fZlib = nullptr;
		return Fail(B_NO_MEMORY, "cannot start the zlib compressor");
	}
	fCompressed.resize(deflateBound(fZlib, uLong(fFiltered.size())));

	status_t status = fFile.Create(fPath);
	if (status == B_OK)
		status = fFile.Write(kSignature, sizeof(kSignature));
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());

	uint8 header[13];
	PutBig32(header, uint32(fWidth));
	PutBig32(header + 4, uint32(fHeight));
	header[8] = 8;
	header[9] = 2;
	header[10] = 0;
	header[11] = 0;
	header[12] = 0;
	status = WriteChunk("IHDR", header, sizeof(header), nullptr, 0);
	if (status != B_OK)
		return status;

	// The frame count is a placeholder until Finish; zero plays loops for ever.
	uint8 control[8] = {};
	return WriteChunk("acTL", control, sizeof(control), nullptr, 0);
}

status_t ApngSink::DoWriteFrame(const uint8* bgra, int32 bytesPerRow)
{
	uint8 control[26];
	PutBig32(control, fSequence++);
	PutBig32(control + 4, uint32(fWidth));
	PutBig32(control + 8, uint32(fHeight));
	PutBig32(control + 12, 0);
	PutBig32(control + 16, 0);
	PutBig16(control + 20, fDelayNumerator);
	PutBig16(control + 22, fDelayDenominator);
	// Every frame covers the whole picture, so nothing needs disposing or
	// blending.
	control[24] = 0;
	control[25] = 0;
	status_t status = WriteChunk("fcTL", control, sizeof(control), nullptr, 0);
	if (status != B_OK)
		return status;

	FilterRows(bgra, bytesPerRow);
	status = Compress();
	if (status != B_OK)
		return status;

	const size_t compressedSize = fZlib->total_out;
	if (FrameCount() == 0)
		return WriteChunk("IDAT", fCompressed.data(), compressedSize, nullptr, 0);
	uint8 sequence[4];
	PutBig32(sequence, fSequence++);
	return WriteChunk("fdAT", sequence, sizeof(sequence), fCompressed.data(), compressedSize);
}

status_t ApngSink::DoFinish()
{
	if (FrameCount() == 0)
		return Fail(B_BAD_VALUE, "no frames were rendered, so '" + fPath + "' was not written");

	status_t status = WriteChunk("IEND", nullptr, 0, nullptr, 0);
	if (status != B_OK)
		return status;

	uint8 control[12];
	PutBig32(control, uint32(FrameCount()));
	PutBig32(control + 4, 0);
	uLong crc = crc32(0, reinterpret_cast<const Bytef*>("acTL"), 4);
	crc = crc32(crc, control, 8);
	PutBig32(control + 8, uint32(crc));
	status = fFile.WriteAt(kFrameCountOffset, control, sizeof(control));
	if (status == B_OK)
		status = fFile.Commit();
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

void ApngSink::DoAbort()
{
	fFile.Discard();
	if (fZlib != nullptr) {
		deflateEnd(fZlib);
		delete fZlib;
		fZlib = nullptr;
	}
}

status_t ApngSink::WriteChunk(
	const char* type, const uint8* head, size_t headSize, const uint8* body, size_t bodySize)
{
	uint8 prefix[8];
	PutBig32(prefix, uint32(headSize + bodySize));
	memcpy(prefix + 4, type, 4);
	uLong crc = crc32(0, prefix + 4, 4);
	if (headSize > 0)
		crc = crc32(crc, head, uInt(headSize));
	if (bodySize > 0)
		crc = crc32(crc, body, uInt(bodySize));
	uint8 suffix[4];
	PutBig32(suffix, uint32(crc));

	status_t status = fFile.Write(prefix, sizeof(prefix));
	if (status == B_OK)
		status = fFile.Write(head, headSize);
	if (status == B_OK)
		status = fFile.Write(body, bodySize);
	if (status == B_OK)
		status = fFile.Write(suffix, sizeof(suffix));
	if (status != B_OK)
		return Fail(status, fFile.ErrorMessage());
	return B_OK;
}

void ApngSink::FilterRows(const uint8* bgra, int32 bytesPerRow)
{
	// Each row gets the filter whose output has the smallest sum of
	// magnitudes (as signed bytes), the usual guess at what deflates best.
	const size_t rowBytes = fRow.size();
	std::fill(fPreviousRow.begin(), fPreviousRow.end(), 0);
	uint8* out = fFiltered.data();
	for (int32 y = 0; y < fHeight; y++) {
		PngEncoder::ConvertRow(bgra + size_t(y) * size_t(bytesPerRow), fWidth, fRow.data());
		const uint8* row = fRow.data();
		const uint8* up = fPreviousRow.data();

		uint32 sums[5] = {};
		for (size_t i = 0; i < rowBytes; i++) {
			int a = i >= 3 ? row[i - 3] : 0;
			int b = up[i];
			int c = i >= 3 ? up[i - 3] : 0;
			sums[kFilterNone] += abs(int8(row[i]));
			sums[kFilterSub] += abs(int8(uint8(row[i] - a)));
			sums[kFilterUp] += abs(int8(uint8(row[i] - b)));
			sums[kFilterPaeth] += abs(int8(uint8(row[i] - Paeth(a, b, c))));
		}
		int filter = kFilterNone;
		const int candidates[] = {kFilterSub, kFilterUp, kFilterPaeth};
		for (int candidate : candidates) {
			if (sums[candidate] < sums[filter])
				filter = candidate;
		}

		*out++ = uint8(filter);
		for (size_t i = 0; i < rowBytes; i++) {
			int a = i >= 3 ? row[i - 3] : 0;
			int b = up[i];
			int c = i >= 3 ? up[i - 3] : 0;
			int predictor = 0;
			switch (filter) {
				case kFilterSub:
					predictor = a;
					break;
				case kFilterUp:
					predictor = b;
					break;
				case kFilterPaeth:
					predictor = Paeth(a, b, c);
					break;
			}
			*out++ = uint8(row[i] - predictor);
		}
		fRow.swap(fPreviousRow);
	}
}

status_t ApngSink::Compress()
{
	if (deflateReset(fZlib) != Z_OK)
		return Fail(B_ERROR, "zlib compressor failed");
	fZlib->next_in = fFiltered.data();
	fZlib->avail_in = uInt(fFiltered.size());
	fZlib->next_out = fCompressed.data();
	fZlib->avail_out = uInt(fCompressed.size());
	// The output buffer holds deflateBound() bytes, so one call finishes.
	if (deflate(fZlib, Z_FINISH) != Z_STREAM_END)
		return Fail(B_ERROR, "zlib compressor failed");
	return B_OK;
}
