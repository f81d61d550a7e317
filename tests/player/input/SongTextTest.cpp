#include <SongText.h>
#include <TestSource.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

using FakeSource = TestSource;

std::string SongText(const char* artist, const char* title, const char* path)
{
	char text[128];
	memset(text, 'x', sizeof(text));
	MakeSongText(artist, title, path, text, sizeof(text));
	return text;
}

// Whether `text` is whole UTF-8 characters.
bool IsWholeCharacters(const char* text)
{
	for (const unsigned char* byte = (const unsigned char*)text; *byte != 0;) {
		int length = *byte < 0x80 ? 1
			: *byte >= 0xf0       ? 4
			: *byte >= 0xe0       ? 3
			: *byte >= 0xc0       ? 2
								  : 0;
		if (length == 0)
			return false;
		for (int i = 1; i < length; i++) {
			if ((byte[i] & 0xc0) != 0x80)
				return false;
		}
		byte += length;
	}
	return true;
}

} // namespace

TEST(SongTextTest, NamesTheSongFromItsTagsOrItsFile)
{
	const struct {
		const char* artist;
		const char* title;
		const char* path;
		const char* expected;
	} cases[] = {
		{"Artist", "Title", "/music/file.flac", "Artist - Title"},
		{"", "Title", "/music/file.flac", "Title"},
		{NULL, "Title", "/music/file.flac", "Title"},
		{"Artist", "", "/music/Some Song.flac", "Some Song"},
		{"", "", "/music/Some Song.flac", "Some Song"},
		{NULL, NULL, "relative.wav", "relative"},
		{"", "", "/music/album.v2/track", "track"},
		{"", "", "/music/archive.tar.gz", "archive.tar"},
		{"", "", "/music/.hidden", ".hidden"},
		{"", "", "/music/folder/", "folder"},
		{"", "", "", ""},
		{"Ünïcode", "Ťitle ☃", "/x.wav", "Ünïcode - Ťitle ☃"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.expected);
		EXPECT_EQ(SongText(c.artist, c.title, c.path), c.expected);
	}
}

TEST(SongTextTest, LongNamesAreCutOnACharacterBoundary)
{
	// Characters of one to four bytes, repeated well past the 127 bytes
	// that fit before the terminating zero.
	const struct {
		const char* character;
		size_t keptBytes;
	} cases[] = {
		{"a", 127},
		{"é", 126},
		{"☃", 126},
		{"😀", 124},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.character);
		std::string title;
		while (title.size() < 300)
			title += c.character;
		SongInfoStruct info;
		memset(&info, 0xab, sizeof(info));
		FakeSource source;
		source.fTitle = title;
		MakeSongInfo(source, &info);

		EXPECT_EQ(strnlen(info.songText, sizeof(info.songText)), c.keptBytes);
		EXPECT_EQ(info.songText[c.keptBytes], '\0');
		EXPECT_TRUE(IsWholeCharacters(info.songText));
		EXPECT_EQ(title.compare(0, c.keptBytes, info.songText), 0);
	}

	// A name that fits exactly is kept whole.
	std::string fits(127, 'b');
	EXPECT_EQ(SongText(NULL, fits.c_str(), ""), fits);
	// A long artist leaves no room for the title's first character, two
	// bytes of which only one would fit.
	std::string artist(123, 'c');
	EXPECT_EQ(SongText(artist.c_str(), "Ŧitle", ""), artist + " - ");
}

TEST(SongTextTest, CopyFitsAnyBuffer)
{
	char buffer[4] = {'x', 'x', 'x', 'x'};
	EXPECT_EQ(CopyWholeCharacters("abc", buffer, 0), 0u);
	EXPECT_EQ(buffer[0], 'x');
	EXPECT_EQ(CopyWholeCharacters("abc", buffer, 1), 0u);
	EXPECT_EQ(buffer[0], '\0');
	EXPECT_EQ(CopyWholeCharacters("é", buffer, 2), 0u);
	EXPECT_STREQ(buffer, "");
	EXPECT_EQ(CopyWholeCharacters("aé", buffer, 4), 3u);
	EXPECT_STREQ(buffer, "aé");
}

TEST(SongTextTest, RecordCarriesDurationAndTrack)
{
	FakeSource source;
	source.fArtist = "Artist";
	source.fTitle = "Title";
	source.fRate = 48000;
	source.fFrames = 48000 * 30 + 24000;
	source.fTrackNumber = 3;
	source.fTrackCount = 12;

	SongInfoStruct info;
	memset(&info, 0xab, sizeof(info));
	MakeSongInfo(source, &info);
	EXPECT_STREQ(info.songText, "Artist - Title");
	EXPECT_EQ(info.duration, 30500000);
	EXPECT_EQ(info.trackNumber, 3);
	EXPECT_EQ(info.trackCount, 12);
	// Every byte after the name is set, none left from before.
	for (size_t i = strlen(info.songText); i < sizeof(info.songText); i++)
		EXPECT_EQ(info.songText[i], '\0') << i;

	// Long enough that frames times a million overflows 64 bits.
	source.fFrames = 10000000000000LL;
	MakeSongInfo(source, &info);
	EXPECT_EQ(info.duration, 208333333333333LL);

	// Too long for the record's microseconds: unknown, not a wrapped value.
	source.fRate = 1;
	source.fFrames = INT64_MAX / 1000000;
	MakeSongInfo(source, &info);
	EXPECT_EQ(info.duration, 0);
	source.fFrames = INT64_MAX;
	MakeSongInfo(source, &info);
	EXPECT_EQ(info.duration, 0);
	source.fRate = 48000;

	source.fFrames = 0;
	source.fTrackNumber = 0;
	source.fTrackCount = 0;
	MakeSongInfo(source, &info);
	EXPECT_EQ(info.duration, 0);
	EXPECT_EQ(info.trackNumber, 0);
	EXPECT_EQ(info.trackCount, 0);
}
