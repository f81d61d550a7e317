#include <gtest/gtest.h>

#include <math.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include <AudioOutput.h>
#include <TestSource.h>

#include "LiveTransport.h"
#include "WaitFor.h"

namespace {

const int32 kRate = 48000;
const int64 kLength = 100000;

// Mono frames whose value tells their place: frame i is i / 1e6.
class RampSource : public TestSource {
public:
	RampSource()
	{
		fRate = kRate;
		fChannels = 1;
		fFrames = kLength;
	}

	int64 ReadFrames(float* buffer, int64 frameCount) override
	{
		int64 count = std::min(frameCount, kLength - fPosition);
		for (int64 i = 0; i < count; i++)
			buffer[i] = (float)((fPosition + i) / 1e6);
		fPosition += count;
		return count;
	}
};

// RampSource whose read that would reach past frame `throwAt` throws what
// `thrower` throws instead.
class ThrowingSource : public RampSource {
public:
	ThrowingSource(int64 throwAt, void (*thrower)()) : fThrowAt(throwAt), fThrower(thrower) {}

	int64 ReadFrames(float* buffer, int64 frameCount) override
	{
		if (fPosition + frameCount > fThrowAt)
			fThrower();
		return RampSource::ReadFrames(buffer, frameCount);
	}

private:
	int64 fThrowAt;
	void (*fThrower)();
};

int64 FrameOf(float value)
{
	return (int64)lround(value * 1e6);
}

// A device whose buffer the test empties: Write blocks until the frames
// fit in what the test has allowed so far, and Flush drops a blocked write.
class FakeDevice : public AudioOutput {
public:
	const char* Name() const override { return "fake"; }
	status_t Open(int32, int32) override { return B_OK; }
	void Close() override {}

	status_t Write(const float* frames, int64 frameCount) override
	{
		std::unique_lock<std::mutex> lock(fMutex);
		int64 flushes = fFlushes;
		fBlocked = true;
		fCondition.notify_all();
		fCondition.wait(
			lock, [&] { return fAccepted + frameCount <= fAllowed || fFlushes != flushes; });
		fBlocked = false;
		if (fFlushes != flushes)
			return B_OK;
		fAccepted += frameCount;
		fStarts.push_back(FrameOf(frames[0]));
		fEnds.push_back(FrameOf(frames[frameCount - 1]) + 1);
		fCondition.notify_all();
		return B_OK;
	}

	bigtime_t Latency() override { return 1000; } // 48 frames

	status_t Drain() override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fDrains++;
		fCondition.notify_all();
		return B_OK;
	}

	status_t Flush() override
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fFlushes++;
		fCondition.notify_all();
		return B_OK;
	}

	const std::string& ErrorMessage() const override { return fError; }

	void Allow(int64 frames)
	{
		std::lock_guard<std::mutex> guard(fMutex);
		fAllowed = frames;
		fCondition.notify_all();
	}

	int64 Accepted()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fAccepted;
	}

	// Whether a Write waits for room.
	bool Blocked()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fBlocked;
	}

	int64 Flushes()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fFlushes;
	}

	int64 Drains()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fDrains;
	}

	// Where each write started and ended, in frames of the song.
	std::vector<int64> Starts()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fStarts;
	}

	std::vector<int64> Ends()
	{
		std::lock_guard<std::mutex> guard(fMutex);
		return fEnds;
	}

private:
	std::string fError;
	std::mutex fMutex;
	std::condition_variable fCondition;
	int64 fAllowed = 0;
	int64 fAccepted = 0;
	int64 fFlushes = 0;
	int64 fDrains = 0;
	bool fBlocked = false;
	std::vector<int64> fStarts;
	std::vector<int64> fEnds;
};

const int64 kChunk = LiveTransport::kChunkFrames;

}

TEST(LiveTransportTest, PlaysTheSongInOrderAndEndsWhenDrained)
{
	RampSource source;
	FakeDevice device;
	LiveTransport transport(&device);
	ASSERT_EQ(transport.Start(&source, 2048), B_OK);

	// Nine chunks fit; the tenth waits. Heard: written less the latency.
	device.Allow(9 * kChunk + 100);
	ASSERT_TRUE(WaitFor([&] { return transport.Position() == 9 * kChunk - 48; }));
	ASSERT_TRUE(WaitFor([&] { return device.Blocked(); }));
	EXPECT_EQ(device.Accepted(), 9 * kChunk);
	EXPECT_FALSE(transport.AtEnd());

	device.Allow(kLength);
	ASSERT_TRUE(WaitFor([&] { return transport.AtEnd(); }));
	EXPECT_EQ(device.Drains(), 1);
	EXPECT_EQ(transport.Error(), B_OK);
	EXPECT_EQ(transport.Position(), kLength - 48);
	std::vector<int64> starts = device.Starts();
	std::vector<int64> ends = device.Ends();
	ASSERT_FALSE(starts.empty());
	EXPECT_EQ(starts[0], 0);
	for (size_t i = 1; i < starts.size(); i++)
		EXPECT_EQ(starts[i], ends[i - 1]) << i;
	EXPECT_EQ(ends.back(), kLength);

	// The analysis window holds what was played.
	std::vector<float> window(2048);
	transport.CopyWindow(60000, 2048, window.data());
	EXPECT_EQ(FrameOf(window.front()), 60000 - 2048);
	EXPECT_EQ(FrameOf(window.back()), 59999);
	transport.Stop();
}

TEST(LiveTransportTest, SeekingDropsWhatIsBufferedAndGoesOnFromThere)
{
	RampSource source;
	FakeDevice device;
	LiveTransport transport(&device);
	ASSERT_EQ(transport.Start(&source, 2048), B_OK);
	device.Allow(4 * kChunk);
	ASSERT_TRUE(WaitFor([&] { return device.Accepted() == 4 * kChunk && device.Blocked(); }));

	int64 flushes = device.Flushes();
	transport.Seek(50000);
	// At once where it was asked to be, before the audio thread gets to it.
	EXPECT_EQ(transport.Position(), 50000);
	ASSERT_TRUE(WaitFor([&] { return device.Flushes() > flushes; }));
	device.Allow(4 * kChunk + 2 * kChunk);
	ASSERT_TRUE(WaitFor([&] { return device.Accepted() == 6 * kChunk; }));
	std::vector<int64> starts = device.Starts();
	ASSERT_EQ(starts.size(), 6u);
	EXPECT_EQ(starts[4], 50000);
	EXPECT_EQ(starts[5], 50000 + kChunk);
	EXPECT_TRUE(WaitFor([&] { return transport.Position() == 50000 + 2 * kChunk - 48; }));

	// The frames before the target were read for the analysis, not played.
	std::vector<float> window(2048);
	transport.CopyWindow(50000, 2048, window.data());
	EXPECT_EQ(FrameOf(window.front()), 50000 - 2048);
	EXPECT_EQ(FrameOf(window.back()), 49999);
	transport.Stop();
}

TEST(LiveTransportTest, PauseStopsTheSoundAtOnceAndResumesWhereItStopped)
{
	RampSource source;
	FakeDevice device;
	LiveTransport transport(&device);
	ASSERT_EQ(transport.Start(&source, 2048), B_OK);
	device.Allow(8 * kChunk);
	const int64 heard = 8 * kChunk - 48;
	ASSERT_TRUE(WaitFor([&] { return transport.Position() == heard && device.Blocked(); }));

	int64 flushes = device.Flushes();
	transport.SetPaused(true);
	EXPECT_EQ(transport.Position(), heard);
	ASSERT_TRUE(WaitFor([&] { return device.Flushes() > flushes; }));
	EXPECT_EQ(transport.Position(), heard);

	device.Allow(9 * kChunk);
	transport.SetPaused(false);
	ASSERT_TRUE(WaitFor([&] { return device.Accepted() == 9 * kChunk; }));
	std::vector<int64> starts = device.Starts();
	ASSERT_EQ(starts.size(), 9u);
	// What was buffered but not heard is played again after the pause.
	EXPECT_EQ(starts[8], heard);
	transport.Stop();
}

TEST(LiveTransportTest, StopEndsABlockedWrite)
{
	RampSource source;
	FakeDevice device;
	LiveTransport transport(&device);
	ASSERT_EQ(transport.Start(&source, 2048), B_OK);
	device.Allow(kChunk);
	ASSERT_TRUE(WaitFor([&] { return device.Accepted() == kChunk; }));
	// The second write waits for room that never comes; Stop still returns.
	transport.Stop();
	EXPECT_GE(device.Flushes(), 2);
}

TEST(LiveTransportTest, AnExceptionOnTheAudioThreadIsTheSongsError)
{
	// On the audio thread an exception would end the process; it ends the
	// song instead, with the error the player reports, whether it came
	// while playing or while reading ahead of a seek's target.
	const struct {
		const char* name;
		int64 throwAt;
		bool seek;
		void (*thrower)();
		status_t error;
		const char* message;
		int64 accepted;
	} kCases[] = {
		{"out of memory while playing", 3 * kChunk + 5, false, [] { throw std::bad_alloc(); },
			B_NO_MEMORY, "out of memory", 3 * kChunk},
		{"out of memory while seeking", 49000, true, [] { throw std::bad_alloc(); }, B_NO_MEMORY,
			"out of memory", 2 * kChunk},
		{"another exception", 3 * kChunk + 5, false,
			[] { throw std::runtime_error("the decoder lost its place"); }, B_ERROR,
			"unexpected failure: the decoder lost its place", 3 * kChunk},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		ThrowingSource source(c.throwAt, c.thrower);
		FakeDevice device;
		LiveTransport transport(&device);
		ASSERT_EQ(transport.Start(&source, 2048), B_OK);
		device.Allow(2 * kChunk);
		ASSERT_TRUE(WaitFor([&] { return device.Accepted() == 2 * kChunk && device.Blocked(); }));
		if (c.seek)
			transport.Seek(50000);
		else
			device.Allow(kLength);

		ASSERT_TRUE(WaitFor([&] { return transport.AtEnd(); }));
		EXPECT_EQ(transport.Error(), c.error);
		EXPECT_EQ(transport.ErrorMessage(), c.message);
		EXPECT_EQ(device.Accepted(), c.accepted);
		// Its thread has ended: a seek asked now plays nothing, and the song
		// stays at its end.
		transport.Seek(0);
		EXPECT_TRUE(transport.AtEnd());
		EXPECT_EQ(transport.Error(), c.error);
		transport.Stop();
	}
}
