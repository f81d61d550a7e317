#include "TempFile.h"

#include "Files.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(TempFileTest, CommitReplacesTheTargetOnlyWhenComplete)
{
	TempFolder folder;
	const std::string target = folder / "out.gif";
	FILE* old = fopen(target.c_str(), "wb");
	ASSERT_NE(old, nullptr);
	fputs("old", old);
	fclose(old);

	TempFile file;
	ASSERT_EQ(file.Create(target), B_OK) << file.ErrorMessage();
	ASSERT_EQ(file.Write("new!", 4), B_OK) << file.ErrorMessage();
	// WriteAt patches byte 1 and must not move the append position: "new!" becomes "nEw!", and the
	// next Write makes it "nEw!+".
	ASSERT_EQ(file.WriteAt(1, "E", 1), B_OK) << file.ErrorMessage();
	ASSERT_EQ(file.Write("+", 1), B_OK) << file.ErrorMessage();

	// Until Commit the target keeps its old content, and the file being
	// written is hidden, in the same folder, and not named like a picture.
	EXPECT_EQ(ReadFile(target), std::vector<uint8>({'o', 'l', 'd'}));
	std::vector<std::string> names = folder.Names();
	// Index 0 has to be the hidden file, since a leading dot sorts before the o of out.gif.
	ASSERT_EQ(names.size(), 2u);
	EXPECT_EQ(names[0][0], '.');
	EXPECT_EQ(names[0].substr(names[0].size() - 4), ".tmp");
	EXPECT_EQ(FolderOf(file.Path()), folder.Path());

	ASSERT_EQ(file.Commit(), B_OK) << file.ErrorMessage();
	EXPECT_EQ(ReadFile(target), std::vector<uint8>({'n', 'E', 'w', '!', '+'}));
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"out.gif"}));
}

TEST(TempFileTest, DiscardAndDestructorRemoveTheTemporaryFile)
{
	TempFolder folder;
	{
		// Leaving this scope without a Commit must remove the file.
		TempFile file;
		ASSERT_EQ(file.Create(folder / "a.png"), B_OK) << file.ErrorMessage();
		ASSERT_EQ(file.Write("x", 1), B_OK) << file.ErrorMessage();
	}
	EXPECT_TRUE(folder.Names().empty());

	TempFile file;
	ASSERT_EQ(file.Create(folder / "b.png"), B_OK) << file.ErrorMessage();
	file.Discard();
	EXPECT_TRUE(folder.Names().empty());
	EXPECT_EQ(file.Commit(), B_NO_INIT);
	EXPECT_EQ(file.ErrorMessage(), "no file to complete");
}

// Calls that need an open stream fail without one, and the file says so,
// naming its target.
TEST(TempFileTest, CallsWithoutAStreamSayWhichFile)
{
	TempFolder folder;
	const std::string target = folder / "c.png";
	const struct {
		const char* what;
		status_t (*call)(TempFile*);
	} cases[] = {
		{"Write", [](TempFile* file) { return file->Write("x", 1); }},
		{"WriteAt", [](TempFile* file) { return file->WriteAt(0, "x", 1); }},
	};
	for (const auto& c : cases) {
		TempFile file;
		ASSERT_EQ(file.Create(target), B_OK) << file.ErrorMessage();
		ASSERT_EQ(file.CloseStream(), B_OK) << file.ErrorMessage();
		EXPECT_EQ(c.call(&file), B_NO_INIT) << c.what;
		EXPECT_EQ(file.ErrorMessage(), "'" + target + "' is not open for writing") << c.what;
		// The temporary file is still there, but an empty file is no
		// finished one: completing it fails and removes it.
		EXPECT_EQ(file.Commit(), B_IO_ERROR);
		EXPECT_NE(file.ErrorMessage().find("holds 0 bytes"), std::string::npos)
			<< file.ErrorMessage();
	}
	EXPECT_TRUE(folder.Names().empty());
}

TEST(TempFileTest, MissingFolderNamesTheFolder)
{
	TempFolder folder;
	FILE* plain = fopen((folder / "plain").c_str(), "wb");
	ASSERT_NE(plain, nullptr);
	fclose(plain);

	// A parent that does not exist and a parent that is a plain file must give the same error.
	const std::string targets[] = {folder / "missing/out.png", folder / "plain/out.png"};
	for (const std::string& target : targets) {
		TempFile file;
		EXPECT_EQ(file.Create(target), B_IO_ERROR) << target;
		EXPECT_EQ(
			file.ErrorMessage().find("cannot create a file in folder '" + FolderOf(target)), 0u)
			<< file.ErrorMessage();
		EXPECT_FALSE(file.IsActive());
	}
}

TEST(TempFileTest, UnwritableFolderIsPermissionDenied)
{
	TempFolder folder;
	const std::string locked = folder / "locked";
	ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
	// mkdtemp creates folders with mode 0700, which would stop another user before reaching the
	// locked folder.
	ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);

	// The super-user writes anywhere, so the check runs as nobody in a child.
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// The group changes first, because after setuid the process may no longer change it. Exit
		// code 2 means the switch failed, 1 a wrong status or message, 0 success.
		if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
			_exit(2);
		TempFile file;
		status_t status = file.Create(locked + "/out.png");
		bool named = file.ErrorMessage().find(locked) != std::string::npos;
		// _exit runs no destructors, so the child does not delete the TempFolder the parent still
		// uses.
		_exit(status == B_PERMISSION_DENIED && named ? 0 : 1);
	}
	int status;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	rmdir(locked.c_str());
}

// A link is written through: the file it leads to is replaced, from a
// temporary file beside it, and the link stays a link. Relative links lead
// from the link's folder; a link to nothing yet makes its target.
TEST(TempFileTest, LinksAreWrittenThroughToTheirTargets)
{
	const struct {
		const char* what;
		// The link's text, with FOLDER standing for the target folder.
		std::string link;
		bool targetExists;
	} cases[] = {
		{"absolute", "FOLDER/real.gif", true},
		{"relative", "../target/real.gif", true},
		{"to nothing yet", "FOLDER/real.gif", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TempFolder root;
		const std::string links = root / "links";
		const std::string target = root / "target";
		ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
		ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
		if (c.targetExists)
			WriteText(target + "/real.gif", "old");
		std::string text = c.link;
		if (text.rfind("FOLDER", 0) == 0)
			text = target + text.substr(6);
		ASSERT_EQ(symlink(text.c_str(), (links + "/out.gif").c_str()), 0);

		TempFile file;
		ASSERT_EQ(file.Create(links + "/out.gif"), B_OK) << file.ErrorMessage();
		char* folder = realpath(FolderOf(file.Path()).c_str(), nullptr);
		char* expected = realpath(target.c_str(), nullptr);
		ASSERT_NE(folder, nullptr);
		ASSERT_NE(expected, nullptr);
		EXPECT_STREQ(folder, expected);
		free(folder);
		free(expected);
		ASSERT_EQ(file.Write("new", 3), B_OK);
		ASSERT_EQ(file.Commit(), B_OK) << file.ErrorMessage();
		EXPECT_EQ(ReadText(target + "/real.gif"), "new");
		struct stat st;
		ASSERT_EQ(lstat((links + "/out.gif").c_str(), &st), 0);
		EXPECT_TRUE(S_ISLNK(st.st_mode));
		ASSERT_EQ(lstat((target + "/real.gif").c_str(), &st), 0);
		EXPECT_TRUE(S_ISREG(st.st_mode));
	}
}

// The temporary name does not grow with the target's, so that a name as
// long as the folder allows still works; and a character device is written
// into directly, with nothing to rename.
TEST(TempFileTest, LongNamesAndDevicesWork)
{
	TempFolder folder;
	const std::string name = std::string(251, 'x') + ".gif";
	TempFile file;
	ASSERT_EQ(file.Create(folder / name), B_OK) << file.ErrorMessage();
	EXPECT_LT(file.Path().size() - folder.Path().size(), 40u);
	ASSERT_EQ(file.Write("gif", 3), B_OK);
	ASSERT_EQ(file.Commit(), B_OK) << file.ErrorMessage();
	EXPECT_EQ(folder.Names(), std::vector<std::string>({name}));

	TempFile device;
	ASSERT_EQ(device.Create("/dev/null"), B_OK) << device.ErrorMessage();
	EXPECT_TRUE(device.IsStreaming());
	EXPECT_EQ(device.Path(), "");
	ASSERT_EQ(device.Write("x", 1), B_OK);
	EXPECT_EQ(device.WriteAt(0, "y", 1), B_NOT_ALLOWED);
	EXPECT_EQ(device.Commit(), B_OK) << device.ErrorMessage();
	struct stat st;
	ASSERT_EQ(stat("/dev/null", &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));

	// The full device fails the write where it reaches it, in one line.
	TempFile full;
	ASSERT_EQ(full.Create("/dev/full"), B_OK) << full.ErrorMessage();
	ASSERT_EQ(full.Write("x", 1), B_OK);
	EXPECT_EQ(full.Commit(), B_IO_ERROR);
	EXPECT_EQ(full.ErrorMessage(), "/dev/full: no space left on device");
}
