/*
 * Checks how the factory turns an output argument into a sink, or into an error the user can act
 * on. The first test compares the class of the sink made with the one expected for each name; the
 * second tries names that come close to valid ones and checks the messages. Sinks are created but
 * not begun, so no output is written.
 */
#include "ApngSink.h"
#include "FolderSink.h"
#include "GifSink.h"
#include "NullSink.h"
#include "SinkFactory.h"
#include "StillSink.h"
#include "VideoSink.h"

#include "Files.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

enum Kind { kFolder, kStill, kApng, kGif, kVideo, kNull };

// Tells the class by trying one cast after another. A sink of no known class, or a null one,
// records a test failure and still comes back as kNull.
Kind KindOf(FrameSink* sink)
{
	if (dynamic_cast<FolderSink*>(sink) != nullptr)
		return kFolder;
	if (dynamic_cast<StillSink*>(sink) != nullptr)
		return kStill;
	if (dynamic_cast<ApngSink*>(sink) != nullptr)
		return kApng;
	if (dynamic_cast<GifSink*>(sink) != nullptr)
		return kGif;
	if (dynamic_cast<VideoSink*>(sink) != nullptr)
		return kVideo;
	EXPECT_NE(dynamic_cast<NullSink*>(sink), nullptr);
	return kNull;
}

} // namespace

TEST(SinkFactoryTest, PicksTheSinkFromTheOutputArgument)
{
	TempFolder folder;
	// An existing folder whose name looks like a file still is a folder.
	ASSERT_EQ(mkdir((folder / "frames.png").c_str(), 0755), 0);

	struct Case {
		std::string output;
		Kind kind;
	};
	// A folder is known by a trailing slash or by already existing, so "not-yet/" needs no folder
	// on disk. The other names are judged by their ending in either case, and "dir" need not exist
	// for a sink to be made.
	const Case cases[] = {
		{folder.Path(), kFolder},
		{folder.Path() + "/", kFolder},
		{folder / "frames.png", kFolder},
		{folder / "not-yet/", kFolder},
		{"shot.png", kStill},
		{"dir/SHOT.PNG", kStill},
		{"anim.apng", kApng},
		{"anim.gif", kGif},
		{"anim.Gif", kGif},
		{"movie.mp4", kVideo},
		{"movie.mkv", kVideo},
		{"movie.webm", kVideo},
		{"null", kNull},
	};
	for (const Case& c : cases) {
		std::unique_ptr<FrameSink> sink;
		SinkFactory sinks;
		ASSERT_EQ(sinks.Create(c.output, SinkOptions(), &sink), B_OK)
			<< c.output << ": " << sinks.ErrorMessage();
		ASSERT_NE(sink, nullptr) << c.output;
		EXPECT_EQ(KindOf(sink.get()), c.kind) << c.output;
	}
}

TEST(SinkFactoryTest, UnknownOutputsAreClearErrors)
{
	// Only the last extension counts, so "movie.mp4.part" is no video. A name that is nothing but
	// an extension has no base name, and "nul" shows that null must match in full.
	const char* outputs[] = {
		"", "picture.bmp", "noextension", "movie.mp4.part", ".png", "dir/.gif", "nul"};
	for (const char* output : outputs) {
		std::unique_ptr<FrameSink> sink;
		SinkFactory sinks;
		EXPECT_EQ(sinks.Create(output, SinkOptions(), &sink), B_BAD_VALUE) << output;
		EXPECT_EQ(sink, nullptr) << output;
		const std::string& error = sinks.ErrorMessage();
		EXPECT_FALSE(error.empty()) << output;
		// An empty argument has a message of its own, with no name to quote.
		if (output[0] != '\0') {
			EXPECT_NE(error.find(std::string("'") + output + "'"), std::string::npos) << error;
			EXPECT_NE(error.find(".webm"), std::string::npos) << error;
		}
	}

	// The whole line, as the player prints it.
	SinkFactory sinks;
	// One factory serves both calls, which shows that a new error replaces the last.
	std::unique_ptr<FrameSink> sink;
	EXPECT_EQ(sinks.Create("", SinkOptions(), &sink), B_BAD_VALUE);
	EXPECT_EQ(sinks.ErrorMessage(), "no output given");
	EXPECT_EQ(sinks.Create("picture.bmp", SinkOptions(), &sink), B_BAD_VALUE);
	EXPECT_EQ(sinks.ErrorMessage(),
		"cannot tell what to write to 'picture.bmp': give a folder (ending in '/'), a name ending "
		"in .png, .apng, .gif, .mp4, .mkv or .webm, or null");
}
