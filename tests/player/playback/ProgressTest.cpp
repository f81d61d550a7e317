#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "Progress.h"

namespace {

// The text a Progress wrote into a memory stream.
class Capture {
public:
	Capture() { fStream = open_memstream(&fBuffer, &fSize); }
	~Capture()
	{
		fclose(fStream);
		free(fBuffer);
	}

	FILE* Stream() { return fStream; }
	std::string Text()
	{
		fflush(fStream);
		return std::string(fBuffer, fSize);
	}

private:
	FILE* fStream;
	char* fBuffer = NULL;
	size_t fSize = 0;
};

}

TEST(ProgressTest, LineTellsFramesPercentRateAndTimeLeft)
{
	EXPECT_EQ(
		Progress::Line(250, 1000, 500000), "rendering: 250/1000 frames (25%), 500 fps, 0:02 left");
	EXPECT_EQ(Progress::Line(100, 36100, 1000000),
		"rendering: 100/36100 frames (0%), 100 fps, 6:00 left");
	// Done: no time left to tell; nothing done yet: no rate.
	EXPECT_EQ(Progress::Line(1000, 1000, 2000000), "rendering: 1000/1000 frames (100%), 500 fps");
	EXPECT_EQ(Progress::Line(0, 1000, 0), "rendering: 0/1000 frames (0%), 0 fps");
	// A stream's total is not known.
	EXPECT_EQ(Progress::Line(1500, 0, 3000000), "rendering: 1500 frames, 500 fps");
}

TEST(ProgressTest, RewritesOneLineAtMostTenTimesASecondAndEndsIt)
{
	Capture capture;
	bigtime_t now = 0;
	Progress progress(capture.Stream(), true, 100, [&] { return now; });
	for (int64 done = 1; done <= 100; done++) {
		now += 20000; // 50 frames a second: a line every fifth frame at most
		progress.Update(done);
	}
	progress.Finish(100);
	std::string text = capture.Text();

	size_t lines = 0;
	for (char c : text)
		lines += c == '\r';
	// The first update, then one per 100 ms of the 2 s, and the last.
	EXPECT_GE(lines, 19u);
	EXPECT_LE(lines, 22u);
	EXPECT_EQ(text.find('\n'), text.size() - 1);
	EXPECT_NE(text.find("\rrendering: 100/100 frames (100%), 50 fps"), std::string::npos);
}

TEST(ProgressTest, ShorterLineWipesTheLongerOneBefore)
{
	Capture capture;
	bigtime_t now = 0;
	Progress progress(capture.Stream(), true, 10, [&] { return now; });
	now = 1000000;
	progress.Update(1); // "..., 1 fps, 0:09 left"
	now = 10000000;
	progress.Finish(10); // "..., 1 fps" and spaces
	std::string text = capture.Text();
	size_t last = text.rfind('\r');
	size_t first = text.find('\r');
	ASSERT_NE(first, last);
	EXPECT_EQ(text.size() - 1 - last, last - first);
}

TEST(ProgressTest, DisabledWritesNothing)
{
	Capture capture;
	Progress progress(capture.Stream(), false, 10, [] { return bigtime_t(0); });
	progress.Update(5);
	progress.Finish(10);
	EXPECT_EQ(capture.Text(), "");
}
