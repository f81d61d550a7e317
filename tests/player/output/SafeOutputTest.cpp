/*
 * Checks what is left on disk when an output is given up, cannot be started or fails midway. Each
 * test makes sinks through the factory, feeds them noise and then lists the folder. The fixture
 * replaces PATH, so a video sink finds only the fake ffmpeg. The test for an unwritable folder
 * works in a child process, whose exit code carries the result back.
 */
#include "SinkFactory.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// What every sink promises about its files, checked for each kind. Videos
// use a stand-in ffmpeg that swallows its input, so these tests need no
// encoder.

namespace {

const char* const kFileNames[] = {"still.png", "anim.apng", "anim.gif", "movie.mp4",
	"movie.webm"};

SinkInfo
Info()
{
	SinkInfo info;
	info.width = 250;
	info.height = 100;
	info.framesPerSecond = 30;
	return info;
}


std::unique_ptr<FrameSink>
MakeSink(const std::string& output)
{
	std::unique_ptr<FrameSink> sink;
	std::string error;
	EXPECT_EQ(CreateFrameSink(output, SinkOptions(), &sink, &error), B_OK) << error;
	return sink;
}


// Frames of noise: they compress badly, so files grow quickly.
status_t
WriteNoise(FrameSink* sink, int32 count)
{
	TestFrame frame(250, 100);
	uint32 state = 7;
	for (int32 i = 0; i < count; i++) {
		for (int32 y = 0; y < 100; y++) {
			for (int32 x = 0; x < 250; x++) {
				// A fixed seed and a linear congruential step give the same noise in each run.
				state = state * 1103515245u + 12345u;
				// Keeps the top three bits of each channel, which leaves at most 512 colours.
				frame.Set(x, y, (state >> 8) & 0xe0e0e0);
			}
		}
		status_t status = sink->WriteFrame(frame.bytes.data(), frame.bytesPerRow);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}


class SafeOutputTest : public testing::Test {
protected:
	void SetUp() override
	{
		// PATH will hold this folder alone, so the script must name cat by its full path.
		WriteFakeFfmpeg(fBin.Path(), "exec /bin/cat > /dev/null");
		fPath.reset(new ScopedEnvironment("PATH", fBin.Path().c_str()));
	}

	// Ends the change to PATH while the folder it names still exists. The order of the members
	// below gives the same order on destruction.
	void TearDown() override { fPath.reset(); }

	TempFolder fBin;
	std::unique_ptr<ScopedEnvironment> fPath;
};

}


TEST_F(SafeOutputTest, AbortAndDestructionLeaveNothingBehind)
{
	for (const char* name : kFileNames) {
		for (bool abort : {true, false}) {
			SCOPED_TRACE(testing::Message() << name << (abort ? " aborted" : " destroyed"));
			TempFolder folder;
			std::unique_ptr<FrameSink> sink = MakeSink(folder.File(name));
			ASSERT_EQ(sink->Begin(Info()), B_OK) << sink->ErrorMessage();
			ASSERT_EQ(WriteNoise(sink.get(), 2), B_OK) << sink->ErrorMessage();
			// The final name must not appear before Finish, or a reader could pick up half a file.
			EXPECT_FALSE(Exists(folder.File(name)));
			if (abort) {
				EXPECT_EQ(sink->Abort(), B_OK);
			}
			// In the destroyed case this is the only thing that cleans up, so the folder is listed
			// after it.
			sink.reset();
			EXPECT_TRUE(folder.Names().empty());
		}
	}

	// A folder keeps the frames finished before the abort, and only those.
	TempFolder folder;
	std::unique_ptr<FrameSink> sink = MakeSink(folder.Path() + "/");
	ASSERT_EQ(sink->Begin(Info()), B_OK);
	ASSERT_EQ(WriteNoise(sink.get(), 2), B_OK);
	EXPECT_EQ(sink->Abort(), B_OK);
	EXPECT_EQ(folder.Names(), std::vector<std::string>({"frame-000001.png",
		"frame-000002.png"}));
}


TEST_F(SafeOutputTest, MissingFolderIsAnErrorAtBegin)
{
	TempFolder folder;
	const std::string missing = folder.File("missing");
	std::vector<std::string> outputs = {missing + "/"};
	for (const char* name : kFileNames)
		outputs.push_back(missing + "/" + name);
	for (const std::string& output : outputs) {
		std::unique_ptr<FrameSink> sink = MakeSink(output);
		EXPECT_NE(sink->Begin(Info()), B_OK) << output;
		EXPECT_NE(sink->ErrorMessage().find(missing), std::string::npos) << sink->ErrorMessage();
	}
	EXPECT_TRUE(folder.Names().empty());
}


TEST_F(SafeOutputTest, UnwritableFolderIsAnErrorAtBegin)
{
	TempFolder folder;
	const std::string locked = folder.File("locked");
	// Mode 0555 lets a user list and enter the folder but not create files in it.
	ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
	// The child's user must be able to pass through the parent folder and reach the fake ffmpeg.
	// Otherwise permission would be denied for the wrong reason.
	ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
	ASSERT_EQ(chmod(fBin.Path().c_str(), 0755), 0);
	std::vector<std::string> outputs = {locked + "/"};
	for (const char* name : kFileNames)
		outputs.push_back(locked + "/" + name);

	for (const std::string& output : outputs) {
		// The super-user writes anywhere, so the check runs as nobody in a
		// child process.
		pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			// The group goes first: once the user id is given up, the process may no longer change
			// its group.
			if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
				_exit(2);
			std::unique_ptr<FrameSink> sink;
			std::string error;
			if (CreateFrameSink(output, SinkOptions(), &sink, &error) != B_OK)
				_exit(3);
			status_t status = sink->Begin(Info());
			bool named = sink->ErrorMessage().find(locked) != std::string::npos;
			// _exit skips destructors and exit handlers, so the child does not remove folders the
			// parent still uses. Code 0 means the right status and a message naming the folder, 1
			// that either was wrong, 2 that the user could not be changed, 3 that no sink was
			// made.
			_exit(status == B_PERMISSION_DENIED && named ? 0 : 1);
		}
		int status;
		ASSERT_EQ(waitpid(pid, &status, 0), pid);
		ASSERT_TRUE(WIFEXITED(status));
		EXPECT_EQ(WEXITSTATUS(status), 0) << output;
	}
	rmdir(locked.c_str());
}


TEST_F(SafeOutputTest, FailedWriteLeavesNothingBehind)
{
	// Files may not grow past 20 kB: the first noisy frame does not fit.
	const char* const outputs[] = {"still.png", "anim.apng", "anim.gif", ""};
	// The empty name stands for the folder itself. Videos are left out because the fake ffmpeg
	// writes no file that could hit the limit.
	for (const char* name : outputs) {
		SCOPED_TRACE(name);
		TempFolder folder;
		std::unique_ptr<FrameSink> sink = MakeSink(name[0] != '\0'
			? folder.File(name) : folder.Path() + "/");
		status_t status;
		{
			// The limit holds for the whole process, so it ends with this block, before results
			// are checked and reported.
			ScopedFileSizeLimit limit(20000);
			status = sink->Begin(Info());
			// Any of the three steps may be the first to write too much. Later ones are skipped so
			// that the first error is kept.
			if (status == B_OK)
				status = WriteNoise(sink.get(), 3);
			if (status == B_OK)
				status = sink->Finish();
		}
		EXPECT_NE(status, B_OK);
		EXPECT_NE(sink->ErrorMessage().find("File too large"), std::string::npos)
			<< sink->ErrorMessage();
		EXPECT_TRUE(folder.Names().empty());
	}
}
