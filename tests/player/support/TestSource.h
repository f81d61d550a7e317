#ifndef ZEDIZAZI_TEST_SOURCE_H
#define ZEDIZAZI_TEST_SOURCE_H

#include <string>

#include <AudioSource.h>

/* A song that is only what the test says it is: its rate, channels, length,
   tags and error are fields, and it holds no samples. A test that needs
   samples overrides ReadFrames, reading from fPosition on and moving it. */
class TestSource : public AudioSource {
public:
	int32 SampleRate() const override { return fRate; }
	int32 ChannelCount() const override { return fChannels; }
	int64 FrameCount() const override { return fFrames; }
	int64 ReadFrames(float*, int64) override { return 0; }
	status_t SeekToFrame(int64 frame) override
	{
		fPosition = frame;
		return B_OK;
	}
	int64 Position() const override { return fPosition; }
	const char* Path() const override { return fPath.c_str(); }
	const char* Title() const override { return fTitle.c_str(); }
	const char* Artist() const override { return fArtist.c_str(); }
	int32 TrackNumber() const override { return fTrackNumber; }
	int32 TrackCount() const override { return fTrackCount; }
	const std::string& ErrorMessage() const override { return fError; }

	int32 fRate = 44100;
	int32 fChannels = 2;
	int64 fFrames = 0;
	int64 fPosition = 0;
	std::string fPath;
	std::string fTitle;
	std::string fArtist;
	int32 fTrackNumber = 0;
	int32 fTrackCount = 0;
	std::string fError;
};

#endif
