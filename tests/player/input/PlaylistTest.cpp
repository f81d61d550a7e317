/*
 * Creates a small tree of empty files in a new temporary folder for each test, then adds paths
 * from it to a Playlist. The files it collects are cut down to paths relative to that folder and
 * compared with a fixed list, so both choice and order count. Covered are a folder walk, several
 * arguments with one missing, and folders reached twice through links.
 */
#include <Playlist.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "Files.h"
#include "TempFolder.h"

namespace {

// A folder of songs, and of files and folders that are not songs.
class PlaylistTest : public testing::Test {
protected:
	void SetUp() override
	{
		// With no content in them, these files can pass as songs by their names alone.
		for (const char* name : {"b.wav", "a.flac", "C.MP3", "notes.txt", ".hidden.wav",
				 "sub/z.ogg", "sub/deeper/x.wav", "a-sub/y.opus", "\xc3\x84\xc3\x96.aiff",
				 "empty/.keep", "sub/cover.jpg"}) {
			WriteFile(fFolder / name, {});
		}
	}

	std::vector<std::string> Relative(const Playlist& playlist) const
	{
		std::vector<std::string> names;
		// The extra 1 drops the slash after the folder, so a doubled slash would stay in the name
		// and fail the comparison.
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
	EXPECT_EQ(playlist.AddPaths(4, arguments), B_NAME_NOT_FOUND);
	// A file named directly stays in even if it is no song, while the walk through "sub" leaves
	// out cover.jpg.
	EXPECT_EQ(Relative(playlist),
		(std::vector<std::string>{"notes.txt", "sub/deeper/x.wav", "sub/z.ogg", "b.wav"}));
	ASSERT_EQ(playlist.Errors().size(), 1u);
	EXPECT_EQ(playlist.Errors()[0], missing + ": no such file or folder");
}

TEST_F(PlaylistTest, LinkedFoldersAreReadOnce)
{
	ASSERT_EQ(symlink(fFolder.Path().c_str(), (fFolder / "sub/loop").c_str()), 0);
	ASSERT_EQ(symlink((fFolder / "sub").c_str(), (fFolder / "again").c_str()), 0);
	Playlist playlist;
	EXPECT_EQ(playlist.AddPath(fFolder.Path().c_str()), B_OK);
	// "again" sorts before "sub", so the shared songs appear under the link and the real folder
	// adds nothing.
	EXPECT_EQ(Relative(playlist),
		(std::vector<std::string>{"C.MP3", "a-sub/y.opus", "a.flac", "again/deeper/x.wav",
			"again/z.ogg", "b.wav", "\xc3\x84\xc3\x96.aiff"}));
}
