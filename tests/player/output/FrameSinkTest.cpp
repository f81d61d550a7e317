/*
 * Checks the rules that the FrameSink base class applies around its subclass hooks, using a sink
 * that only records what reaches it. Begin checks the info before DoBegin runs, WriteFrame
 * enlarges the picture before DoWriteFrame sees it, and DoFinish or DoAbort closes the sink. The
 * call counters show which hooks ran, the returned status what the caller was told. Once a call
 * fails, the first status and message stay, and cleanup is not repeated.
 */
#include "FrameSink.h"
#include "SinkTestSupport.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

// Records what the hooks are given, and fails on request.
class RecordingSink : public FrameSink {
public:
	// Compared with FrameCount(), which starts at 0, so -1 matches no frame and 1 fails the
	// second.
	int64 failAtFrame = -1;
	SinkInfo info;
	std::vector<TestFrame> frames;
	int beginCalls = 0;
	int writeCalls = 0;
	int finishCalls = 0;
	int abortCalls = 0;

protected:
	status_t DoBegin(const SinkInfo& given) override
	{
		beginCalls++;
		info = given;
		return B_OK;
	}

	status_t DoWriteFrame(const uint8* bgra, int32 bytesPerRow) override
	{
		writeCalls++;
		// FrameCount() still holds the number of frames accepted before this one; it goes up only
		// after the hook succeeds.
		if (FrameCount() == failAtFrame)
			return Fail(B_IO_ERROR, "disk on fire");
		// info holds the enlarged size by now. Rows are copied one at a time because the source
		// row may be longer than a row of the copy.
		TestFrame frame(info.width, info.height);
		for (int32 y = 0; y < info.height; y++) {
			memcpy(&frame.bytes[size_t(y) * size_t(frame.bytesPerRow)],
				bgra + size_t(y) * size_t(bytesPerRow), size_t(info.width) * 4);
		}
		frames.push_back(frame);
		return B_OK;
	}

	status_t DoFinish() override
	{
		finishCalls++;
		return B_OK;
	}

	void DoAbort() override { abortCalls++; }
};

} // namespace

TEST(FrameSinkTest, BeginRejectsBadInfo)
{
	struct Case {
		const char* what;
		SinkInfo info;
	};
	// The last two cases fail for different reasons. 250 * 2^20 still fits in 32 bits, so only a
	// size limit can refuse it, while 65536 * 65536 is 2^32, which would wrap to 0 and pass a
	// check made after the multiplication.
	const Case cases[] = {
		{"zero width", Info(0, 100)},
		{"negative height", Info(250, -1)},
		{"zero fps", Info(250, 100, 0)},
		{"negative fps", Info(250, 100, -30)},
		{"NaN fps", Info(250, 100, NAN)},
		{"infinite fps", Info(250, 100, INFINITY)},
		{"zero scale", Info(250, 100, 30, 0)},
		{"negative scale", Info(250, 100, 30, -2)},
		{"scale beyond any picture", Info(250, 100, 30, 1 << 20)},
		{"scale that overflows 32 bits", Info(1 << 16, 1 << 16, 30, 1 << 16)},
	};
	// A new sink for each case, since a failed one would answer with its old error.
	for (const Case& c : cases) {
		RecordingSink sink;
		EXPECT_EQ(sink.Begin(c.info), B_BAD_VALUE) << c.what;
		EXPECT_FALSE(sink.ErrorMessage().empty()) << c.what;
		EXPECT_EQ(sink.beginCalls, 0) << c.what;
		// Once failed, a sink stays failed.
		TestFrame frame(4, 4);
		EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_BAD_VALUE) << c.what;
		EXPECT_EQ(sink.writeCalls, 0) << c.what;
	}
}

TEST(FrameSinkTest, CallsOutOfOrderAreErrors)
{
	TestFrame frame(4, 4);
	{
		RecordingSink sink;
		EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_NO_INIT);
		EXPECT_NE(sink.ErrorMessage().find("WriteFrame"), std::string::npos);
	}
	{
		RecordingSink sink;
		EXPECT_EQ(sink.Finish(), B_NO_INIT);
		EXPECT_EQ(sink.finishCalls, 0);
	}
	{
		RecordingSink sink;
		ASSERT_EQ(sink.Begin(Info(4, 4)), B_OK);
		// A second Begin is a failure like any other: it also cleans up the output already begun.
		EXPECT_EQ(sink.Begin(Info(4, 4)), B_NOT_ALLOWED);
		EXPECT_EQ(sink.abortCalls, 1);
	}
	{
		RecordingSink sink;
		ASSERT_EQ(sink.Begin(Info(4, 4)), B_OK);
		EXPECT_EQ(sink.WriteFrame(nullptr, 16), B_BAD_VALUE);
	}
	{
		RecordingSink sink;
		ASSERT_EQ(sink.Begin(Info(4, 4)), B_OK);
		// Four pixels of 4 bytes need 16 bytes a row, so 15 is one too few.
		EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), 15), B_BAD_VALUE);
		EXPECT_EQ(sink.writeCalls, 0);
	}
	{
		RecordingSink sink;
		ASSERT_EQ(sink.Begin(Info(4, 4)), B_OK);
		ASSERT_EQ(sink.Finish(), B_OK);
		EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_NO_INIT);
	}
}

TEST(FrameSinkTest, HooksSeeFramesEnlargedByNearestNeighbour)
{
	for (int32 scale : {1, 2, 3}) {
		RecordingSink sink;
		ASSERT_EQ(sink.Begin(Info(5, 3, 30, scale)), B_OK);
		EXPECT_EQ(sink.info.width, 5 * scale);
		EXPECT_EQ(sink.info.height, 3 * scale);

		// Padded rows, so that a scaler that assumes packed rows shows.
		TestFrame frame = PatternFrame(5, 3, 1);
		TestFrame padded(5, 3, 12);
		for (int32 y = 0; y < 3; y++) {
			for (int32 x = 0; x < 5; x++)
				padded.Set(x, y, frame.Get(x, y));
		}
		ASSERT_EQ(sink.WriteFrame(padded.bytes.data(), padded.bytesPerRow), B_OK);
		ASSERT_EQ(sink.frames.size(), 1u);
		const TestFrame& out = sink.frames[0];
		for (int32 y = 0; y < out.height; y++) {
			for (int32 x = 0; x < out.width; x++) {
				// Integer division picks the source pixel: at scale 3, output columns 3 to 5 all
				// show source column 1.
				ASSERT_EQ(out.Get(x, y), frame.Get(x / scale, y / scale))
					<< "scale " << scale << " at " << x << "," << y;
			}
		}
	}
}

TEST(FrameSinkTest, FailureCleansUpOnceAndSticks)
{
	RecordingSink sink;
	sink.failAtFrame = 1;
	TestFrame frame(4, 4);
	ASSERT_EQ(sink.Begin(Info(4, 4)), B_OK);
	EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_OK);
	EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_IO_ERROR);
	EXPECT_EQ(sink.ErrorMessage(), "disk on fire");
	EXPECT_EQ(sink.abortCalls, 1);
	EXPECT_EQ(sink.FrameCount(), 1);

	// From here no hook runs. writeCalls stays at 2, the good frame and the failed one, and Abort
	// returns B_OK without a second cleanup.
	EXPECT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_IO_ERROR);
	EXPECT_EQ(sink.Finish(), B_IO_ERROR);
	EXPECT_EQ(sink.Abort(), B_OK);
	EXPECT_EQ(sink.writeCalls, 2);
	EXPECT_EQ(sink.finishCalls, 0);
	EXPECT_EQ(sink.abortCalls, 1);
	EXPECT_EQ(sink.ErrorMessage(), "disk on fire");
}

TEST(FrameSinkTest, AbortCleansUpOnlyAnUnfinishedSink)
{
	TestFrame frame(4, 4);
	{
		RecordingSink sink;
		ASSERT_EQ(sink.Begin(Info(4, 4)), B_OK);
		ASSERT_EQ(sink.WriteFrame(frame.bytes.data(), frame.bytesPerRow), B_OK);
		EXPECT_EQ(sink.Abort(), B_OK);
		EXPECT_EQ(sink.abortCalls, 1);
		// An aborted sink is as if never begun, unlike a failed one, whose Finish repeats the
		// failure.
		EXPECT_EQ(sink.Finish(), B_NO_INIT);
	}
	{
		RecordingSink sink;
		ASSERT_EQ(sink.Begin(Info(4, 4)), B_OK);
		ASSERT_EQ(sink.Finish(), B_OK);
		EXPECT_EQ(sink.Abort(), B_OK);
		// Abort after a good Finish must not run the hook, which could otherwise remove a
		// completed output.
		EXPECT_EQ(sink.abortCalls, 0);
	}
}
