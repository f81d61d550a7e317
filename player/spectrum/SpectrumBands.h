#ifndef ZEDIZAZI_SPECTRUM_BANDS_H
#define ZEDIZAZI_SPECTRUM_BANDS_H

#include <SupportDefs.h>
#include <VisualizationPlugin.h>

/* The frequency bands of a spectrum row. Band b covers the frequencies from
   Edge(b) up to, but not including, Edge(b + 1).

   Bands 0 to 59, the ones an analyzer's twenty bars show, are spaced evenly
   on a logarithmic scale from 40 Hz to 16 kHz: edge k lies at
   40 * 400^(k / 60) Hz, so every band is 1/60 of the 400:1 range, about a
   sixth of an octave. Bands 60 to 75 continue the same way, with their own
   ratio, from 16 kHz up to the Nyquist frequency. When the Nyquist frequency
   is not above 16 kHz, those bands are empty and the shown bands above it get
   no signal. */
class SpectrumBands {
public:
	// Bands in a row; the add-on contract fixes it.
	static constexpr int32 kBandCount = VIS_SPECTRUM_BINS;

	// Bands shown as bars: twenty bars of three bands each.
	static constexpr int32 kShownBandCount = 60;
	static constexpr int32 kBinsPerBar = 3;
	static constexpr int32 kBarCount = kShownBandCount / kBinsPerBar;

	// Lower edge of band 0, in hertz: near the bottom of what speakers play
	// and of what the bars are meant to show.
	static constexpr float kLowestFrequency = 40.0f;

	// Upper edge of the shown bands, in hertz: above it music carries little
	// that the bars would show, and many lossy encoders cut there.
	static constexpr float kShownTopFrequency = 16000.0f;

	// Edge `edge` (0 to kBandCount) in hertz, for audio at `sampleRate`
	// hertz. Edge kBandCount is the Nyquist frequency, or kShownTopFrequency
	// when that is higher.
	static float Edge(int32 edge, float sampleRate);

	// The geometric middle of band `band`, in hertz.
	static float Center(int32 band, float sampleRate);

	// The band that holds `frequency` hertz, or -1 when it lies below
	// kLowestFrequency or at or above the top edge.
	static int32 BandOf(float frequency, float sampleRate);
};

#endif
