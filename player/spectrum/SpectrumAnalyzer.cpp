#include "SpectrumAnalyzer.h"

#include <fftw3.h>
#include <math.h>

#include <algorithm>
#include <mutex>

namespace {

// FFTW's planner keeps global state: every call that makes or destroys a
// plan holds this lock. It is never destroyed, so that analyzers destroyed
// during exit still find it.
std::mutex&
PlannerLock()
{
	static std::mutex* lock = new std::mutex;
	return *lock;
}


// Steps of the tables below over a power ratio from 0 to 1: with linear
// interpolation between them, 256 keep the offset within 0.005 FFT bins and
// the gain within 0.01 dB, far finer than a byte's 0.27 dB.
const int32 kRatioSteps = 256;

// What the FFT bins around a tone's peak tell of the tone. A Hann window
// gives a tone `offset` bins (0 to 0.5) from the peak bin, toward its larger
// neighbour, a neighbour of (1 + offset) / (2 - offset) the peak's
// magnitude, and a peak of sinc(offset) / (1 - offset^2) the tone's own
// magnitude. Both are tabled over the ratio of the neighbour's power to the
// peak's, since Analyze has no time for a sine per peak.
struct PeakTables {
	float offset[kRatioSteps + 1];
	float gain[kRatioSteps + 1];    // to the tone's power from the peak's
	// Above every gain the tables give, interpolation included.
	float maxGain = 0;

	PeakTables()
	{
		for (int32 step = 0; step <= kRatioSteps; step++) {
			double ratio = sqrt((double)step / kRatioSteps);
			double shift = std::min(std::max((2 * ratio - 1) / (1 + ratio), 0.0), 0.5);
			double response = 1.0;
			if (shift > 0)
				response = sin(M_PI * shift) / (M_PI * shift) / (1 - shift * shift);
			offset[step] = (float)shift;
			gain[step] = (float)(1 / (response * response));
			maxGain = std::max(maxGain, gain[step]);
		}
		// Interpolating between two entries stays between them, up to
		// rounding.
		maxGain *= 1.0001f;
	}
};


const PeakTables&
Peaks()
{
	static const PeakTables tables;
	return tables;
}

}	// namespace


SpectrumAnalyzer::SpectrumAnalyzer(int32 sampleRate, int32 channelCount)
	:
	fInitStatus(B_NO_INIT),
	fSampleRate(sampleRate),
	fChannelCount(channelCount),
	fWindowSize(0),
	fSpectrumSize(0),
	fPowerScale(0),
	fFloorPower(0),
	fBands(),
	fInput(NULL),
	fOutput(NULL),
	fPlan(NULL)
{
	if (sampleRate < 1 || channelCount < 1) {
		fInitStatus = B_BAD_VALUE;
		return;
	}

	fWindowSize = WindowSizeFor(sampleRate);
	fSpectrumSize = fWindowSize / 2 + 1;

	// A periodic Hann window, whose sum is exactly half its length.
	fWindow.resize(fWindowSize);
	double sum = 0;
	for (int32 i = 0; i < fWindowSize; i++) {
		fWindow[i] = 0.5f - 0.5f * (float)cos(2.0 * M_PI * i / fWindowSize);
		sum += fWindow[i];
	}
	// A sine of amplitude A on an FFT bin has magnitude A * sum / 2 there.
	float amplitudeScale = (float)(2.0 / sum);
	fPowerScale = amplitudeScale * amplitudeScale;
	fFloorPower = powf(10.0f, -kDynamicRange / 10.0f);

	fPower.resize(fSpectrumSize);
	fBandPower.resize(SpectrumBands::kBandCount);
	_MakeBands();

	{
		std::lock_guard<std::mutex> lock(PlannerLock());
		fInput = fftwf_alloc_real(fWindowSize);
		fOutput = (float*)fftwf_alloc_complex(fSpectrumSize);
		if (fInput != NULL && fOutput != NULL) {
			// Estimated rather than measured: measuring takes long and
			// gives a plan that can differ from run to run.
			fPlan = fftwf_plan_dft_r2c_1d(fWindowSize, fInput, (fftwf_complex*)fOutput,
				FFTW_ESTIMATE);
		}
	}
	fInitStatus = fPlan != NULL ? B_OK : B_NO_MEMORY;
}


SpectrumAnalyzer::~SpectrumAnalyzer()
{
	std::lock_guard<std::mutex> lock(PlannerLock());
	if (fPlan != NULL)
		fftwf_destroy_plan(fPlan);
	fftwf_free(fInput);
	fftwf_free(fOutput);
}


size_t
SpectrumAnalyzer::RowBytes() const
{
	return (size_t)RowCount() * SpectrumBands::kBandCount;
}


int32
SpectrumAnalyzer::WindowSizeFor(int32 sampleRate)
{
	if (sampleRate < 1)
		return kMinWindowSize;
	double ideal = (double)kReferenceWindowSize * sampleRate / kReferenceSampleRate;
	double size = exp2(round(log2(ideal)));
	return (int32)std::min<double>(std::max<double>(size, kMinWindowSize), kMaxWindowSize);
}


void
SpectrumAnalyzer::Analyze(const float* samples, int64 frameCount, uint8* rows)
{
	if (fInitStatus != B_OK)
		return;
	if (samples == NULL || frameCount < 0)
		frameCount = 0;

	for (int32 channel = 0; channel < fChannelCount; channel++) {
		_AnalyzeChannel(samples, frameCount, channel,
			rows + (size_t)channel * SpectrumBands::kBandCount);
	}
}


void
SpectrumAnalyzer::_MakeBands()
{
	float binWidth = (float)fSampleRate / fWindowSize;
	float nyquist = fSpectrumSize - 1;

	fEdges.resize(SpectrumBands::kBandCount + 1);
	for (int32 edge = 0; edge <= SpectrumBands::kBandCount; edge++)
		fEdges[edge] = SpectrumBands::Edge(edge, fSampleRate) / binWidth;

	// The band at each FFT bin, from which a position between bins finds
	// its own in a step or two.
	fBinBands.resize(fSpectrumSize);
	int32 current = -1;
	for (int32 bin = 0; bin < fSpectrumSize; bin++) {
		while (current < SpectrumBands::kBandCount - 1 && bin >= fEdges[current + 1])
			current++;
		fBinBands[bin] = current;
	}

	for (int32 index = 0; index < SpectrumBands::kBandCount; index++) {
		Band& band = fBands[index];
		float low = fEdges[index];
		float high = std::min(fEdges[index + 1], nyquist);
		band.kind = kEmptyBand;
		band.first = 0;
		band.last = 0;
		band.fraction = 0;
		if (low >= nyquist)
			continue;

		if (high - low < 1.0f) {
			float middle = sqrtf(low * high);
			band.kind = kInterpolatedBand;
			band.first = std::min((int32)floorf(middle), fSpectrumSize - 2);
			band.fraction = middle - band.first;
		} else {
			// The bins whose frequency lies in [low, high); the top band
			// also takes the Nyquist bin.
			band.kind = kPeakBand;
			band.first = (int32)ceilf(low);
			band.last = high >= nyquist ? fSpectrumSize - 1 : (int32)ceilf(high) - 1;
		}
	}
}


void
SpectrumAnalyzer::_AnalyzeChannel(const float* samples, int64 frameCount, int32 channel,
	uint8* row)
{
	// The window ends at the last frame; frames before the first are zero.
	int32 missing = (int32)std::max<int64>(0, fWindowSize - frameCount);
	float* __restrict input = fInput;
	const float* __restrict window = fWindow.data();
	for (int32 i = 0; i < missing; i++)
		input[i] = 0;
	if (missing < fWindowSize) {
		const float* __restrict source = samples
			+ (frameCount - (fWindowSize - missing)) * fChannelCount + channel;
		// Mono and stereo with a constant step, which the compiler turns
		// into vector code.
		int32 count = fWindowSize - missing;
		if (fChannelCount == 1) {
			for (int32 i = 0; i < count; i++)
				input[missing + i] = source[i] * window[missing + i];
		} else if (fChannelCount == 2) {
			for (int32 i = 0; i < count; i++)
				input[missing + i] = source[2 * i] * window[missing + i];
		} else {
			for (int32 i = 0; i < count; i++)
				input[missing + i] = source[(size_t)i * fChannelCount] * window[missing + i];
		}
	}

	fftwf_execute(fPlan);

	const float* __restrict output = fOutput;
	float* __restrict powers = fPower.data();
	for (int32 bin = 0; bin < fSpectrumSize; bin++) {
		float real = output[2 * bin];
		float imaginary = output[2 * bin + 1];
		powers[bin] = (real * real + imaginary * imaginary) * fPowerScale;
	}

	for (int32 index = 0; index < SpectrumBands::kBandCount; index++) {
		const Band& band = fBands[index];
		float power = 0;
		if (band.kind == kPeakBand) {
			for (int32 bin = band.first; bin <= band.last; bin++)
				power = std::max(power, fPower[bin]);
		} else if (band.kind == kInterpolatedBand) {
			float magnitude = (1.0f - band.fraction) * sqrtf(fPower[band.first])
				+ band.fraction * sqrtf(fPower[band.first + 1]);
			power = magnitude * magnitude;
		}
		fBandPower[index] = power;
	}

	_AddTonePeaks();

	for (int32 index = 0; index < SpectrumBands::kBandCount; index++)
		row[index] = _ToByte(fBandPower[index]);
}


void
SpectrumAnalyzer::_AddTonePeaks()
{
	// A peak this far below byte 0 stays below it after the correction.
	const float threshold = fFloorPower * 0.5f;
	const PeakTables& tables = Peaks();

	for (int32 bin = 1; bin < fSpectrumSize - 1; bin++) {
		float power = fPower[bin];
		if (!(power > threshold) || !(power > fPower[bin - 1]) || !(power >= fPower[bin + 1]))
			continue;
		// The tone lies within half a bin of its peak. Where all of that is
		// one band already above anything the correction could make of this
		// peak (the common case in bands of several bins), it changes nothing.
		int32 around = fBinBands[bin];
		if (around >= 0 && fEdges[around] <= bin - 0.5f && bin + 0.5f < fEdges[around + 1]
			&& power * tables.maxGain <= fBandPower[around]) {
			continue;
		}

		bool upward = fPower[bin + 1] >= fPower[bin - 1];
		float step = (upward ? fPower[bin + 1] : fPower[bin - 1]) / power * kRatioSteps;
		int32 index = std::min((int32)step, kRatioSteps - 1);
		float fraction = step - index;
		float offset = tables.offset[index]
			+ fraction * (tables.offset[index + 1] - tables.offset[index]);
		float gain = tables.gain[index] + fraction * (tables.gain[index + 1] - tables.gain[index]);

		int32 band = _BandOfPosition(upward ? bin + offset : bin - offset);
		if (band >= 0 && fBands[band].kind != kEmptyBand)
			fBandPower[band] = std::max(fBandPower[band], power * gain);
	}
}


int32
SpectrumAnalyzer::_BandOfPosition(float fftPosition) const
{
	if (fftPosition < fEdges[0] || fftPosition >= fEdges[SpectrumBands::kBandCount])
		return -1;
	int32 band = std::max<int32>(fBinBands[(int32)fftPosition], 0);
	while (band < SpectrumBands::kBandCount - 1 && fftPosition >= fEdges[band + 1])
		band++;
	return band;
}


uint8
SpectrumAnalyzer::_ToByte(float power) const
{
	if (!(power > fFloorPower))
		return 0;
	float decibels = 10.0f * log10f(power);
	float value = (decibels + kDynamicRange) * (kFullScaleByte / kDynamicRange);
	return (uint8)std::min<int32>((int32)(value + 0.5f), kFullScaleByte);
}
