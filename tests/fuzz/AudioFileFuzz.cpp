// The audio opening and decoding path on arbitrary bytes, read from memory
// as a file would be: every input opens or is refused with one line, and an
// opened one decodes within the bounds the player promises, ends, seeks back
// to its start and decodes the same frames again.
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "AudioFile.h"
#include "FuzzCheck.h"

namespace {

// The most frames decoded of one input: enough for many packets of any
// codec, few enough that an input costs little time.
const int64 kMostFrames = 1 << 16;
// A stall shorter than the player's: memory never waits, so only a library
// going round in circles can reach it.
const bigtime_t kStallTimeout = 1000000;

// Decodes up to kMostFrames; returns the frames and checks each read.
std::vector<float> Decode(AudioFile& file)
{
	std::vector<float> samples;
	std::vector<float> buffer((size_t)1024 * file.ChannelCount());
	while ((int64)samples.size() / file.ChannelCount() < kMostFrames) {
		int64 before = file.Position();
		int64 read = file.ReadFrames(buffer.data(), 1024);
		FUZZ_CHECK(read >= 0 && read <= 1024);
		FUZZ_CHECK(file.Position() == before + read);
		FUZZ_CHECK(file.FrameCount() >= file.Position());
		if (read == 0)
			break;
		TouchBytes(buffer.data(), (size_t)read * file.ChannelCount() * sizeof(float));
		samples.insert(samples.end(), buffer.begin(), buffer.begin() + read * file.ChannelCount());
	}
	return samples;
}

bool SameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
	// NaN is what it is: compared by its bits.
	return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	AudioFile file;
	file.SetStallTimeout(kStallTimeout);
	status_t status = file.OpenMemory(data, size, "input");
	const std::string& error = file.ErrorMessage();
	if (status != B_OK) {
		FUZZ_CHECK(!file.IsOpen());
		FUZZ_CHECK(error.rfind("input: ", 0) == 0);
		FUZZ_CHECK(error.find('\n') == std::string::npos);
		return 0;
	}
	FUZZ_CHECK(file.SampleRate() >= AudioFile::kLowestRate);
	FUZZ_CHECK(file.SampleRate() <= AudioFile::kHighestRate);
	FUZZ_CHECK(file.ChannelCount() >= 1 && file.ChannelCount() <= AudioFile::kMostChannels);
	FUZZ_CHECK(file.Position() == 0);
	// A length no song has is not believed: at most a week.
	FUZZ_CHECK(file.FrameCount() >= 0);
	FUZZ_CHECK(file.FrameCount() / file.SampleRate() <= 7 * 24 * 3600 + 1);
	TouchBytes(file.Title(), strlen(file.Title()));
	TouchBytes(file.Artist(), strlen(file.Artist()));
	FUZZ_CHECK(file.TrackNumber() >= 0 && file.TrackCount() >= 0);

	std::vector<float> first = Decode(file);
	FUZZ_CHECK(file.WarningMessage().find('\n') == std::string::npos);
	if (!file.WarningMessage().empty())
		FUZZ_CHECK(file.WarningMessage().rfind("input: ", 0) == 0);

	// Back to the start: a whole song gives the same frames again (a
	// damaged one may resynchronise elsewhere).
	bool whole = file.WarningMessage().empty() && file.FrameCountIsExact();
	FUZZ_CHECK(file.SeekToFrame(0) == B_OK);
	FUZZ_CHECK(file.Position() == 0);
	std::vector<float> again = Decode(file);
	if (whole)
		FUZZ_CHECK(SameSamples(first, again));

	// A seek into the middle lands where it was asked to, or says why not.
	int64 middle = file.FrameCount() / 2;
	if (file.SeekToFrame(middle) == B_OK)
		FUZZ_CHECK(file.Position() <= middle);
	else
		FUZZ_CHECK(!file.ErrorMessage().empty());
	std::vector<float> buffer((size_t)256 * file.ChannelCount());
	FUZZ_CHECK(file.ReadFrames(buffer.data(), 256) >= 0);
	return 0;
}
