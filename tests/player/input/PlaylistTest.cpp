/*
 * Checks which files a Playlist lists, in what order and with which errors, when it is given
 * folders, single files, list files or "-". The fixture fills a temporary folder with empty files,
 * so a song in a folder can be told only by its name. Tests add paths through AddPath or AddPaths,
 * then compare Files() with names relative to that folder, and Errors() with the expected
 * messages.
 */
#include <Playlist.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Files.h"
#include "TempFolder.h"

namespace {

// A folder of songs, and of files and folders that are not songs.
class PlaylistTest : public testing::Test {
protected:
	// Runs anew for each test, so links and lists that one test adds are not seen by the next. The
	// names include an ending in capitals, a hidden file with a song's ending, and a folder
	// without songs.
	void SetUp() override
	{
		for (const char* name : {"b.wav", "a.flac", "C.MP3", "notes.txt", ".hidden.wav",
				 "sub/z.ogg", "sub/deeper/x.wav", "a-sub/y.opus", "\xc3\x84\xc3\x96.aiff",
				 "empty/.keep", "sub/cover.jpg"}) {
			WriteFile(fFolder / name, {});
		}
	}

	// The 1 skips the slash after the folder: with the folder "/tmp/t", "/tmp/t/b.wav" becomes
	// "b.wav". Every file must lie under the folder, as substr throws when the start is past the
	// end of the string.
	std::vector<std::string> Relative(const Playlist& playlist) const
	{
		std::vector<std::string> names;
		for (const std::string& file : playlist.Files())
			names.push_back(file.substr(fFolder.Path().size() + 1));
		return names;
	}

	TempFolder fFolder;
};

} // namespace

TEST_F(PlaylistTest, FolderGivesItsSongsInNameOrder)
{
	// Byte order: capitals before small letters, '-' before '.', and
	// multi-byte characters last; a subfolder in its name's place.
	const std::vector<std::string> expected = {"C.MP3", "a-sub/y.opus", "a.flac", "b.wav",
		"sub/deeper/x.wav", "sub/z.ogg", "\xc3\x84\xc3\x96.aiff"};

	// A slash at the end of the argument must not be doubled in the files' paths, or Relative
	// would give "/C.MP3".
	for (const std::string& path : {fFolder.Path(), fFolder.Path() + "/"}) {
		SCOPED_TRACE(path);
		Playlist playlist;
		EXPECT_EQ(playlist.AddPath(path.c_str()), B_OK);
		EXPECT_EQ(Relative(playlist), expected);
		EXPECT_TRUE(playlist.Errors().empty());
	}
}

TEST_F(PlaylistTest, ArgumentsKeepTheirOrderAndFilesAreTakenAsGiven)
{
	std::string notes = fFolder / "notes.txt";
	std::string sub = fFolder / "sub";
	std::string missing = fFolder / "missing.wav";
	std::string song = fFolder / "b.wav";
	const char* arguments[] = {notes.c_str(), sub.c_str(), missing.c_str(), song.c_str()};

	Playlist playlist;
	// The missing path makes the whole call return an error, yet b.wav after it is still added.
	// notes.txt is taken because it is named outright; reading the folder would leave it out.
	EXPECT_EQ(playlist.AddPaths(4, arguments), B_NAME_NOT_FOUND);
	EXPECT_EQ(Relative(playlist),
		(std::vector<std::string>{"notes.txt", "sub/deeper/x.wav", "sub/z.ogg", "b.wav"}));
	ASSERT_EQ(playlist.Errors().size(), 1u);
	EXPECT_EQ(playlist.Errors()[0], missing + ": no such file or folder");
}

TEST_F(PlaylistTest, LinkedFoldersAreReadOnce)
{
	// The first link leads from inside the folder back to its top, which would never end if
	// followed each time. The second is another name for sub: "again" sorts before "sub", so the
	// songs are listed under "again" and sub itself adds nothing when its turn comes.
	ASSERT_EQ(symlink(fFolder.Path().c_str(), (fFolder / "sub/loop").c_str()), 0);
	ASSERT_EQ(symlink((fFolder / "sub").c_str(), (fFolder / "again").c_str()), 0);
	Playlist playlist;
	EXPECT_EQ(playlist.AddPath(fFolder.Path().c_str()), B_OK);
	EXPECT_EQ(Relative(playlist),
		(std::vector<std::string>{"C.MP3", "a-sub/y.opus", "a.flac", "again/deeper/x.wav",
			"again/z.ogg", "b.wav", "\xc3\x84\xc3\x96.aiff"}));
}

TEST_F(PlaylistTest, PlaylistsAddTheirEntriesInOrder)
{
	// The fixture's folder holds the songs; the lists are beside them and in
	// a folder of their own, entries relative to where each list is.
	WriteText(fFolder / "lists/inner.m3u", "../b.wav\n");
	// A list named in a list is replaced by its entries, and nested.m3u, which names itself, adds
	// nothing for that and reports no error. The byte order mark must be dropped, or the first
	// line would not begin with '#' and would be taken for an entry. In the .pls case "%2E" has to
	// be decoded to '.' to find y.opus.
	const struct {
		const char* name;
		std::string text;
		std::vector<std::string> files;
		std::string error; // the one message, after the list's path
	} cases[] = {
		{"lists/plain.m3u", "../b.wav\n# a comment\n\n  ../sub/z.ogg  \r\n../a.flac\n",
			{"b.wav", "sub/z.ogg", "a.flac"}, ""},
		{"lists/bom.m3u8",
			"\xef\xbb\xbf#EXTM3U\n#EXTINF:12,Someone - Title\n../\xc3\x84\xc3\x96.aiff\n",
			{"\xc3\x84\xc3\x96.aiff"}, ""},
		{"lists/missing.m3u", "../b.wav\nnone.mp3\nhttp://example.com/radio\n../C.MP3\n",
			{"b.wav", "C.MP3"},
			": 2 entries not found, skipped: none.mp3, http://example.com/radio"},
		{"lists/folder.m3u", "../sub\n", {"sub/deeper/x.wav", "sub/z.ogg"}, ""},
		{"lists/nested.m3u", "inner.m3u\nnested.m3u\n../a.flac\n", {"b.wav", "a.flac"}, ""},
		{"lists/windows.m3u", "..\\sub\\z.ogg\n", {"sub/z.ogg"}, ""},
		{"lists/radio.pls",
			"[playlist]\nFile1=../b.wav\nTitle1=B\nFile2=file://" + fFolder.Path()
				+ "/a-sub/y%2Eopus\n; comment\nNumberOfEntries=2\nVersion=2\n",
			{"b.wav", "a-sub/y.opus"}, ""},
		{"top.m3u", "b.wav\n" + fFolder.Path() + "/a.flac\n", {"b.wav", "a.flac"}, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string path = fFolder / c.name;
		WriteText(path, c.text);
		Playlist playlist;
		// Entries that are not found leave the result at B_OK, unlike a missing path given to
		// AddPaths; they show only in Errors().
		EXPECT_EQ(playlist.AddPath(path.c_str()), B_OK);
		std::vector<std::string> files;
		for (const std::string& file : playlist.Files()) {
			// Entries such as "../b.wav" may leave ".." in the path, so it is resolved before the
			// folder's part is cut off. This relies on the folder's own path being free of links.
			char resolved[PATH_MAX];
			ASSERT_NE(realpath(file.c_str(), resolved), nullptr) << file;
			files.push_back(std::string(resolved).substr(fFolder.Path().size() + 1));
		}
		EXPECT_EQ(files, c.files);
		if (c.error.empty()) {
			EXPECT_TRUE(playlist.Errors().empty());
		} else {
			ASSERT_EQ(playlist.Errors().size(), 1u);
			EXPECT_EQ(playlist.Errors()[0], path + c.error);
		}
	}
}

TEST_F(PlaylistTest, StandardInputAndFolderPlaylists)
{
	// "-" stands for standard input; a playlist inside a folder is not
	// read, so the folder's songs come once.
	WriteText(fFolder / "sub/all.m3u", "z.ogg\nz.ogg\n");
	std::string sub = fFolder / "sub";
	const char* arguments[] = {"-", sub.c_str()};
	Playlist playlist;
	EXPECT_EQ(playlist.AddPaths(2, arguments), B_OK);
	// "-" and the two songs in sub; reading all.m3u would have added z.ogg twice more. Full paths
	// are compared because "-" is too short for Relative.
	ASSERT_EQ(playlist.Files().size(), 3u);
	EXPECT_EQ(playlist.Files()[0], "-");
	EXPECT_EQ(playlist.Files()[1], fFolder / "sub/deeper/x.wav");
	EXPECT_EQ(playlist.Files()[2], fFolder / "sub/z.ogg");
}

// Uses a folder of its own, without the fixture's files, and so another suite name: googletest
// does not allow TEST and TEST_F in one suite.
TEST(PlaylistFormatsTest, FolderAddsEveryKindOfSong)
{
	TempFolder folder;
	// The first letters run from a to j, so this list is already in the order the playlist must
	// give.
	const std::vector<std::string> songs = {
		"a.m4a", "b.M4A", "c.wv", "d.ape", "e.opus", "f.aiff", "g.mp3", "h.flac", "i.ogg", "j.wav"};
	for (const std::string& name : songs)
		WriteFile(folder / name, {});
	for (const char* other : {"cover.jpg", "notes.txt", "list.m3u", "video.mp4"})
		WriteFile(folder / other, {});
	Playlist playlist;
	EXPECT_EQ(playlist.AddPath(folder.Path().c_str()), B_OK);
	std::vector<std::string> names;
	for (const std::string& file : playlist.Files())
		names.push_back(file.substr(folder.Path().size() + 1));
	EXPECT_EQ(names, songs);
}
