#ifndef ZEDIZAZI_AUDIO_FILE_H
#define ZEDIZAZI_AUDIO_FILE_H

#include <SupportDefs.h>

#include <memory>
#include <string>

#include "AudioSource.h"

struct AVFrame;
struct AudioFileDecoder;

/* A song decoded from a file, standard input or bytes in memory, in any
   container and codec the installed FFmpeg libraries read (see
   AudioFormats), as interleaved float at the rate and channel count of its
   first decoded frame. Later frames of another rate or layout are converted
   to those.

   Open reads the header and decodes the first frame, so that a missing,
   foreign or unreadable file is reported at once. Damage found later is
   skipped where the decoder finds its way again, and otherwise ends the
   song there: ReadFrames hands out what decoded and then returns 0, and
   WarningMessage() says where the damage was. An Ogg file or memory whose
   last whole page lacks the end-of-stream mark was cut off, even between
   pages (from a pipe this is not checked). FrameCount() is the container's
   duration until the end has been read, and exact from then on
   (AudioSource says more).

   Seeking is exact to the frame where the container's time stamps are
   (WAV, AIFF, FLAC, WavPack, MP3, MP4, Opus); Ogg Vorbis places the first
   packets after a seek only to within a block, Matroska to within a
   millisecond. A seek to the start opens the input again, so that the
   frames come exactly as the first time.

   No input can hold the player up: opening and every read end once the
   libraries have made no progress (no new bytes, no decoded frame) for
   StallTimeout(), with a message naming the file; from a pipe that stops,
   the frames that had come play, less what the libraries were in the
   middle of reading. Rates and channel counts
   outside the bounds below are refused before anything is allocated for
   them.

   The libraries' own log lines never reach the terminal: those of error
   level are kept as the reason in this object's messages, the rest are
   dropped. Used by one thread at a time; separate objects may be used on
   separate threads. */
class AudioFile : public AudioSource {
public:
	// The bounds of what a header may ask for: more channels than any
	// speaker layout has, or rates outside those of recorded sound, mark a
	// damaged or hostile header.
	static constexpr int32 kMostChannels = 64;
	static constexpr int32 kLowestRate = 8;
	static constexpr int32 kHighestRate = 768000;

	// How long the decoding may go without progress before the song is
	// given up, in microseconds: enough for a slow disk or a pipe's writer
	// to start, short enough that a stuck input does not look like a hang.
	static constexpr bigtime_t kDefaultStallTimeout = 3000000;

	// Bytes by which a WAV or AIFF header may promise more than the file
	// holds before the file counts as cut off: some writers count the
	// header itself or a pad byte wrongly.
	static constexpr int64 kHeaderLengthSlack = 8;

	// The path that stands for standard input.
	static constexpr const char* kStandardInput = "-";

	AudioFile();
	~AudioFile() override;

	AudioFile(const AudioFile&) = delete;
	AudioFile& operator=(const AudioFile&) = delete;

	// Opens `path` ("-" for standard input, which cannot seek), closing any
	// file open before. On failure the object stays closed and
	// ErrorMessage() says why: B_NAME_NOT_FOUND (no such file),
	// B_PERMISSION_DENIED, B_BAD_TYPE (a folder, or no audio in it),
	// B_BAD_DATA (empty, damaged, or a header out of bounds), B_TIMED_OUT
	// (no progress) or B_IO_ERROR.
	status_t Open(const char* path);
	// Opens `size` bytes at `data`, which stay the caller's until Close;
	// `name` stands for the file in messages.
	status_t OpenMemory(const void* data, size_t size, const char* name);
	void Close();
	bool IsOpen() const { return fDecoder != nullptr; }

	void SetStallTimeout(bigtime_t timeout) { fStallTimeout = timeout; }
	bigtime_t StallTimeout() const { return fStallTimeout; }

	int32 SampleRate() const override { return fSampleRate; }
	int32 ChannelCount() const override { return fChannelCount; }
	int64 FrameCount() const override;
	// Whether FrameCount() is the count found by reading to the end.
	bool FrameCountIsExact() const { return fAtEnd; }

	// Fails only with B_NO_INIT, when closed; damage ends the song.
	int64 ReadFrames(float* buffer, int64 frameCount) override;
	// B_OK, B_BAD_VALUE out of 0 to FrameCount(), B_NOT_ALLOWED backwards
	// on an input that cannot seek (forwards it decodes on), or B_BAD_DATA.
	status_t SeekToFrame(int64 frame) override;
	int64 Position() const override { return fPosition; }

	// The file's path, or "" for standard input and memory.
	const char* Path() const override { return fPath.c_str(); }
	// What messages call the input: its path, "standard input", or the
	// name given to OpenMemory.
	const std::string& Name() const { return fName; }
	const char* Title() const override { return fTitle.c_str(); }
	const char* Artist() const override { return fArtist.c_str(); }
	int32 TrackNumber() const override { return fTrackNumber; }
	int32 TrackCount() const override { return fTrackCount; }
	const std::string& ErrorMessage() const override { return fError; }
	const std::string& WarningMessage() const override { return fWarning; }
	bool CanGoBack() const override;

private:
	friend struct ::AudioFileDecoder;

	status_t _Open();
	status_t _Fail(status_t status, const std::string& reason);
	// Decodes until there are pending samples, or the end: B_OK either
	// way, with fAtEnd set at the end.
	status_t _Refill();
	// Converts a decoded frame into the pending samples; the first one
	// sets the rate and channels, and fails when they are out of bounds.
	status_t _Convert(AVFrame* frame);
	// Opens the input again from its first byte: decoding from the start
	// is what gives frames their positions.
	status_t _Restart();
	void _Finish(const std::string& reason);
	void _CheckHeaderLength();
	void _CheckOggEnd();
	void _ReadTags();
	std::string _Reason(const std::string& fallback) const;

	std::unique_ptr<AudioFileDecoder> fDecoder;
	std::string fPath;
	std::string fName;
	std::string fError;
	std::string fWarning;
	bigtime_t fStallTimeout;
	int32 fSampleRate;
	int32 fChannelCount;
	int64 fEstimatedFrames;
	bool fEstimateIsExact;    // the container's duration is not a guess
	bool fHeaderPromisesMore; // a WAV or AIFF file shorter than it says
	bool fOggEndIsMissing;    // an Ogg file whose last page does not end it
	int64 fPosition;
	int64 fDecodedEnd; // frames decoded so far, from the start
	bool fAtEnd;
	std::string fTitle;
	std::string fArtist;
	int32 fTrackNumber;
	int32 fTrackCount;
};

#endif
