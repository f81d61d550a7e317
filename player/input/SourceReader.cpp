/*
 * Pulls audio from the source in blocks of kReadFrames into a SampleHistory, from which windows
 * are copied. The end of the history doubles as the decoding position, so Seek must set the source
 * and the history to the same frame. After the end or an error, fAtEnd stops further reads until a
 * Seek succeeds.
 */
#include "SourceReader.h"

#include <AudioSource.h>

SourceReader::SourceReader(AudioSource* source, int64 keepFrames)
	: fSource(source), fKeepFrames(keepFrames),
	  fHistory(source->ChannelCount(), keepFrames + 2 * kReadFrames),
	  fBuffer((size_t)(kReadFrames * (source->ChannelCount() > 0 ? source->ChannelCount() : 1))),
	  fAtEnd(false)
{
	fHistory.Reset(source->Position());
}

status_t SourceReader::ReadTo(int64 end)
{
	while (!fAtEnd && fHistory.End() < end) {
		int64 start = fHistory.End();
		int64 read = fSource->ReadFrames(fBuffer.data(), kReadFrames);
		if (read < 0) {
			fError = fSource->ErrorMessage();
			fAtEnd = true;
			return (status_t)read;
		}
		if (read == 0) {
			fAtEnd = true;
			break;
		}
		fHistory.Write(start, fBuffer.data(), read);
	}
	return B_OK;
}

status_t SourceReader::Seek(int64 frame)
{
	// With 4096 frames kept, a seek to 10000 restarts decoding at 5904; a seek to 1000 restarts at
	// 0.
	int64 start = frame - fKeepFrames;
	if (start < 0)
		start = 0;
	status_t status = fSource->SeekToFrame(start);
	if (status != B_OK) {
		fError = fSource->ErrorMessage();
		return status;
	}
	fAtEnd = false;
	fHistory.Reset(start);
	return B_OK;
}

void SourceReader::CopyWindow(int64 end, int64 count, float* out)
{
	fHistory.Copy(end, count, out);
}
