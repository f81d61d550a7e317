#ifndef ZEDIZAZI_AUDIO_FILE_H
#define ZEDIZAZI_AUDIO_FILE_H

#include <string>

#include "AudioSource.h"

struct sf_private_tag;

/* A song read from a file, in any format, rate and channel count that the
   installed decoding library reads (see AudioFormats).

   Open checks the file as far as it can without decoding all of it, so
   that a missing, foreign, damaged or cut-off file is reported at once with a
   message naming the file and the reason. Damage that shows only later makes
   ReadFrames fail after the frames before it. For MP3 files the frame count
   is the decoder's estimate until the end has been read; it is then
   corrected.

   The decoding library keeps the reason for a failed open in one place for
   the whole process: files opened on several threads at once may be given
   each other's reasons. */
class AudioFile : public AudioSource {
public:
	// How far, as a fraction of the estimated length, Open looks into an
	// MP3 file to see that its data is all there: the estimate of a file
	// without a table of contents can be off by a few percent.
	static constexpr double kEstimatedLengthCheck = 0.95;

	// Bytes by which a WAV or AIFF header may promise more than the file
	// holds before the file counts as cut off: some writers count the
	// header itself or a pad byte wrongly.
	static constexpr int64 kHeaderLengthSlack = 8;

	AudioFile();
	~AudioFile() override;

	AudioFile(const AudioFile&) = delete;
	AudioFile& operator=(const AudioFile&) = delete;

	// Opens `path`, closing any file open before. On failure the object
	// stays closed and ErrorMessage() says why: B_NAME_NOT_FOUND (no such
	// file), B_PERMISSION_DENIED, B_BAD_TYPE (a folder, or not audio),
	// B_BAD_DATA (empty, corrupt or truncated) or B_IO_ERROR.
	status_t Open(const char* path);
	void Close();
	bool IsOpen() const { return fFile != NULL; }

	int32 SampleRate() const override { return fSampleRate; }
	int32 ChannelCount() const override { return fChannelCount; }
	int64 FrameCount() const override { return fFrameCount; }

	// Fails with B_NO_INIT when closed, and with B_BAD_DATA when the data
	// is damaged or ends before FrameCount(): after the frames before the
	// damage, and from then on until a seek.
	int64 ReadFrames(float* buffer, int64 frameCount) override;
	status_t SeekToFrame(int64 frame) override;
	int64 Position() const override { return fPosition; }

	const char* Path() const override { return fPath.c_str(); }
	const char* Title() const override { return fTitle.c_str(); }
	const char* Artist() const override { return fArtist.c_str(); }
	int32 TrackNumber() const override { return fTrackNumber; }
	int32 TrackCount() const override { return fTrackCount; }
	const std::string& ErrorMessage() const override { return fError; }

private:
	status_t _Fail(status_t status, const std::string& reason);
	status_t _CheckHeaderLength(int64 fileSize);
	status_t _CheckEnd(bool seekable);
	void _ReadTags();

	sf_private_tag* fFile;
	int fDescriptor;
	std::string fPath;
	std::string fError;
	int32 fFormat;
	int32 fSampleRate;
	int32 fChannelCount;
	int64 fFrameCount;
	int64 fPosition;
	status_t fReadError; // damage found by a read, given to the next
	bool fLengthIsEstimate;
	std::string fTitle;
	std::string fArtist;
	int32 fTrackNumber;
	int32 fTrackCount;
};

#endif
