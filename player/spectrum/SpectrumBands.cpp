/*
 * Lays out the spectrum's band edges and looks bands up by frequency; Center and BandOf both take
 * their limits from Edge, so the three agree at a given sample rate.
 */
#include "SpectrumBands.h"

#include <math.h>

float SpectrumBands::Edge(int32 edge, float sampleRate)
{
	if (edge <= kShownBandCount) {
		float ratio = kShownTopFrequency / kLowestFrequency;
		return kLowestFrequency * powf(ratio, (float)edge / kShownBandCount);
	}

	float nyquist = sampleRate / 2.0f;
	if (nyquist <= kShownTopFrequency)
		return kShownTopFrequency;
	if (edge >= kBandCount)
		return nyquist;
	float position = (float)(edge - kShownBandCount) / (kBandCount - kShownBandCount);
	return kShownTopFrequency * powf(nyquist / kShownTopFrequency, position);
}

float SpectrumBands::Center(int32 band, float sampleRate)
{
	return sqrtf(Edge(band, sampleRate) * Edge(band + 1, sampleRate));
}

int32 SpectrumBands::BandOf(float frequency, float sampleRate)
{
	// Written as a negation so that NaN, which fails every comparison, also gives -1.
	if (!(frequency >= Edge(0, sampleRate)) || frequency >= Edge(kBandCount, sampleRate))
		return -1;

	int32 low = 0;
	int32 high = kBandCount;
	// Keeps Edge(low) <= frequency < Edge(high) until the two are neighbours.
	while (high - low > 1) {
		int32 middle = (low + high) / 2;
		if (frequency < Edge(middle, sampleRate))
			high = middle;
		else
			low = middle;
	}
	return low;
}
