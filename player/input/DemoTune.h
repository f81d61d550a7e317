#ifndef ZEDIZAZI_DEMO_TUNE_H
#define ZEDIZAZI_DEMO_TUNE_H

#include <string>
#include <vector>

#include "AudioSource.h"

/* A short piece of music made in code, for trying the player without a
   file: sixteen bars of A minor (drums, a bass line, chords, later an
   arpeggio) with a sine that rises from the lowest shown band to the highest
   over four bars, so that every bar of an analyzer moves.

   The whole piece is synthesized once by the constructor (about 11 MB) and
   then read like a file. It is the same, sample for sample, every time. */
class DemoTune : public AudioSource {
public:
	static constexpr int32 kSampleRate = 48000;
	static constexpr int32 kChannelCount = 2;

	// Beats per minute: 128 gives a beat of exactly 22500 frames at 48 kHz
	// and 16 bars of exactly 30 seconds.
	static constexpr int32 kTempo = 128;
	static constexpr int32 kBeatsPerBar = 4;
	static constexpr int32 kBarCount = 16;

	// The loudest sample's magnitude after mixing: -1 dBFS, clear of
	// clipping even after a lossy encoder's overshoot.
	static constexpr float kPeakLevel = 0.89f;

	// The rising sine, in hertz and bars: from the lower edge of the lowest
	// shown band to the upper edge of the highest, during bars 8 to 11.
	static constexpr float kSweepStartFrequency = 40.0f;
	static constexpr float kSweepEndFrequency = 16000.0f;
	static constexpr int32 kSweepFirstBar = 8;
	static constexpr int32 kSweepBarCount = 4;

	static constexpr int64 kFramesPerBeat = (int64)kSampleRate * 60 / kTempo;
	static constexpr int64 kFramesPerBar = kFramesPerBeat * kBeatsPerBar;
	static constexpr int64 kFrameCount = kFramesPerBar * kBarCount;

	DemoTune();

	int32 SampleRate() const override { return kSampleRate; }
	int32 ChannelCount() const override { return kChannelCount; }
	int64 FrameCount() const override { return kFrameCount; }

	int64 ReadFrames(float* buffer, int64 frameCount) override;
	status_t SeekToFrame(int64 frame) override;
	int64 Position() const override { return fPosition; }

	const char* Path() const override { return ""; }
	const char* Title() const override { return "Demo tune"; }
	const char* Artist() const override { return "Zedizazi"; }
	int32 TrackNumber() const override { return 0; }
	int32 TrackCount() const override { return 0; }
	const std::string& ErrorMessage() const override { return fError; }

	// All kFrameCount interleaved frames.
	const float* Samples() const { return fSamples.data(); }

private:
	std::vector<float> fSamples;
	int64 fPosition;
	std::string fError;
};

#endif
