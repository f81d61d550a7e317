#include "SpectrumAnalyzer.h"

#include <fftw3.h>
#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// FFTW's planner keeps global state: every call that makes a plan or
// allocates or frees an FFT buffer holds this lock. It is never destroyed,
// so that analyzers destroyed during exit still find it.
std::mutex& PlannerLock()
{
	static std::mutex* lock = new std::mutex;
	return *lock;
}

// The plan for a real FFT of `size` points, made on first use with the
// caller's buffers and then shared: FFTW runs one plan on other buffers of
// the same alignment (fftwf_alloc_* gives all of them the same) from any
// thread at once. Planning is the costliest part of making an analyzer,
// and a process uses few sizes, so plans are never destroyed. Called with
// PlannerLock held.
fftwf_plan SharedPlan(int32 size, float* input, float* output)
{
	static std::vector<std::pair<int32, fftwf_plan>>* plans =
		new std::vector<std::pair<int32, fftwf_plan>>;
	for (const auto& entry : *plans) {
		if (entry.first == size)
			return entry.second;
	}
	// Estimated rather than measured: measuring takes long and gives a
	// plan that can differ from run to run.
	fftwf_plan plan = fftwf_plan_dft_r2c_1d(size, input, (fftwf_complex*)output, FFTW_ESTIMATE);
	if (plan != NULL)
		plans->emplace_back(size, plan);
	return plan;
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
	float gain[kRatioSteps + 1]; // to the tone's power from the peak's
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

const PeakTables& Peaks()
{
	static const PeakTables tables;
	return tables;
}

#if defined(__SSE2__)
// For each mask of four lanes, the set lanes' numbers in order, and how
// many there are.
struct PeakLanes {
	alignas(16) int32 lanes[16][4];
	int32 counts[16];
	int32 below[5]; // the mask of the lanes below 0 to 4

	PeakLanes()
	{
		for (int32 lane = 0; lane <= 4; lane++)
			below[lane] = (1 << lane) - 1;
		for (int32 mask = 0; mask < 16; mask++) {
			counts[mask] = 0;
			for (int32 lane = 0; lane < 4; lane++) {
				lanes[mask][lane] = 0;
				if (mask & (1 << lane))
					lanes[mask][counts[mask]++] = lane;
			}
		}
	}
};

const PeakLanes& Lanes()
{
	static const PeakLanes lanes;
	return lanes;
}
#endif

// The largest sample magnitude analyzed once samples are tamed, 240 dB
// above full scale: far louder than any audio, yet small enough that no
// sum of the largest window's FFT, nor its square, can overflow a float
// (65536 * 1e12 squared is 4e33).
const float kLoudestSample = 1e12f;

// A sample as analyzed when the input holds what no audio does: NaN is
// silence, and louder samples (infinities included) are kLoudestSample,
// which shows as full scale. Written so that the compiler makes vector code
// of it.
inline float Tamed(float value)
{
	float clamped = std::min(std::max(value, -kLoudestSample), kLoudestSample);
	return clamped == clamped ? clamped : 0.0f;
}

// The tone that the peak at FFT bin `bin` of `power` tells of: its offset
// from the bin toward the larger neighbour, and its power to the peak's.
struct Tone {
	bool upward;
	float offset;
	float gain;
};

inline Tone ToneOfPeak(const PeakTables& tables, const float* power, int32 bin)
{
	float peak = power[bin];
	float below = power[bin - 1];
	float above = power[bin + 1];
	bool upward = above >= below;
	float step = (upward ? above : below) / peak * kRatioSteps;
	int32 index = std::min((int32)step, kRatioSteps - 1);
	float fraction = step - index;
	return Tone{upward,
		tables.offset[index] + fraction * (tables.offset[index + 1] - tables.offset[index]),
		tables.gain[index] + fraction * (tables.gain[index + 1] - tables.gain[index])};
}

// The relative power below which a band shows 0.
float FloorPower()
{
	return powf(10.0f, -SpectrumAnalyzer::kDynamicRange / 10.0f);
}

// The byte of a relative power by its definition: decibels, scaled and
// rounded. For finite powers only.
uint8 ByteByDecibels(float power, float floorPower)
{
	if (!(power > floorPower))
		return 0;
	float decibels = 10.0f * log10f(power);
	float value = (decibels + SpectrumAnalyzer::kDynamicRange)
		* (SpectrumAnalyzer::kFullScaleByte / SpectrumAnalyzer::kDynamicRange);
	return (uint8)std::min<int32>((int32)(value + 0.5f), SpectrumAnalyzer::kFullScaleByte);
}

// The least relative power that gives each byte from 1 up, so that a byte
// is the count of these that a power reaches. The byte by decibels only
// grows with the power, every step of it being a rounding of a growing
// value, so the count gives the same byte for every power; each entry is
// found by stepping from an estimate to the exact float where the byte
// changes.
//
// Counting takes two table reads instead of a logarithm: the power's
// exponent and top mantissa bits pick a cell of at most 1/32 of an octave
// (0.14 dB), narrower than a byte's 0.27 dB, which holds at most one step;
// the cell gives the byte at its lowest power, and one comparison adds the
// step inside it.
struct ByteSteps {
	// Mantissa bits of a cell: 5, for 32 cells an octave.
	static constexpr int32 kCellShift = 23 - 5;

	// least[b] is the least power that gives byte b, from 1 to 255; the
	// ends are bounds.
	float least[257];
	uint32 firstCell; // the cell of the floor power
	std::vector<uint8> cellBytes;

	ByteSteps()
	{
		const float floorPower = FloorPower();
		least[0] = -INFINITY;
		least[256] = INFINITY;
		for (int32 byte = 1; byte <= SpectrumAnalyzer::kFullScaleByte; byte++) {
			double decibels =
				(byte - 0.5) * SpectrumAnalyzer::kDynamicRange / SpectrumAnalyzer::kFullScaleByte
				- SpectrumAnalyzer::kDynamicRange;
			float power = std::max((float)pow(10.0, decibels / 10.0), floorPower);
			uint32 bits = BitsOf(power);
			while (ByteByDecibels(FloatOfBits(bits - 1), floorPower) >= byte)
				bits--;
			while (ByteByDecibels(FloatOfBits(bits), floorPower) < byte)
				bits++;
			least[byte] = FloatOfBits(bits);
		}

		// From the floor's cell to the first cell wholly at the top byte.
		firstCell = BitsOf(floorPower) >> kCellShift;
		uint32 lastCell = BitsOf(least[SpectrumAnalyzer::kFullScaleByte]) >> kCellShift;
		for (uint32 cell = firstCell; cell <= lastCell + 1; cell++)
			cellBytes.push_back(Count(FloatOfBits(cell << kCellShift)));
	}

	// The steps at or below `power`, by binary search.
	uint8 Count(float power) const
	{
		int32 byte = 0;
		for (int32 step = 128; step > 0; step >>= 1)
			byte += power >= least[byte + step] ? step : 0;
		return (uint8)byte;
	}

	static uint32 BitsOf(float value)
	{
		uint32 bits;
		memcpy(&bits, &value, sizeof(bits));
		return bits;
	}

	static float FloatOfBits(uint32 bits)
	{
		float value;
		memcpy(&value, &bits, sizeof(value));
		return value;
	}
};

const ByteSteps& Steps()
{
	static const ByteSteps steps;
	return steps;
}

// ByteOfPower with the tables at hand.
inline uint8 ByteOf(const ByteSteps& steps, float relativePower)
{
	if (!(relativePower >= steps.least[1]))
		return 0;
	// Positive from here, infinity included: the bits order as the powers
	// do, and every cell past the table's last is at the top byte.
	uint32 cell = std::min<uint32>(
		(ByteSteps::BitsOf(relativePower) >> ByteSteps::kCellShift) - steps.firstCell,
		(uint32)steps.cellBytes.size() - 1);
	int32 byte = steps.cellBytes[cell];
	byte += relativePower >= steps.least[byte + 1];
	return (uint8)std::min<int32>(byte, SpectrumAnalyzer::kFullScaleByte);
}

// The largest of `count` powers and 0, as std::max takes it one by one.
// Powers are never -0 (sums of squares), and NaN loses every comparison
// either way, so the order of the comparisons changes nothing.
float MaxPower(const float* powers, int32 count)
{
	float best = 0;
	int32 i = 0;
#if defined(__SSE2__)
	if (count >= 8) {
		// _mm_max_ps(x, a) is x > a ? x : a, lane by lane.
		__m128 low = _mm_setzero_ps();
		__m128 high = _mm_setzero_ps();
		for (; i + 8 <= count; i += 8) {
			low = _mm_max_ps(_mm_loadu_ps(powers + i), low);
			high = _mm_max_ps(_mm_loadu_ps(powers + i + 4), high);
		}
		float lanes[4];
		_mm_storeu_ps(lanes, _mm_max_ps(high, low));
		for (float lane : lanes)
			best = std::max(best, lane);
	}
#endif
	for (; i < count; i++)
		best = std::max(best, powers[i]);
	return best;
}

} // namespace

SpectrumAnalyzer::SpectrumAnalyzer(int32 sampleRate, int32 channelCount)
	: fInitStatus(B_NO_INIT), fSampleRate(sampleRate), fChannelCount(channelCount), fWindowSize(0),
	  fSpectrumSize(0), fPowerScale(0), fFloorPower(0), fBands(), fSubSteps(1), fTargets(),
	  fInput(NULL), fSecondInput(NULL), fOutput(NULL), fPlan(NULL)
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
	fFloorPower = FloorPower();

	fPower.assign(fSpectrumSize + kPowerPadding, 0.0f);
	fBandPower.assign(SpectrumBands::kBandCount + 2, 0.0f);
	fBandPower[kNoLimit] = -1.0f;
	_MakeBands();
	_MakeTonePeakTables();
	// The shared tables, built now rather than in the first Analyze.
	Peaks();
	Steps();
#if defined(__SSE2__)
	Lanes();
#endif

	{
		std::lock_guard<std::mutex> lock(PlannerLock());
		fInput = fftwf_alloc_real(fWindowSize);
		if (channelCount == 2)
			fSecondInput = fftwf_alloc_real(fWindowSize);
		fOutput = (float*)fftwf_alloc_complex(fSpectrumSize);
		if (fInput != NULL && fOutput != NULL && (channelCount != 2 || fSecondInput != NULL))
			fPlan = SharedPlan(fWindowSize, fInput, fOutput);
	}
	fInitStatus = fPlan != NULL ? B_OK : B_NO_MEMORY;
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
	std::lock_guard<std::mutex> lock(PlannerLock());
	fftwf_free(fInput);
	fftwf_free(fSecondInput);
	fftwf_free(fOutput);
}

size_t SpectrumAnalyzer::RowBytes() const
{
	return (size_t)RowCount() * SpectrumBands::kBandCount;
}

int32 SpectrumAnalyzer::WindowSizeFor(int32 sampleRate)
{
	if (sampleRate < 1)
		return kMinWindowSize;
	double ideal = (double)kReferenceWindowSize * sampleRate / kReferenceSampleRate;
	double size = exp2(round(log2(ideal)));
	return (int32)std::min<double>(std::max<double>(size, kMinWindowSize), kMaxWindowSize);
}

void SpectrumAnalyzer::Prepare(int32 sampleRate)
{
	Peaks();
	Steps();
#if defined(__SSE2__)
	Lanes();
#endif
	int32 size = WindowSizeFor(sampleRate);
	std::lock_guard<std::mutex> lock(PlannerLock());
	// Buffers from the same allocator as every analyzer's, so of the same
	// alignment, which is all that running the plan on others needs.
	float* input = fftwf_alloc_real(size);
	float* output = (float*)fftwf_alloc_complex(size / 2 + 1);
	if (input != NULL && output != NULL)
		SharedPlan(size, input, output);
	fftwf_free(input);
	fftwf_free(output);
}

uint8 SpectrumAnalyzer::ByteOfPower(float relativePower)
{
	return ByteOf(Steps(), relativePower);
}

void SpectrumAnalyzer::Analyze(const float* samples, int64 frameCount, uint8* rows)
{
	if (fInitStatus != B_OK)
		return;
	if (samples == NULL || frameCount < 0)
		frameCount = 0;

	// Stereo frames are windowed in one pass for both channels, so that
	// every sample is read once.
	if (fChannelCount == 2)
		_WindowPair(samples, frameCount);
	for (int32 channel = 0; channel < fChannelCount; channel++) {
		const float* windowed = NULL;
		if (fChannelCount == 2)
			windowed = channel == 0 ? fInput : fSecondInput;
		_AnalyzeChannel(samples, frameCount, channel, windowed,
			rows + (size_t)channel * SpectrumBands::kBandCount);
	}
}

void SpectrumAnalyzer::_MakeBands()
{
	float binWidth = (float)fSampleRate / fWindowSize;
	float nyquist = fSpectrumSize - 1;

	fEdges.resize(SpectrumBands::kBandCount + 2);
	for (int32 edge = 0; edge <= SpectrumBands::kBandCount; edge++)
		fEdges[edge] = SpectrumBands::Edge(edge, fSampleRate) / binWidth;
	fEdges[SpectrumBands::kBandCount + 1] = INFINITY;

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

void SpectrumAnalyzer::_MakeTonePeakTables()
{
	const int32 bands = SpectrumBands::kBandCount;

	// The segments of bins that share a limit, from bin 1 to the one below
	// Nyquist: those wholly inside one band take its slot.
	fPeakSegments.clear();
	for (int32 bin = 1; bin < fSpectrumSize - 1; bin++) {
		int32 around = fBinBands[bin];
		bool covered =
			around >= 0 && fEdges[around] <= bin - 0.5f && bin + 0.5f < fEdges[around + 1];
		int32 limit = covered ? around : kNoLimit;
		if (fPeakSegments.empty() || fPeakSegments.back().limit != limit)
			fPeakSegments.push_back(PeakSegment{bin, bin + 1, limit});
		else
			fPeakSegments.back().end = bin + 1;
	}

	// Steps of a power of two, so that scaling a position is exact, and
	// fine enough that a step holds at most one edge, up to a table of
	// about 128 KB for the largest windows.
	float narrowest = INFINITY;
	for (int32 band = 0; band < bands; band++) {
		if (fEdges[band + 1] > fEdges[band])
			narrowest = std::min(narrowest, fEdges[band + 1] - fEdges[band]);
	}
	int32 limit = std::max<int32>(1, (1 << 17) / fSpectrumSize);
	fSubSteps = 1;
	while (fSubSteps < limit && fSubSteps * narrowest < 1.0f)
		fSubSteps *= 2;

	// Positions reach up to half a bin past the last bin; the table covers
	// one bin more.
	// Step k holds the last band whose lower edge is at most k / fSubSteps,
	// so band b holds the steps from its edge times fSubSteps (exact, being
	// a power of two), rounded up, to the next band's; those below the
	// first edge take band 0.
	int32 size = (fSpectrumSize + 1) * fSubSteps;
	fSubBands.resize(size);
	int32 start = 0;
	for (int32 band = 0; band < bands; band++) {
		int32 end = size;
		if (band + 1 < bands) {
			float next = ceilf(fEdges[band + 1] * fSubSteps);
			end = next < size ? std::max<int32>((int32)next, start) : size;
		}
		std::fill(fSubBands.begin() + start, fSubBands.begin() + end, (uint8)band);
		start = end;
	}

	for (int32 index = 0; index < bands; index++)
		fTargets[index] = (uint8)(fBands[index].kind != kEmptyBand ? index : kNoBand);
	fTargets[kNoBand] = kNoBand;
	fTargets[kNoLimit] = kNoBand;

	fPeakBins.resize(fSpectrumSize + kPowerPadding);
	fEdgePeakBins.resize(fSpectrumSize + kPowerPadding);
}

void SpectrumAnalyzer::_AnalyzeChannel(
	const float* samples, int64 frameCount, int32 channel, const float* windowed, uint8* row)
{
	// Samples of NaN, infinity or beyond anything audio holds make powers
	// of NaN or infinity; those, and only those, are analyzed again with
	// such samples tamed, so that ordinary audio pays for one check only.
	if (!_Transform(samples, frameCount, channel, windowed, false))
		_Transform(samples, frameCount, channel, NULL, true);

	_BandPowers();
	_AddTonePeaks();

	const ByteSteps& steps = Steps();
	for (int32 index = 0; index < SpectrumBands::kBandCount; index++)
		row[index] = ByteOf(steps, fBandPower[index]);
}

template <bool kTamed>
void SpectrumAnalyzer::_Window(const float* samples, int64 frameCount, int32 channel)
{
	// The window ends at the last frame; frames before the first are zero.
	int32 missing = (int32)std::max<int64>(0, fWindowSize - frameCount);
	float* __restrict input = fInput;
	const float* __restrict window = fWindow.data();
	for (int32 i = 0; i < missing; i++)
		input[i] = 0;
	if (missing == fWindowSize)
		return;

	const float* __restrict source =
		samples + (frameCount - (fWindowSize - missing)) * fChannelCount + channel;
	// Mono and stereo with a constant step, which the compiler turns into
	// vector code.
	int32 count = fWindowSize - missing;
	if (fChannelCount == 1) {
		for (int32 i = 0; i < count; i++)
			input[missing + i] = (kTamed ? Tamed(source[i]) : source[i]) * window[missing + i];
	} else if (fChannelCount == 2) {
		for (int32 i = 0; i < count; i++) {
			input[missing + i] =
				(kTamed ? Tamed(source[2 * i]) : source[2 * i]) * window[missing + i];
		}
	} else {
		for (int32 i = 0; i < count; i++) {
			float sample = source[(size_t)i * fChannelCount];
			input[missing + i] = (kTamed ? Tamed(sample) : sample) * window[missing + i];
		}
	}
}

void SpectrumAnalyzer::_WindowPair(const float* samples, int64 frameCount)
{
	int32 missing = (int32)std::max<int64>(0, fWindowSize - frameCount);
	float* __restrict first = fInput;
	float* __restrict second = fSecondInput;
	const float* __restrict window = fWindow.data();
	for (int32 i = 0; i < missing; i++) {
		first[i] = 0;
		second[i] = 0;
	}
	if (missing == fWindowSize)
		return;
	int32 count = fWindowSize - missing;
	const float* __restrict source = samples + (frameCount - count) * 2;
	for (int32 i = 0; i < count; i++) {
		first[missing + i] = source[2 * i] * window[missing + i];
		second[missing + i] = source[2 * i + 1] * window[missing + i];
	}
}

bool SpectrumAnalyzer::_Transform(
	const float* samples, int64 frameCount, int32 channel, const float* windowed, bool tamed)
{
	if (tamed)
		_Window<true>(samples, frameCount, channel);
	else if (windowed == NULL)
		_Window<false>(samples, frameCount, channel);
	// FFTW takes the input as writable, but an out-of-place real transform
	// leaves it as it is.
	float* input = windowed != NULL && !tamed ? (float*)windowed : fInput;
	fftwf_execute_dft_r2c(fPlan, input, (fftwf_complex*)fOutput);

	// The powers, and whether all are finite: !(power <= FLT_MAX) holds
	// for NaN and infinity alike.
	const float* __restrict output = fOutput;
	float* __restrict powers = fPower.data();
	const float scale = fPowerScale;
	int32 bin = 0;
	bool finite = true;
#if defined(__SSE2__)
	// Four bins at a time, with the same operations in the same order.
	const __m128 scales = _mm_set1_ps(scale);
	const __m128 largest = _mm_set1_ps(FLT_MAX);
	__m128 bad = _mm_setzero_ps();
	for (; bin + 4 <= fSpectrumSize; bin += 4) {
		__m128 low = _mm_loadu_ps(output + 2 * bin);
		__m128 high = _mm_loadu_ps(output + 2 * bin + 4);
		__m128 real = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
		__m128 imaginary = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
		__m128 power = _mm_mul_ps(
			_mm_add_ps(_mm_mul_ps(real, real), _mm_mul_ps(imaginary, imaginary)), scales);
		_mm_storeu_ps(powers + bin, power);
		bad = _mm_or_ps(bad, _mm_cmpnle_ps(power, largest));
	}
	finite = _mm_movemask_ps(bad) == 0;
#endif
	for (; bin < fSpectrumSize; bin++) {
		float real = output[2 * bin];
		float imaginary = output[2 * bin + 1];
		powers[bin] = (real * real + imaginary * imaginary) * scale;
		finite &= powers[bin] <= FLT_MAX;
	}
	return finite;
}

void SpectrumAnalyzer::_BandPowers()
{
	for (int32 index = 0; index < SpectrumBands::kBandCount; index++) {
		const Band& band = fBands[index];
		float power = 0;
		if (band.kind == kPeakBand) {
			power = MaxPower(fPower.data() + band.first, band.last - band.first + 1);
		} else if (band.kind == kInterpolatedBand) {
			float magnitude = (1.0f - band.fraction) * sqrtf(fPower[band.first])
				+ band.fraction * sqrtf(fPower[band.first + 1]);
			power = magnitude * magnitude;
		}
		fBandPower[index] = power;
	}
}

void SpectrumAnalyzer::_AddTonePeaks()
{
	// A peak this far below byte 0 stays below it after the correction.
	const float threshold = fFloorPower * 0.5f;
	const PeakTables& tables = Peaks();
	const float* __restrict power = fPower.data();
	float* __restrict bandPower = fBandPower.data();

	// First pass, without branches: the local peaks that the correction
	// may raise a band with, in two lists: those whose half bin on either
	// side lies all in one band (then the tone's band), and the others.
	// Where that one band is already above anything the correction could
	// make of the peak (the common case in bands of several bins), the
	// correction would change nothing, so the peak is left out. Every
	// correction only raises a band to a maximum, so which peaks go first
	// does not matter either.
	int32* __restrict lists[2] = {fPeakBins.data(), fEdgePeakBins.data()};
	int32 counts[2] = {0, 0};
#if defined(__SSE2__)
	const PeakLanes& lanes = Lanes();
	const __m128 thresholds = _mm_set1_ps(threshold);
	const __m128 gains = _mm_set1_ps(tables.maxGain);
#endif
	for (const PeakSegment& segment : fPeakSegments) {
		const int32 which = segment.limit == kNoLimit ? 1 : 0;
		int32* __restrict peaks = lists[which];
		int32 count = counts[which];
		int32 bin = segment.first;
#if defined(__SSE2__)
		// Four bins at a time, the last lanes of a segment's last four
		// masked off (fPower's padding keeps the reads inside it); the set
		// lanes' bins are stored at once from a table, and the count moves
		// by as many.
		const __m128 limits = _mm_set1_ps(bandPower[segment.limit]);
		for (; bin < segment.end; bin += 4) {
			__m128 peak = _mm_loadu_ps(power + bin);
			__m128 raises = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(peak, thresholds),
										   _mm_cmpgt_ps(peak, _mm_loadu_ps(power + bin - 1))),
				_mm_and_ps(_mm_cmpge_ps(peak, _mm_loadu_ps(power + bin + 1)),
					_mm_cmpnle_ps(_mm_mul_ps(peak, gains), limits)));
			int32 mask = _mm_movemask_ps(raises) & lanes.below[std::min(segment.end - bin, 4)];
			_mm_storeu_si128((__m128i*)(peaks + count),
				_mm_add_epi32(
					_mm_set1_epi32(bin), _mm_load_si128((const __m128i*)lanes.lanes[mask])));
			count += lanes.counts[mask];
		}
#else
		const float limit = bandPower[segment.limit];
		for (; bin < segment.end; bin++) {
			float peak = power[bin];
			bool raises = (peak > threshold) & (peak > power[bin - 1]) & (peak >= power[bin + 1])
				& !(peak * tables.maxGain <= limit);
			peaks[count] = bin;
			count += raises;
		}
#endif
		counts[which] = count;
	}

	// Second pass: the tone that each peak tells of, at its true level in
	// the band of its true position; for the peaks of the first list, that
	// is the band around them.
	for (int32 i = 0; i < counts[0]; i++) {
		int32 bin = lists[0][i];
		int32 band = fBinBands[bin];
		float tone = power[bin] * ToneOfPeak(tables, power, bin).gain;
		bandPower[band] = std::max(bandPower[band], tone);
	}
	for (int32 i = 0; i < counts[1]; i++) {
		int32 bin = lists[1][i];
		Tone tone = ToneOfPeak(tables, power, bin);
		int32 target = _TargetOfPosition(tone.upward ? bin + tone.offset : bin - tone.offset);
		bandPower[target] = std::max(bandPower[target], power[bin] * tone.gain);
	}
}

int32 SpectrumAnalyzer::_TargetOfPosition(float fftPosition) const
{
	// Both comparisons, without a branch between them.
	bool inside =
		((int)(fftPosition >= fEdges[0]) & (int)(fftPosition < fEdges[SpectrumBands::kBandCount]))
		!= 0;
	int32 sub = std::min((int32)(fftPosition * fSubSteps), (int32)fSubBands.size() - 1);
	int32 band = fSubBands[sub];
	// The steps are fine enough for one edge at most, but the rare position
	// past two edges in one step still finds its band.
	band += fftPosition >= fEdges[band + 1];
	while (fftPosition >= fEdges[band + 1])
		band++;
	return inside ? fTargets[band] : kNoBand;
}
