// The song's name into the 144-byte record: CopyWholeCharacters into buffers
// of every size, and MakeSongInfo from a source whose artist, title, path,
// track numbers and length are arbitrary.
#include <string.h>

#include <string>

#include "TestSource.h"
#include "FuzzCheck.h"
#include "SongText.h"

namespace {

bool IsContinuationByte(char byte)
{
	return ((unsigned char)byte & 0xc0) == 0x80;
}

// Takes bytes from the input front to back; past the end, zeros.
class Reader {
public:
	Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

	template <typename T>
	T Take()
	{
		T value = 0;
		size_t n = fSize < sizeof(T) ? fSize : sizeof(T);
		memcpy(&value, fData, n);
		fData += n;
		fSize -= n;
		return value;
	}

	// Up to the next zero byte (dropped) or the end.
	std::string Text()
	{
		const void* zero = memchr(fData, 0, fSize);
		size_t n = zero != NULL ? (size_t)((const uint8_t*)zero - fData) : fSize;
		std::string text((const char*)fData, n);
		n += zero != NULL ? 1 : 0;
		fData += n;
		fSize -= n;
		return text;
	}

private:
	const uint8_t* fData;
	size_t fSize;
};

void CheckCopy(const std::string& source, size_t size)
{
	// Guard bytes on both sides of the buffer show a write outside it.
	std::string buffer(size + 2, '\x5a');
	size_t copied = CopyWholeCharacters(source.c_str(), &buffer[1], size);
	FUZZ_CHECK(buffer[0] == '\x5a' && buffer[size + 1] == '\x5a');
	if (size == 0) {
		FUZZ_CHECK(copied == 0);
		return;
	}
	size_t length = strlen(source.c_str());
	FUZZ_CHECK(copied < size && copied <= length);
	FUZZ_CHECK(buffer[1 + copied] == '\0');
	FUZZ_CHECK(memcmp(&buffer[1], source.data(), copied) == 0);
	// All of it when it fits; else cut before a character's first byte, no
	// more than a character's length (4 bytes) short of the room.
	if (length < size)
		FUZZ_CHECK(copied == length);
	else {
		FUZZ_CHECK(copied == 0 || !IsContinuationByte(source[copied]));
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Reader reader(data, size);
	TestSource source;
	source.fRate = reader.Take<int32>();
	source.fFrames = reader.Take<int64>();
	source.fTrackNumber = reader.Take<int32>();
	source.fTrackCount = reader.Take<int32>();
	source.fArtist = reader.Text();
	source.fTitle = reader.Text();
	source.fPath = reader.Text();

	for (size_t room : {0, 1, 2, 3, 4, 5, 127, 128, 129})
		for (const std::string* text : {&source.fArtist, &source.fTitle, &source.fPath})
			CheckCopy(*text, room);

	SongInfoStruct info;
	memset(&info, 0xa5, sizeof(info));
	MakeSongInfo(source, &info);
	TouchBytes(&info, sizeof(info));
	FUZZ_CHECK(info.trackNumber == source.fTrackNumber);
	FUZZ_CHECK(info.trackCount == source.fTrackCount);
	// The text is zero-terminated within its field, and zeros fill the rest.
	size_t length = strnlen(info.songText, sizeof(info.songText));
	FUZZ_CHECK(length < sizeof(info.songText));
	for (size_t i = length; i < sizeof(info.songText); i++)
		FUZZ_CHECK(info.songText[i] == '\0');
	// The duration in whole microseconds, rounded down.
	if (source.fFrames > 0 && source.fRate > 0) {
		// A length the record cannot hold in microseconds is unknown.
		__int128 exact = (__int128)source.fFrames * 1000000 / source.fRate;
		bool fits = source.fFrames / source.fRate <= INT64_MAX / 1000000 - 1;
		FUZZ_CHECK(info.duration == (fits ? (int64)exact : 0));
	} else
		FUZZ_CHECK(info.duration == 0);
	return 0;
}
