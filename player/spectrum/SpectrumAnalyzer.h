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

   Construction and destruction may happen on any threads at once (the FFT
   planner they use is guarded by a lock of its own). One analyzer is used by
   one thread at a time; Analyze allocates nothing. */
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
	// NULL when `frameCount` is 0. Does nothing unless InitCheck() is B_OK.
	void Analyze(const float* samples, int64 frameCount, uint8* rows);

	// The window length used for `sampleRate`, in frames.
	static int32 WindowSizeFor(int32 sampleRate);

private:
	// How a band takes its value from the FFT.
	enum BandKind {
		kEmptyBand,         // above the Nyquist frequency: always 0
		kPeakBand,          // the largest of FFT bins first to last
		kInterpolatedBand   // between FFT bins first and first + 1
	};

	struct Band {
		BandKind kind;
		int32 first;
		int32 last;
		float fraction;     // of the way from first to first + 1
	};

	void _MakeBands();
	void _AnalyzeChannel(const float* samples, int64 frameCount, int32 channel, uint8* row);
	void _AddTonePeaks();
	int32 _BandOfPosition(float fftPosition) const;
	uint8 _ToByte(float power) const;

	status_t fInitStatus;
	int32 fSampleRate;
	int32 fChannelCount;
	int32 fWindowSize;
	int32 fSpectrumSize;        // FFT bins from 0 Hz to Nyquist
	float fPowerScale;          // FFT power to power relative to full scale
	float fFloorPower;          // relative power that gives byte 0

	std::vector<float> fWindow;
	std::vector<float> fPower;  // per FFT bin, relative to full scale
	std::vector<float> fBandPower;
	std::vector<float> fEdges;  // band edges, in FFT bins
	std::vector<int32> fBinBands;  // the band at each FFT bin; -1 below the first
	Band fBands[SpectrumBands::kBandCount];

	float* fInput;              // FFT buffers, aligned for FFTW
	float* fOutput;             // interleaved real and imaginary parts
	struct fftwf_plan_s* fPlan;
};

#endif
