#ifndef ZEDIZAZI_SPECTRUM_ANALYZER_H
#define ZEDIZAZI_SPECTRUM_ANALYZER_H

#include <SupportDefs.h>

#include <vector>

#include "SpectrumBands.h"

/* Turns the audio that ends at a frame's time into the frame's spectrum
   rows: one row of SpectrumBands::kBandCount bytes per channel, row r at byte
   r * kBandCount.

   The last WindowSize() frames of each channel are weighted with a Hann
   window and transformed. Each byte is the loudest spectral peak in its band
   (SpectrumBands): the largest FFT magnitude among the FFT bins whose
   frequency lies in the band. Bands narrower than one FFT bin, which may hold
   no FFT bin at all, take the magnitude interpolated linearly between the two
   FFT bins around the band's middle instead, so that a tone anywhere in such
   a band still shows. A pure tone also counts at its true level in the band
   of its true frequency, both estimated from the FFT bins around its peak;
   that takes back the up to 1.4 dB that the window loses when a tone falls
   between two FFT bins.

   The level is in decibels relative to full scale: a sine of amplitude 1
   gives kFullScaleByte in its band, one kDynamicRange below that gives 0, and
   the bytes in between are linear in decibels (about 3.6 per dB).

   Threading: analyzers may be made, used and destroyed on any threads at
   once, one analyzer per thread at a time. The FFT library's planner is not
   thread-safe, so the analyzers of a process share one plan per window size,
   made once under a lock of their own and never destroyed; each analyzer
   runs it on its own buffers, which the library allows from any thread.
   Nothing else is shared but tables that are built once, on first use, and
   then only read. Analyze allocates nothing. */
class SpectrumAnalyzer {
public:
	// The Hann window's length, in frames, at 44.1 and 48 kHz: 43 to 46 ms,
	// enough to tell apart the bands around 200 Hz yet short enough that the
	// bars follow a beat. Other rates use the power of two nearest (on a
	// logarithmic scale) to the same duration, so 22.05 kHz gives 1024 and
	// 96 kHz gives 4096.
	static constexpr int32 kReferenceWindowSize = 2048;

	// The rate, in hertz, at which kReferenceWindowSize applies exactly.
	static constexpr int32 kReferenceSampleRate = 44100;

	// Bounds of the window, in frames: below 64 no band below 1 kHz could
	// be told apart, and above 65536 a frame would smear over seconds.
	static constexpr int32 kMinWindowSize = 64;
	static constexpr int32 kMaxWindowSize = 65536;

	// The byte a full-scale sine gives in its band.
	static constexpr int32 kFullScaleByte = 255;

	// Decibels below full scale that map to byte 0: the range over which
	// music's quiet passages and reverb tails still show without the
	// noise floor of 16-bit audio (about -96 dBFS) lighting the bars.
	static constexpr float kDynamicRange = 70.0f;

	SpectrumAnalyzer(int32 sampleRate, int32 channelCount);
	~SpectrumAnalyzer();

	SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
	SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

	// B_OK, or B_BAD_VALUE for a rate or channel count below 1, or
	// B_NO_MEMORY.
	status_t InitCheck() const { return fInitStatus; }

	int32 SampleRate() const { return fSampleRate; }
	int32 ChannelCount() const { return fChannelCount; }
	int32 RowCount() const { return fChannelCount; }
	int32 WindowSize() const { return fWindowSize; }

	// Bytes that Analyze writes: RowCount() * SpectrumBands::kBandCount.
	size_t RowBytes() const;

	// Analyzes the `frameCount` interleaved frames at `samples` (values
	// from -1 to 1), the last of which is the one at the frame's time, and
	// writes RowBytes() bytes to `rows`. Fewer frames than the window (the
	// start of a file) count as silence before the first; `samples` may be
	// NULL when `frameCount` is 0. Any float is a valid sample: where a
	// window holds NaN or samples so loud that the FFT overflows, NaN
	// counts as silence and samples beyond 1e12 (infinities included) as
	// 1e12, which shows as full scale. Does nothing unless InitCheck() is
	// B_OK.
	void Analyze(const float* samples, int64 frameCount, uint8* rows);

	// The window length used for `sampleRate`, in frames.
	static int32 WindowSizeFor(int32 sampleRate);

	// Makes what analyzers of `sampleRate` share (the FFT plan, about a
	// millisecond and a half for the process's first, and the tables), so
	// that a program can have it made on a thread of its own while it
	// starts up otherwise. Analyzers made later find it ready; calling it is
	// never needed. Safe from any thread, at any time.
	static void Prepare(int32 sampleRate);

	// The byte of a band whose power, relative to a full-scale sine's, is
	// `relativePower`: 0 at or below kDynamicRange under full scale,
	// kFullScaleByte at and above full scale, linear in decibels between
	// (rounded to nearest), 0 for NaN.
	static uint8 ByteOfPower(float relativePower);

private:
	// How a band takes its value from the FFT.
	enum BandKind {
		kEmptyBand,       // above the Nyquist frequency: always 0
		kPeakBand,        // the largest of FFT bins first to last
		kInterpolatedBand // between FFT bins first and first + 1
	};

	struct Band {
		BandKind kind;
		int32 first;
		int32 last;
		float fraction; // of the way from first to first + 1
	};

	// Slots of fBandPower past the bands: where a tone in no band writes,
	// and the limit that no peak is below.
	static constexpr int32 kNoBand = SpectrumBands::kBandCount;
	static constexpr int32 kNoLimit = SpectrumBands::kBandCount + 1;

	// Entries past the end of fPower and fPeakBins that the tone-peak
	// correction's vector code may read or write.
	static constexpr int32 kPowerPadding = 4;

	void _MakeBands();
	void _MakeTonePeakTables();
	// `windowed` holds the channel's windowed samples already, or is NULL.
	void _AnalyzeChannel(
		const float* samples, int64 frameCount, int32 channel, const float* windowed, uint8* row);
	// Windows both channels of stereo frames, into fInput and fSecondInput.
	void _WindowPair(const float* samples, int64 frameCount);
	template <bool kTamed>
	void _Window(const float* samples, int64 frameCount, int32 channel);
	// Windows the channel's samples (unless `windowed` holds them, and
	// for tamed samples always), transforms them and sets fPower; false when
	// some power is NaN or infinite.
	bool _Transform(
		const float* samples, int64 frameCount, int32 channel, const float* windowed, bool tamed);
	void _BandPowers();
	void _AddTonePeaks();
	int32 _TargetOfPosition(float fftPosition) const;

	status_t fInitStatus;
	int32 fSampleRate;
	int32 fChannelCount;
	int32 fWindowSize;
	int32 fSpectrumSize; // FFT bins from 0 Hz to Nyquist
	float fPowerScale;   // FFT power to power relative to full scale
	float fFloorPower;   // relative power that gives byte 0

	std::vector<float> fWindow;
	// Per FFT bin, relative to full scale, then kPowerPadding zeros.
	std::vector<float> fPower;
	// Per band, then the kNoBand and kNoLimit slots.
	std::vector<float> fBandPower;
	// Band edges, in FFT bins, then an edge at infinity.
	std::vector<float> fEdges;
	std::vector<int32> fBinBands; // the band at each FFT bin; -1 below the first
	Band fBands[SpectrumBands::kBandCount];

	// FFT bins first to end - 1, all with the same `limit`: the slot of
	// fBandPower that holds all of the half bin on either side of each (a
	// band), or kNoLimit.
	struct PeakSegment {
		int32 first;
		int32 end;
		int32 limit;
	};

	// The tone-peak correction's tables. fPeakSegments: bins 1 to the one
	// below Nyquist. fSubBands: the band at every 1 / fSubSteps of an FFT
	// bin (at least 0), from which a position finds its band in a step.
	// fTargets: where the correction of a tone in band b (or kNoBand for
	// none) writes: b itself, or kNoBand for an empty band.
	std::vector<PeakSegment> fPeakSegments;
	std::vector<uint8> fSubBands;
	int32 fSubSteps;
	uint8 fTargets[SpectrumBands::kBandCount + 2];
	// The peaks that the correction may raise a band with: those in one
	// band, and the others.
	std::vector<int32> fPeakBins;
	std::vector<int32> fEdgePeakBins;

	float* fInput;              // FFT buffers, aligned for FFTW
	float* fSecondInput;        // for stereo frames' second channel
	float* fOutput;             // interleaved real and imaginary parts
	struct fftwf_plan_s* fPlan; // shared; see the threading rule above
};

#endif
