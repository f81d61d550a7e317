#include "AudioFile.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/crc.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Bytes the input context reads at a time.
const int kIoBufferSize = 64 * 1024;
// The largest single allocation the libraries may make, in bytes: far more
// than any audio packet or frame needs, so that a header's sizes cannot
// make them take memory without bound.
const size_t kMostAllocation = 256 << 20;
// How far before a seek's target decoding starts, in seconds, so that
// codecs whose frames overlap have settled when the target comes.
const double kSeekPreroll = 0.5;
// How much shorter than a container's exact duration a song may decode
// before it counts as cut off, in seconds and as a fraction of the
// duration: encoders pad and trim their first and last frames.
const double kShortfallSeconds = 0.1;
const double kShortfallFraction = 0.01;
// The longest song a container's duration is believed for, in seconds: a
// week.
const int64 kLongestSeconds = 7 * 24 * 3600;
// How near the end, in seconds, the last damage must be for a song that
// ends short to count as cut off there.
const double kDamagedEndSeconds = 1.0;
// The longest Ogg page, in bytes: a 27-byte header, 255 lacing values and
// 255 segments of 255 bytes.
const int64 kLongestOggPage = 27 + 255 + 255 * 255;
// The flag in an Ogg page's header that marks its stream's last page.
const uint8 kOggEndOfStream = 0x04;

bigtime_t Now()
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

std::string Trimmed(const std::string& text)
{
	const char* whitespace = " \t\r\n";
	size_t first = text.find_first_not_of(whitespace);
	if (first == std::string::npos)
		return std::string();
	return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

// A library error code in words.
std::string ErrorText(int error)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	av_strerror(error, text, sizeof(text));
	std::string result(text);
	if (!result.empty())
		result[0] = (char)tolower((unsigned char)result[0]);
	return result;
}

// Reads "7" or "7/12" into a track number and count, 0 for what is missing
// or not a positive number.
void ParseTrackNumber(const std::string& text, int32* number, int32* count)
{
	*number = 0;
	*count = 0;
	char* end = NULL;
	long value = strtol(text.c_str(), &end, 10);
	// Without a valid number the count is not looked at either: "0/12" gives 0 and 0.
	if (end == text.c_str() || value < 1 || value > INT32_MAX)
		return;
	*number = (int32)value;
	// Lets "7 /12" through; blanks after the slash are skipped by strtol itself.
	while (*end == ' ')
		end++;
	if (*end != '/')
		return;
	const char* start = end + 1;
	value = strtol(start, &end, 10);
	if (end != start && value >= 1 && value <= INT32_MAX)
		*count = (int32)value;
}

int32 ParseCount(const std::string& text)
{
	char* end = NULL;
	long value = strtol(text.c_str(), &end, 10);
	return end != text.c_str() && value >= 1 && value <= INT32_MAX ? (int32)value : 0;
}

// "4:10", or "1:02:03" from an hour on.
std::string TimeText(int64 frames, int32 rate)
{
	int64 seconds = rate > 0 ? frames / rate : 0;
	char text[32];
	if (seconds >= 3600) {
		snprintf(text, sizeof(text), "%lld:%02lld:%02lld", (long long)(seconds / 3600),
			(long long)(seconds / 60 % 60), (long long)(seconds % 60));
	} else {
		snprintf(text, sizeof(text), "%lld:%02lld", (long long)(seconds / 60),
			(long long)(seconds % 60));
	}
	return text;
}

// Whether the Ogg bytes `tail` were cut off: their last whole page does not
// end its stream. A page is whole when all its bytes are there and its
// checksum holds; a page cut short, or other bytes after the last whole
// page (a tag some writers append, garbage), are passed over. Without a
// whole page there is nothing to tell by: not cut.
bool OggTailIsCut(const uint8* tail, size_t size)
{
	const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE);
	const uint8 zeros[4] = {};
	for (size_t at = size >= 27 ? size - 27 + 1 : 0; at-- > 0;) {
		const uint8* page = tail + at;
		if (memcmp(page, "OggS", 4) != 0 || page[4] != 0)
			continue;
		size_t segments = page[26];
		if (at + 27 + segments > size)
			continue;
		size_t length = 27 + segments;
		for (size_t i = 0; i < segments; i++)
			length += page[27 + i];
		if (at + length > size)
			continue;
		// The checksum is stored least significant byte first; av_crc
		// keeps this table's sum with its bytes the other way round.
		uint32 stored = ((uint32)page[22] << 24) | (page[23] << 16) | (page[24] << 8) | page[25];
		uint32 sum = av_crc(table, 0, page, 22);
		sum = av_crc(table, sum, zeros, 4);
		sum = av_crc(table, sum, page + 26, length - 26);
		if (sum != stored)
			continue;
		return (page[5] & kOggEndOfStream) == 0;
	}
	return false;
}

// The file whose calls into the libraries run on this thread now.
thread_local AudioFile* tCurrentFile = NULL;

// "3 s", "0.5 s".
std::string SecondsText(bigtime_t microseconds)
{
	char text[32];
	snprintf(text, sizeof(text), "%g s", microseconds / 1e6);
	return text;
}

void LogToDecoder(void* object, int level, const char* format, va_list arguments);

void SetUpLibraries()
{
	static std::once_flag once;
	std::call_once(once, [] {
		av_max_alloc(kMostAllocation);
		av_log_set_callback(LogToDecoder);
	});
}

} // namespace

/* The libraries' state for one open input, and the input it reads: a
   descriptor (a file, a pipe, standard input) or bytes in memory. */
struct AudioFileDecoder {
	int descriptor = -1;
	bool ownsDescriptor = false;
	const uint8* memory = NULL;
	size_t memorySize = 0;
	int64 offset = 0;   // the next byte read
	int64 furthest = 0; // the furthest byte read so far
	bool seekable = false;

	AVIOContext* io = NULL;
	AVFormatContext* format = NULL;
	AVCodecContext* codec = NULL;
	SwrContext* resampler = NULL;
	AVPacket* packet = NULL;
	AVFrame* frame = NULL;
	int streamIndex = -1;
	AVRational timeBase = {0, 1};
	// Frames decoded from the start minus a frame's time stamp in frames,
	// taken from the second frame (the first may be trimmed by the codec's
	// delay): what turns the time stamp after a seek into a position.
	int64 stampOffset = 0;
	bool calibrated = false;
	int64 framesConverted = 0;

	// The conversion's input, to see when a frame changes it.
	int inFormat = -1;
	int inRate = 0;
	AVChannelLayout inLayout = {};
	AVChannelLayout outLayout = {};

	// Decoded frames not handed out yet, interleaved.
	std::vector<float> pending;
	size_t pendingOffset = 0; // in floats

	bigtime_t stallTimeout = 0;
	bigtime_t lastProgress = 0;
	bool stalled = false;
	bool flushed = false; // the decoder was told the packets ended
	int decodeErrors = 0;
	// Frames by which a whole song may fall short of its container's
	// duration: encoders pad to whole codec frames and trim the padding.
	int64 codecFrameSlack = 0;
	int64 firstErrorFrame = -1; // where decoding first failed
	int64 lastErrorFrame = -1;  // and last

	void NoteError(int64 frame)
	{
		if (firstErrorFrame < 0)
			firstErrorFrame = frame;
		lastErrorFrame = frame;
	}
	std::string libraryReason; // the first error line of the libraries

	~AudioFileDecoder()
	{
		swr_free(&resampler);
		av_frame_free(&frame);
		av_packet_free(&packet);
		avcodec_free_context(&codec);
		avformat_close_input(&format);
		if (io != NULL) {
			av_freep(&io->buffer);
			avio_context_free(&io);
		}
		av_channel_layout_uninit(&inLayout);
		av_channel_layout_uninit(&outLayout);
		if (ownsDescriptor && descriptor >= 0)
			close(descriptor);
	}

	void Progress() { lastProgress = Now(); }
	bool Stalled()
	{
		if (!stalled && Now() - lastProgress > stallTimeout)
			stalled = true;
		return stalled;
	}

	size_t PendingFloats() const { return pending.size() - pendingOffset; }

	static int Interrupt(void* opaque) { return ((AudioFileDecoder*)opaque)->Stalled() ? 1 : 0; }

	static int Read(void* opaque, uint8_t* buffer, int size)
	{
		AudioFileDecoder* self = (AudioFileDecoder*)opaque;
		if (self->Stalled())
			return AVERROR_EXIT;
		int count;
		if (self->memory != NULL) {
			int64 left = (int64)self->memorySize - self->offset;
			count = (int)std::min<int64>(size, std::max<int64>(left, 0));
			memcpy(buffer, self->memory + self->offset, count);
		} else {
			count = self->_ReadDescriptor(buffer, size);
			if (count < 0)
				return count;
		}
		if (count == 0)
			return AVERROR_EOF;
		self->offset += count;
		// Reading the same bytes again is not progress: a library that
		// goes round in circles stalls.
		if (self->offset > self->furthest) {
			self->furthest = self->offset;
			self->Progress();
		}
		return count;
	}

	int _ReadDescriptor(uint8_t* buffer, int size)
	{
		while (true) {
			ssize_t count = read(descriptor, buffer, size);
			if (count >= 0)
				return (int)count;
			if (errno == EINTR)
				continue;
			if (errno != EAGAIN && errno != EWOULDBLOCK)
				return AVERROR(errno);
			// A pipe with nothing in it yet: wait for data, not past the
			// stall.
			struct pollfd wait = {descriptor, POLLIN, 0};
			bigtime_t left = lastProgress + stallTimeout - Now();
			if (left <= 0 || Stalled()) {
				stalled = true;
				return AVERROR_EXIT;
			}
			poll(&wait, 1, (int)std::min<bigtime_t>(left / 1000 + 1, 100));
		}
	}

	static int64_t Seek(void* opaque, int64_t position, int whence)
	{
		AudioFileDecoder* self = (AudioFileDecoder*)opaque;
		whence &= ~AVSEEK_FORCE;
		int64 size = -1;
		if (self->memory != NULL) {
			size = (int64)self->memorySize;
		} else if (self->seekable) {
			struct stat status;
			if (fstat(self->descriptor, &status) == 0)
				size = status.st_size;
		}
		if (whence == AVSEEK_SIZE)
			return size >= 0 ? size : AVERROR(ENOSYS);
		if (!self->seekable)
			return AVERROR(ESPIPE);
		int64 target;
		switch (whence) {
			case SEEK_SET:
				target = position;
				break;
			case SEEK_CUR:
				target = self->offset + position;
				break;
			case SEEK_END:
				if (size < 0)
					return AVERROR(ENOSYS);
				target = size + position;
				break;
			default:
				return AVERROR(EINVAL);
		}
		if (target < 0)
			return AVERROR(EINVAL);
		if (self->memory == NULL && lseek(self->descriptor, target, SEEK_SET) < 0)
			return AVERROR(errno);
		self->offset = target;
		return target;
	}

	static AudioFileDecoder* Of(AudioFile* file)
	{
		return file != NULL ? file->fDecoder.get() : NULL;
	}

	// Refuses every other file or address a container names: songs are read
	// from the one input given, never from what it points to.
	static int OpenNothing(struct AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
	{
		return AVERROR(EPERM);
	}
};

namespace {

void LogToDecoder(void* object, int level, const char* format, va_list arguments)
{
	AudioFileDecoder* decoder = AudioFileDecoder::Of(tCurrentFile);
	if (level > AV_LOG_ERROR || decoder == NULL || !decoder->libraryReason.empty())
		return;
	char line[512];
	int printPrefix = 0;
	av_log_format_line2(object, level, format, arguments, line, sizeof(line), &printPrefix);
	// Only the message: the library's prefix names its own parts.
	std::string text = Trimmed(line);
	size_t bracket = text.rfind("] ");
	if (text.size() > 0 && text[0] == '[' && bracket != std::string::npos)
		text = Trimmed(text.substr(bracket + 2));
	for (char& c : text) {
		if ((unsigned char)c < ' ')
			c = ' ';
	}
	decoder->libraryReason = text;
}

/* Makes the file the one the library's log lines on this thread are about,
   for as long as it lives, and counts its start as progress. */
class CurrentFile {
public:
	explicit CurrentFile(AudioFile* file) : fPrevious(tCurrentFile)
	{
		tCurrentFile = file;
		if (AudioFileDecoder* decoder = AudioFileDecoder::Of(file))
			decoder->Progress();
	}
	~CurrentFile() { tCurrentFile = fPrevious; }

private:
	AudioFile* fPrevious;
};

} // namespace

AudioFile::AudioFile() : fStallTimeout(kDefaultStallTimeout)
{
	Close();
}

AudioFile::~AudioFile()
{
	Close();
}

status_t AudioFile::Open(const char* path)
{
	Close();
	fError.clear();
	SetUpLibraries();
	std::unique_ptr<AudioFileDecoder> decoder(new AudioFileDecoder);
	if (strcmp(path, kStandardInput) == 0) {
		fName = "standard input";
		decoder->descriptor = STDIN_FILENO;
		decoder->seekable = false;
	} else {
		fPath = path;
		fName = path;
		// Not blocking, so that a named pipe nobody writes cannot hold up
		// the player: its reads wait only as long as the stall allows.
		int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
		if (descriptor < 0) {
			int error = errno;
			if (error == ENOENT || error == ENOTDIR)
				return _Fail(B_NAME_NOT_FOUND, "no such file");
			if (error == EACCES)
				return _Fail(B_PERMISSION_DENIED, "permission denied");
			return _Fail(B_IO_ERROR, strerror(error));
		}
		decoder->descriptor = descriptor;
		decoder->ownsDescriptor = true;
		struct stat status;
		if (fstat(descriptor, &status) != 0)
			return _Fail(B_IO_ERROR, strerror(errno));
		if (S_ISDIR(status.st_mode))
			return _Fail(B_BAD_TYPE, "is a folder, not an audio file");
		if (S_ISREG(status.st_mode) && status.st_size == 0)
			return _Fail(B_BAD_DATA, "the file is empty");
		decoder->seekable = S_ISREG(status.st_mode) && lseek(descriptor, 0, SEEK_CUR) >= 0;
	}
	fDecoder = std::move(decoder);
	return _Open();
}

status_t AudioFile::OpenMemory(const void* data, size_t size, const char* name)
{
	Close();
	fError.clear();
	SetUpLibraries();
	fName = name;
	if (size == 0)
		return _Fail(B_BAD_DATA, "the file is empty");
	fDecoder.reset(new AudioFileDecoder);
	fDecoder->memory = (const uint8*)data;
	fDecoder->memorySize = size;
	fDecoder->seekable = true;
	return _Open();
}

status_t AudioFile::_Open()
{
	AudioFileDecoder* d = fDecoder.get();
	d->stallTimeout = fStallTimeout;
	CurrentFile current(this);

	uint8* buffer = (uint8*)av_malloc(kIoBufferSize);
	if (buffer == NULL)
		return _Fail(B_NO_MEMORY, "out of memory");
	d->io = avio_alloc_context(
		buffer, kIoBufferSize, 0, d, AudioFileDecoder::Read, NULL, AudioFileDecoder::Seek);
	if (d->io == NULL) {
		av_free(buffer);
		return _Fail(B_NO_MEMORY, "out of memory");
	}
	d->io->seekable = d->seekable ? AVIO_SEEKABLE_NORMAL : 0;

	d->format = avformat_alloc_context();
	d->packet = av_packet_alloc();
	d->frame = av_frame_alloc();
	if (d->format == NULL || d->packet == NULL || d->frame == NULL)
		return _Fail(B_NO_MEMORY, "out of memory");
	d->format->pb = d->io;
	d->format->flags |= AVFMT_FLAG_CUSTOM_IO;
	d->format->interrupt_callback.callback = AudioFileDecoder::Interrupt;
	d->format->interrupt_callback.opaque = d;
	d->format->io_open = AudioFileDecoder::OpenNothing;
	AVDictionary* options = NULL;
	av_dict_set(&options, "protocol_whitelist", "none", 0);
	int result = avformat_open_input(&d->format, fName.c_str(), NULL, &options);
	av_dict_free(&options);
	if (result < 0) {
		// A failed open frees the context.
		d->format = NULL;
		if (d->stalled)
			return _Fail(
				B_TIMED_OUT, "no data came for " + SecondsText(fStallTimeout) + ": given up");
		if (result == AVERROR(EIO))
			return _Fail(B_IO_ERROR, _Reason(ErrorText(result)));
		if (result == AVERROR(ENOMEM))
			return _Fail(B_NO_MEMORY, "out of memory");
		if (fDecoder->libraryReason.empty())
			return _Fail(B_BAD_TYPE, "not an audio file (the format is not recognised)");
		return _Fail(B_BAD_TYPE, _Reason("not an audio file, or its header is damaged"));
	}

	// The streams' details come from their first packets; other streams
	// than sound are left unread where the container lists them up front.
	bool listed = (d->format->ctx_flags & AVFMTCTX_NOHEADER) == 0;
	for (unsigned i = 0; listed && i < d->format->nb_streams; i++) {
		AVStream* stream = d->format->streams[i];
		if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
			stream->discard = AVDISCARD_ALL;
	}
	// A pipe is looked into for a second of sound at most, so that a song
	// streamed live starts soon.
	if (!d->seekable)
		d->format->max_analyze_duration = AV_TIME_BASE;
	result = avformat_find_stream_info(d->format, NULL);
	if (d->stalled) {
		// Data that stopped coming after the header is the song's to end.
		int found = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, NULL, 0);
		if (found < 0 || d->format->streams[found]->codecpar->sample_rate <= 0)
			return _Fail(
				B_TIMED_OUT, "no data came for " + SecondsText(fStallTimeout) + ": given up");
		d->stalled = false;
		d->Progress();
		d->io->eof_reached = 0;
		d->io->error = 0;
	}
	if (result < 0)
		return _Fail(B_BAD_DATA, _Reason("the header is damaged"));

	const AVCodec* codec = NULL;
	d->streamIndex = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
	if (d->streamIndex == AVERROR_DECODER_NOT_FOUND)
		return _Fail(B_BAD_TYPE, "the audio codec is not supported");
	if (d->streamIndex < 0)
		return _Fail(B_BAD_TYPE, "not an audio file (it holds no sound)");
	AVStream* stream = d->format->streams[d->streamIndex];
	for (unsigned i = 0; i < d->format->nb_streams; i++) {
		if ((int)i != d->streamIndex)
			d->format->streams[i]->discard = AVDISCARD_ALL;
	}
	d->timeBase = stream->time_base;

	// The header's word is checked before the decoder allocates by it.
	const AVCodecParameters* parameters = stream->codecpar;
	if (parameters->ch_layout.nb_channels > kMostChannels || parameters->sample_rate > kHighestRate
		|| parameters->sample_rate < 0) {
		return _Fail(B_BAD_DATA,
			"the header asks for " + std::to_string(parameters->ch_layout.nb_channels)
				+ " channels at " + std::to_string(parameters->sample_rate) + " Hz; at most "
				+ std::to_string(kMostChannels) + " channels at " + std::to_string(kLowestRate)
				+ " to " + std::to_string(kHighestRate) + " Hz can be played");
	}
	d->codec = avcodec_alloc_context3(codec);
	if (d->codec == NULL)
		return _Fail(B_NO_MEMORY, "out of memory");
	if (avcodec_parameters_to_context(d->codec, parameters) < 0)
		return _Fail(B_BAD_DATA, _Reason("the audio header is damaged"));
	d->codec->pkt_timebase = stream->time_base;
	d->codecFrameSlack = 3 * std::max(parameters->frame_size, 1152) + parameters->initial_padding
		+ parameters->trailing_padding;
	// One thread: the log lines the decoder writes are then this thread's.
	d->codec->thread_count = 1;
	if (avcodec_open2(d->codec, codec, NULL) < 0)
		return _Fail(B_BAD_DATA, _Reason("the audio cannot be decoded"));

	// The first frame decides the rate and channels handed out.
	status_t status = _Refill();
	if (status != B_OK)
		return status;
	if (fSampleRate == 0) {
		if (d->stalled)
			return _Fail(
				B_TIMED_OUT, "no sound came for " + SecondsText(fStallTimeout) + ": given up");
		return _Fail(B_BAD_DATA, _Reason("no sound could be decoded"));
	}

	fEstimatedFrames = 0;
	fEstimateIsExact = false;
	if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
		fEstimatedFrames = av_rescale_q(stream->duration, stream->time_base, {1, fSampleRate});
		fEstimateIsExact = d->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
	} else if (d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0) {
		fEstimatedFrames = av_rescale_q(d->format->duration, AV_TIME_BASE_Q, {1, fSampleRate});
		fEstimateIsExact = d->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
	}
	// A length no song has is a damaged header's: unknown, then.
	if (fEstimatedFrames < 0 || fEstimatedFrames / fSampleRate > kLongestSeconds) {
		fEstimatedFrames = 0;
		fEstimateIsExact = false;
	}
	_CheckHeaderLength();
	_CheckOggEnd();
	_ReadTags();
	return B_OK;
}

void AudioFile::_CheckHeaderLength()
{
	// WAV and AIFF headers start with the length of all that follows; the
	// demuxer quietly measures the song by the bytes there are when the
	// file is shorter.
	AudioFileDecoder* d = fDecoder.get();
	const char* container = d->format->iformat->name;
	if (strcmp(container, "wav") != 0 && strcmp(container, "aiff") != 0)
		return;
	int64 size = AudioFileDecoder::Seek(d, 0, AVSEEK_SIZE);
	uint8 header[8];
	if (size < 8)
		return;
	if (d->memory != NULL)
		memcpy(header, d->memory, sizeof(header));
	else if (pread(d->descriptor, header, sizeof(header), 0) != (ssize_t)sizeof(header))
		return;
	uint32 length = 0;
	if (memcmp(header, "RIFF", 4) == 0)
		length = header[4] | (header[5] << 8) | (header[6] << 16) | ((uint32)header[7] << 24);
	else if (memcmp(header, "FORM", 4) == 0)
		length = ((uint32)header[4] << 24) | (header[5] << 16) | (header[6] << 8) | header[7];
	// Writers that could not go back to the header leave 0 or all ones.
	if (length == 0 || length == 0xffffffff)
		return;
	fHeaderPromisesMore = (int64)length + 8 > size + kHeaderLengthSlack;
}

void AudioFile::_CheckOggEnd()
{
	// The demuxer measures an Ogg song by the last page there is, so a file
	// cut off between pages reads as a whole shorter song; but the last page
	// of a whole stream carries the end-of-stream flag (in a chain of
	// streams, the last one's). Two of the longest pages from the end hold
	// the last whole page even when a page cut short follows it. A pipe or
	// standard input cannot be looked at from its end before it comes, and
	// is not checked.
	AudioFileDecoder* d = fDecoder.get();
	if (!d->seekable || strcmp(d->format->iformat->name, "ogg") != 0)
		return;
	int64 size = AudioFileDecoder::Seek(d, 0, AVSEEK_SIZE);
	if (size <= 0)
		return;
	size_t length = (size_t)std::min<int64>(size, 2 * kLongestOggPage);
	if (d->memory != NULL) {
		fOggEndIsMissing = OggTailIsCut(d->memory + (size - (int64)length), length);
		return;
	}
	std::vector<uint8> tail(length);
	if (pread(d->descriptor, tail.data(), length, size - (int64)length) == (ssize_t)length)
		fOggEndIsMissing = OggTailIsCut(tail.data(), length);
}

void AudioFile::Close()
{
	fDecoder.reset();
	fPath.clear();
	fName.clear();
	fWarning.clear();
	fSampleRate = 0;
	fChannelCount = 0;
	fEstimatedFrames = 0;
	fEstimateIsExact = false;
	fHeaderPromisesMore = false;
	fOggEndIsMissing = false;
	fPosition = 0;
	fDecodedEnd = 0;
	fAtEnd = false;
	fTitle.clear();
	fArtist.clear();
	fTrackNumber = 0;
	fTrackCount = 0;
}

int64 AudioFile::FrameCount() const
{
	if (fAtEnd)
		return fDecodedEnd;
	return std::max(fEstimatedFrames, fDecodedEnd);
}

status_t AudioFile::_Fail(status_t status, const std::string& reason)
{
	std::string name = fName;
	Close();
	fError = name + ": " + reason;
	return status;
}

std::string AudioFile::_Reason(const std::string& fallback) const
{
	if (fDecoder != nullptr && !fDecoder->libraryReason.empty())
		return fallback + " (" + fDecoder->libraryReason + ")";
	return fallback;
}

status_t AudioFile::_Refill()
{
	AudioFileDecoder* d = fDecoder.get();
	while (d->PendingFloats() == 0 && !fAtEnd) {
		int result = avcodec_receive_frame(d->codec, d->frame);
		if (result == 0) {
			status_t status = _Convert(d->frame);
			if (status != B_OK)
				return status;
			continue;
		}
		if (result == AVERROR_EOF || (result == AVERROR(EAGAIN) && d->flushed)) {
			_Finish(d->stalled ? "no data came for " + SecondsText(fStallTimeout) : std::string());
			break;
		}
		if (result != AVERROR(EAGAIN)) {
			// A frame that cannot be decoded is skipped; past the last
			// packet, the song ends there.
			d->decodeErrors++;
			d->NoteError(fDecodedEnd);
			if (d->flushed) {
				_Finish(
					d->stalled ? "no data came for " + SecondsText(fStallTimeout) : std::string());
				break;
			}
			if (!d->Stalled())
				continue;
		}
		if (d->Stalled()) {
			// What the decoder holds still comes out; then the song ends.
			avcodec_send_packet(d->codec, NULL);
			d->flushed = true;
			continue;
		}

		result = av_read_frame(d->format, d->packet);
		if (result < 0) {
			if (result != AVERROR_EOF && !d->stalled && d->libraryReason.empty())
				d->libraryReason = ErrorText(result);
			if (result != AVERROR_EOF)
				d->NoteError(fDecodedEnd);
			// The frames the decoder holds back come out after the last
			// packet.
			avcodec_send_packet(d->codec, NULL);
			d->flushed = true;
			continue;
		}
		if (d->packet->stream_index == d->streamIndex) {
			result = avcodec_send_packet(d->codec, d->packet);
			if (result < 0 && result != AVERROR(EAGAIN)) {
				d->decodeErrors++;
				d->NoteError(fDecodedEnd);
			}
		}
		av_packet_unref(d->packet);
	}
	return fDecoder != nullptr ? B_OK : B_ERROR;
}

status_t AudioFile::_Convert(AVFrame* frame)
{
	AudioFileDecoder* d = fDecoder.get();
	if (fSampleRate == 0) {
		// The first frame: its rate and layout are the song's.
		int channels = frame->ch_layout.nb_channels;
		if (channels < 1 || channels > kMostChannels || frame->sample_rate < kLowestRate
			|| frame->sample_rate > kHighestRate) {
			av_frame_unref(frame);
			return _Fail(B_BAD_DATA,
				std::to_string(channels) + " channels at " + std::to_string(frame->sample_rate)
					+ " Hz: at most " + std::to_string(kMostChannels) + " channels at "
					+ std::to_string(kLowestRate) + " to " + std::to_string(kHighestRate)
					+ " Hz can be played");
		}
		fSampleRate = frame->sample_rate;
		fChannelCount = channels;
		av_channel_layout_uninit(&d->outLayout);
		if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
			av_channel_layout_default(&d->outLayout, channels);
		else
			av_channel_layout_copy(&d->outLayout, &frame->ch_layout);
	}
	if (d->framesConverted++ == 1 && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
		d->stampOffset =
			fDecodedEnd - av_rescale_q(frame->best_effort_timestamp, d->timeBase, {1, fSampleRate});
		d->calibrated = true;
	}
	int channels = frame->ch_layout.nb_channels;
	bool changed = frame->format != d->inFormat || frame->sample_rate != d->inRate
		|| av_channel_layout_compare(&frame->ch_layout, &d->inLayout) != 0;
	if (changed || d->resampler == NULL) {
		if (channels < 1 || channels > kMostChannels || frame->sample_rate < kLowestRate
			|| frame->sample_rate > kHighestRate) {
			av_frame_unref(frame);
			d->decodeErrors++;
			return B_OK;
		}
		swr_free(&d->resampler);
		AVChannelLayout in = {};
		if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
			av_channel_layout_default(&in, channels);
		else
			av_channel_layout_copy(&in, &frame->ch_layout);
		int made = swr_alloc_set_opts2(&d->resampler, &d->outLayout, AV_SAMPLE_FMT_FLT, fSampleRate,
			&in, (AVSampleFormat)frame->format, frame->sample_rate, 0, NULL);
		av_channel_layout_uninit(&in);
		if (made < 0 || swr_init(d->resampler) < 0) {
			swr_free(&d->resampler);
			av_frame_unref(frame);
			d->decodeErrors++;
			return B_OK;
		}
		d->inFormat = frame->format;
		d->inRate = frame->sample_rate;
		av_channel_layout_uninit(&d->inLayout);
		av_channel_layout_copy(&d->inLayout, &frame->ch_layout);
	}
	int most = swr_get_out_samples(d->resampler, frame->nb_samples);
	if (most > 0) {
		d->pending.resize((size_t)most * fChannelCount);
		uint8* out = (uint8*)d->pending.data();
		int made = swr_convert(
			d->resampler, &out, most, (const uint8**)frame->extended_data, frame->nb_samples);
		d->pending.resize((size_t)std::max(made, 0) * fChannelCount);
		d->pendingOffset = 0;
		fDecodedEnd += std::max(made, 0);
		if (made > 0)
			d->Progress();
	}
	av_frame_unref(frame);
	return B_OK;
}

void AudioFile::_Finish(const std::string& stallReason)
{
	AudioFileDecoder* d = fDecoder.get();
	fAtEnd = true;
	if (fSampleRate == 0)
		return;
	// Whatever the conversion still holds is the song's last frames.
	if (d->resampler != NULL) {
		int most = swr_get_out_samples(d->resampler, 0);
		if (most > 0) {
			d->pending.resize(d->pendingOffset + (size_t)most * fChannelCount);
			uint8* out = (uint8*)(d->pending.data() + d->pendingOffset);
			int made = swr_convert(d->resampler, &out, most, NULL, 0);
			d->pending.resize(d->pendingOffset + (size_t)std::max(made, 0) * fChannelCount);
			fDecodedEnd += std::max(made, 0);
		}
	}

	// Short of the length the container gave, it was cut off, unless it
	// decoded well for a while after its last damage: then the damage took
	// frames from the middle.
	bool damagedEnd = d->lastErrorFrame < 0
		|| fDecodedEnd - d->lastErrorFrame < (int64)(kDamagedEndSeconds * fSampleRate);
	int64 slack = std::max({(int64)(kShortfallSeconds * fSampleRate),
		(int64)(kShortfallFraction * fEstimatedFrames), d->codecFrameSlack});
	bool cutOff = fHeaderPromisesMore || fOggEndIsMissing
		|| (fEstimateIsExact && damagedEnd && fEstimatedFrames - fDecodedEnd > slack);
	std::string why;
	if (!stallReason.empty())
		why = stallReason;
	else if (!d->libraryReason.empty()
		&& (cutOff || d->decodeErrors > 0 || d->firstErrorFrame >= 0))
		why = d->libraryReason;
	else if (fHeaderPromisesMore)
		why = "the file is shorter than its header says";
	else if (cutOff)
		why = "the data ends early";
	else if (d->decodeErrors > 0)
		why = "damaged data";
	if (why.empty())
		return;
	if (!stallReason.empty()) {
		fWarning = fName + ": stopped after " + TimeText(fDecodedEnd, fSampleRate) + ": "
			+ stallReason + "; played what had come";
	} else if (cutOff) {
		fWarning = fName + ": damaged after " + TimeText(fDecodedEnd, fSampleRate)
			+ "; played what could be read (" + why + ")";
	} else {
		int64 at = d->firstErrorFrame >= 0 ? d->firstErrorFrame : fDecodedEnd;
		fWarning = fName + ": damaged at " + TimeText(at, fSampleRate) + "; "
			+ std::to_string(d->decodeErrors) + " part" + (d->decodeErrors == 1 ? "" : "s")
			+ " skipped (" + why + ")";
	}
}

int64 AudioFile::ReadFrames(float* buffer, int64 frameCount)
{
	if (fDecoder == nullptr) {
		fError = fName + ": no file is open";
		return B_NO_INIT;
	}
	if (frameCount <= 0)
		return 0;
	AudioFileDecoder* d = fDecoder.get();
	CurrentFile current(this);
	int64 done = 0;
	while (done < frameCount) {
		if (d->PendingFloats() == 0) {
			if (fAtEnd || _Refill() != B_OK || d->PendingFloats() == 0)
				break;
		}
		int64 frames = std::min<int64>(frameCount - done, d->PendingFloats() / fChannelCount);
		size_t floats = (size_t)(frames * fChannelCount);
		memcpy(buffer + done * fChannelCount, d->pending.data() + d->pendingOffset,
			floats * sizeof(float));
		d->pendingOffset += floats;
		done += frames;
	}
	fPosition += done;
	return done;
}

bool AudioFile::CanGoBack() const
{
	return fDecoder == nullptr || fDecoder->seekable;
}

status_t AudioFile::SeekToFrame(int64 frame)
{
	if (fDecoder == nullptr) {
		fError = fName + ": no file is open";
		return B_NO_INIT;
	}
	if (frame < 0 || frame > FrameCount()) {
		fError = fName + ": cannot seek to frame " + std::to_string(frame) + " of "
			+ std::to_string(FrameCount());
		return B_BAD_VALUE;
	}
	if (frame == fPosition)
		return B_OK;
	AudioFileDecoder* d = fDecoder.get();
	CurrentFile current(this);
	if (!d->seekable || frame > fPosition) {
		if (frame < fPosition) {
			fError = fName + ": cannot go back to an earlier frame: it can be read only once";
			return B_NOT_ALLOWED;
		}
		// Forward: decoding on is exact, and for a near target faster than a
		// seek.
		if (!d->seekable || frame - fPosition < (int64)(2 * kSeekPreroll * fSampleRate)) {
			std::vector<float> skip((size_t)4096 * fChannelCount);
			while (fPosition < frame) {
				int64 read = ReadFrames(skip.data(), std::min<int64>(4096, frame - fPosition));
				if (read <= 0)
					break;
			}
			return B_OK;
		}
	}

	// Back to somewhat before the target, then decoding on up to it. Near
	// the start, without time stamps, or where the stamps do not place the
	// target, the file starts again: decoding from the start is exact.
	int64 start = std::max<int64>(0, frame - (int64)(kSeekPreroll * fSampleRate));
	bool placed = false;
	int64 target = av_rescale_q(start - d->stampOffset, {1, fSampleRate}, d->timeBase);
	if (start > 0 && d->calibrated
		&& av_seek_frame(d->format, d->streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0) {
		avcodec_flush_buffers(d->codec);
		swr_free(&d->resampler);
		d->pending.clear();
		d->pendingOffset = 0;
		d->flushed = false;
		d->stalled = false;
		fAtEnd = false;
		fWarning.clear();
		int framesSeen = 0;
		while (!placed) {
			int got = avcodec_receive_frame(d->codec, d->frame);
			if (got == 0) {
				// The first frame after a seek is not always where its
				// stamp says (a codec that overlaps its frames starts
				// without the frame before): the second one places it.
				int64 stamp = d->frame->best_effort_timestamp;
				if (stamp == AV_NOPTS_VALUE || framesSeen++ == 0) {
					av_frame_unref(d->frame);
					continue;
				}
				fDecodedEnd = av_rescale_q(stamp, d->timeBase, {1, fSampleRate}) + d->stampOffset;
				placed = fDecodedEnd <= frame;
				if (!placed)
					av_frame_unref(d->frame);
				break;
			}
			if (got != AVERROR(EAGAIN) || d->Stalled())
				break;
			if (av_read_frame(d->format, d->packet) < 0)
				break;
			if (d->packet->stream_index == d->streamIndex)
				avcodec_send_packet(d->codec, d->packet);
			av_packet_unref(d->packet);
		}
		// The frame that placed it is the first one handed out.
		if (placed && _Convert(d->frame) != B_OK)
			return B_BAD_DATA;
	}
	if (!placed) {
		status_t status = _Restart();
		if (status != B_OK)
			return status;
		d = fDecoder.get();
	}
	fPosition = fDecodedEnd - (int64)(d->PendingFloats() / fChannelCount);
	std::vector<float> skip((size_t)4096 * fChannelCount);
	while (fPosition < frame) {
		int64 read = ReadFrames(skip.data(), std::min<int64>(4096, frame - fPosition));
		if (read <= 0)
			break;
	}
	return B_OK;
}

status_t AudioFile::_Restart()
{
	// A new decoder on the same input, from its first byte.
	std::unique_ptr<AudioFileDecoder> old = std::move(fDecoder);
	fDecoder.reset(new AudioFileDecoder);
	AudioFileDecoder* d = fDecoder.get();
	d->descriptor = old->descriptor;
	d->ownsDescriptor = old->ownsDescriptor;
	old->ownsDescriptor = false;
	d->memory = old->memory;
	d->memorySize = old->memorySize;
	d->seekable = old->seekable;
	old.reset();
	d->libraryReason.clear();
	if (d->memory == NULL && lseek(d->descriptor, 0, SEEK_SET) != 0)
		return _Fail(B_IO_ERROR, std::string("cannot go back to the start: ") + strerror(errno));

	int32 rate = fSampleRate;
	int32 channels = fChannelCount;
	fSampleRate = 0;
	fChannelCount = 0;
	fPosition = 0;
	fDecodedEnd = 0;
	fAtEnd = false;
	fWarning.clear();
	fHeaderPromisesMore = false;
	fOggEndIsMissing = false;
	status_t status = _Open();
	if (status == B_OK && (fSampleRate != rate || fChannelCount != channels))
		return _Fail(B_BAD_DATA, "reads differently the second time");
	return status;
}

void AudioFile::_ReadTags()
{
	AVFormatContext* format = fDecoder->format;
	AVStream* stream = format->streams[fDecoder->streamIndex];
	auto tag = [&](const char* key) {
		// The container's tags first, then the stream's (as Ogg keeps them).
		for (AVDictionary* tags : {format->metadata, stream->metadata}) {
			AVDictionaryEntry* entry = av_dict_get(tags, key, NULL, 0);
			if (entry != NULL && entry->value != NULL) {
				std::string value = Trimmed(entry->value);
				if (!value.empty())
					return value;
			}
		}
		return std::string();
	};
	fTitle = tag("title");
	fArtist = tag("artist");
	if (fArtist.empty())
		fArtist = tag("album_artist");
	ParseTrackNumber(tag("track"), &fTrackNumber, &fTrackCount);
	if (fTrackCount == 0 && fTrackNumber > 0) {
		for (const char* key : {"TRACKTOTAL", "TOTALTRACKS"}) {
			fTrackCount = ParseCount(tag(key));
			if (fTrackCount > 0)
				break;
		}
	}
}
