#ifndef ZEDIZAZI_SPECTRUM_ANALYZER_H
#define ZEDIZAZI_SPECTRUM_ANALYZER_H

#include <SupportDefs.h>

#include <vector>

#include "SpectrumBands.h"

/* Turns the audio around a frame's time into the frame's spectrum rows: one
   row of SpectrumBands::kBandCount bytes per channel, row r at byte
   r * kBandCount.

   What a row holds. Bins 0 to 59 come in twenty triples, one per bar of an
   analyzer view (SpectrumBands::kBinsPerBar bins each): the three bins of
   bar i (3i to 3i + 2) all hold the level of the bar's whole band, from
   Edge(3i) to Edge(3i + 3), about 0.43 of an octave. Bins 60 to 75 each hold
   the level of their own band above 16 kHz (0 where the band lies above the
   Nyquist frequency). The level of a band is the power of the sound within
   it, in decibels relative to a full-scale sine: a sine of amplitude 1 gives
   kFullScaleByte, kDynamicRange below that gives 0, and the bytes in between
   are linear in decibels (about 3.6 per dB), rounded to nearest.

   Why every bin of a bar holds the bar's level: an add-on shows a bar as the
   mean of its three bins, so that mean is what must tell the truth. Were
   each bin the level of its own sixth of an octave, a tone would light one
   bin of three and the bar would show a third of its height. With the band
   level in all three:
   - a tone shows its own level in its bar, at any frequency within the bar
	 (a tone within a few hertz of a bar's edge also lights the bar beside
	 it, up to 3 dB less);
   - noise shows the power in the band, as a fractional-octave analyzer shows
	 it: pink noise (equal power per octave) stands level across the bars,
	 white noise (equal power per hertz) rises by 3 dB an octave;
   - music, a mix of both, shows each band's share of its power;
   - silence is 0 in every bin.
   A tone is measured twice, as the band's power and as the peak of its
   window's response, and the bar takes the larger: the peak, placed at the
   tone's true frequency, keeps the level of a tone beside an edge, where the
   band holds only part of its power.

   Resolution and time. The bars from 325 Hz up (bars 7 to 19 and bins 60 to
   75) come from a Hann window of kShortWindowSeconds (46 ms), short enough
   that they follow a beat. The bars below need finer resolution: a tone in
   one must light no bar two or more away, and bar 0 is only 14 Hz wide.
   They come from a Hann window of kLongWindowSeconds on the same audio
   low-pass filtered (three boxcars) and decimated to 3 to 6 kHz. Both windows are centred
   on the frame's time, so every bar shows the sound at that time: a tone
   that starts there lights every bar at half its power (3 dB below its
   level) in the frame of its start, more in the frames after. This needs
   Lookahead() frames after the frame's time. Live, where what comes after
   the sound being heard is not known yet, both windows end at the frame's
   time instead (kEndingAtTheFrame): a tone shows as soon as it is heard,
   at half its power half a window later.

   Rates. Window lengths are in seconds (within 8%: the transforms take
   sizes the FFT library is fast at), so every rate gives the same levels,
   the same frequency resolution and the same time response; bands above the
   Nyquist frequency hold 0.

   Threading: analyzers may be made, used and destroyed on any threads at
   once, one analyzer per thread at a time. The FFT library's planner is not
   thread-safe, so the analyzers of a process share one plan per transform
   size, made once under a lock of their own and never destroyed; each
   analyzer runs it on its own buffers, which the library allows from any
   thread. Nothing else is shared but tables that are built once, on first
   use, and then only read. Analyze allocates nothing, and its rows depend
   only on its samples: the same bytes on every thread and every run. */
class SpectrumAnalyzer {
public:
	// The short window's duration: 2048 frames at 44.1 kHz.
	static constexpr double kShortWindowSeconds = 2048.0 / 44100.0;

	// The long window's duration, for the bars below kLongWindowBars: a tone
	// at the middle of bar 0 (46 Hz) lies 26 Hz from bar 2, six bins of
	// this window away, where its leakage is more than 55 dB down.
	static constexpr double kLongWindowSeconds = 0.24;

	// Bars below this one come from the long window.
	static constexpr int32 kLongWindowBars = 7;

	// Bounds of either transform, in points.
	static constexpr int32 kMinTransformSize = 16;
	static constexpr int32 kMaxTransformSize = 65536;

	// The byte a full-scale sine gives in its band.
	static constexpr int32 kFullScaleByte = 255;

	// Decibels below full scale that map to byte 0: the range over which
	// music's quiet passages and reverb tails still show without the
	// noise floor of 16-bit audio (about -96 dBFS) lighting the bars.
	static constexpr float kDynamicRange = 70.0f;

	// Where the windows lie around the frame's time.
	enum Timing {
		kCentredOnTheFrame, // for audio known ahead: files, recordings
		kEndingAtTheFrame   // live: the newest frame is the one heard
	};

	SpectrumAnalyzer(int32 sampleRate, int32 channelCount, Timing timing = kCentredOnTheFrame);
	~SpectrumAnalyzer();

	SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
	SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

	// B_OK, or B_BAD_VALUE for a rate or channel count below 1, or
	// B_NO_MEMORY.
	status_t InitCheck() const { return fInitStatus; }

	int32 SampleRate() const { return fSampleRate; }
	int32 ChannelCount() const { return fChannelCount; }
	int32 RowCount() const { return fChannelCount; }
	// Frames that one analysis looks at: those before the frame's time,
	// the one at it and Lookahead() after it.
	int32 WindowSize() const { return fWindowSize; }
	// Frames after the frame's time that the analysis looks at.
	int32 Lookahead() const { return fLookahead; }

	// Bytes that Analyze writes: RowCount() * SpectrumBands::kBandCount.
	size_t RowBytes() const;

	// Analyzes the `frameCount` interleaved frames at `samples` (values
	// from -1 to 1), the last of which lies Lookahead() frames after the
	// frame's time, and writes RowBytes() bytes to `rows`. Fewer frames than
	// the window (the start of a file) count as silence before the first;
	// `samples` may be NULL when `frameCount` is 0. Any float is a valid
	// sample: NaN counts as silence and samples beyond 1e12 (infinities
	// included) as 1e12, which shows as full scale. Does nothing unless
	// InitCheck() is B_OK.
	void Analyze(const float* samples, int64 frameCount, uint8* rows);

	// WindowSize() and Lookahead() of an analyzer of `sampleRate`.
	static int32 WindowSizeFor(int32 sampleRate, Timing timing = kCentredOnTheFrame);
	static int32 LookaheadFor(int32 sampleRate, Timing timing = kCentredOnTheFrame);

	// Makes what analyzers of `sampleRate` share (the FFT plans and the
	// tables), so that a program can have it made on a thread of its own
	// while it starts up otherwise. Analyzers made later find it ready;
	// calling it is never needed. Safe from any thread, at any time.
	static void Prepare(int32 sampleRate);

	// The byte of a band whose power, relative to a full-scale sine's, is
	// `relativePower`: 0 at or below kDynamicRange under full scale,
	// kFullScaleByte at and above full scale, linear in decibels between
	// (rounded to nearest), 0 for NaN.
	static uint8 ByteOfPower(float relativePower);

	// Levels in a row: one per bar, then one per band above the bars.
	static constexpr int32 kLevelCount =
		SpectrumBands::kBarCount + SpectrumBands::kBandCount - SpectrumBands::kShownBandCount;

	// The band of level `level`, from Edge(LevelFirstEdge(level)) to
	// Edge(LevelFirstEdge(level + 1)).
	static int32 LevelFirstEdge(int32 level);

private:
	// Where the windows lie in the frames Analyze looks at, for a rate.
	struct Geometry {
		int32 shortSize;  // points of the short transform
		int32 longSize;   // points of the long transform
		int32 decimation; // full-rate frames per point of the long one
		int32 kernelSize; // taps of the decimation filter
		int32 shortStart; // first frame of the short window
		int32 longStart;  // first frame that the long window's filter reads
		int32 windowSize; // frames in all
		int32 lookahead;  // frames after the frame's time
	};

	static Geometry GeometryFor(int32 sampleRate, Timing timing);

	// Entries past the end of the powers and boosts that vector code may
	// read.
	static constexpr int32 kPadding = 4;

	// Bins first to end - 1, where a peak must be above slot `limit` of
	// fLimits to raise a band.
	struct PeakSegment {
		int32 first;
		int32 end;
		int32 limit;
	};

	// One windowed transform and the levels it gives.
	struct Layer {
		int32 size = 0;
		int32 spectrumSize = 0; // bins from 0 Hz to Nyquist
		int32 start = 0;        // see Geometry
		float powerScale = 0;   // FFT power to power relative to full scale
		std::vector<float> window;
		std::vector<float> power; // per bin, relative to full scale
		std::vector<float> boost; // per bin: undoes the decimation's droop
		int32 firstLevel = 0;     // the levels it makes: first to end - 1
		int32 endLevel = 0;
		// Per level: the bins first to end - 1 and their weights at
		// weightStart in fWeights, which sum a band's power.
		std::vector<int32> binFirst;
		std::vector<int32> binEnd;
		std::vector<int32> weightStart;
		std::vector<float> weights;
		// Level edges in bins (kLevelCount + 1), for a tone's position.
		std::vector<float> edges;
		// Per bin: the level whose band holds all of the half bin on
		// either side of it, or -1.
		std::vector<int32> coveringLevel;
		std::vector<PeakSegment> segments; // from peakFirst to peakEnd
		std::vector<int32> candidates;     // room for a peak at every bin
		int32 peakFirst = 1;               // bins where a tone's peak may lie
		int32 peakEnd = 1;
		float* input = NULL;
		float* output = NULL;
		struct fftwf_plan_s* plan = NULL;
	};

	void _MakeLayer(Layer& layer, int32 size, double rate, int32 firstLevel, int32 endLevel,
		const std::vector<double>& droop);
	// Tames one channel's frames into fChannel, silence before the first.
	void _LoadChannel(const float* samples, int64 frameCount, int32 channel);
	// The long window's points, from one channel's WindowSize() frames at
	// `frames`, into `target`.
	void _Decimate(const float* frames, float* target);
	// The same for both channels of stereo frames, into fDecimated: the
	// left channel's points, then the right's.
	void _DecimatePair(const float* frames);
	// Windows layer.size samples `step` floats apart from `source`,
	// transforms them and sets layer.power: false when some power is NaN
	// or infinite.
	bool _Transform(Layer& layer, const float* source, int32 step);
	void _Levels(Layer& layer);

	status_t fInitStatus;
	int32 fSampleRate;
	int32 fChannelCount;
	Geometry fGeometry;
	int32 fWindowSize;
	int32 fLookahead;

	std::vector<float> fChannel;    // one channel's frames, tamed
	std::vector<float> fKernel;     // the decimation filter, then 0 to four taps
	std::vector<float> fPairKernel; // each of its taps twice
	std::vector<float> fDecimated;  // the long window's points, per channel
	Layer fShort;
	Layer fLong;
	float fLevels[kLevelCount];
	float fLimits[kLevelCount + 1];
	float fFloorPower;
};

#endif
