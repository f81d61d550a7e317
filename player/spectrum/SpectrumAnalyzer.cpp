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

#if defined(__SSE2__)
// Tamed, four at a time: NaN's bits cleared to 0 first, then the clamp.
inline __m128 TamedVector(__m128 value)
{
	const __m128 loudest = _mm_set1_ps(kLoudestSample);
	value = _mm_and_ps(value, _mm_cmpord_ps(value, value));
	return _mm_min_ps(_mm_max_ps(value, _mm_sub_ps(_mm_setzero_ps(), loudest)), loudest);
}
#endif

// The sum of `count` products of `a` and `b`, in four running sums (lane
// by lane, then the lanes in pairs) whatever the instructions.
inline float DotProduct(const float* a, const float* b, int32 count)
{
	int32 i = 0;
#if defined(__SSE2__)
	__m128 sums = _mm_setzero_ps();
	for (; i + 4 <= count; i += 4)
		sums = _mm_add_ps(sums, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
	float lanes[4];
	_mm_storeu_ps(lanes, sums);
#else
	float lanes[4] = {0, 0, 0, 0};
	for (; i + 4 <= count; i += 4) {
		for (int32 lane = 0; lane < 4; lane++)
			lanes[lane] += a[i + lane] * b[i + lane];
	}
#endif
	for (; i < count; i++)
		lanes[0] += a[i] * b[i];
	return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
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

// The nearest size to `ideal`, from `low` to `high` and a multiple of
// `multiple`, that is a power of two times 1, 3, 5 or 15: sizes the FFT
// library transforms about as fast as powers of two (other factors cost up
// to twice as much), dense enough that a window keeps its duration within
// 8% at every rate, a fraction of a frame.
int32 FastSize(double ideal, int32 low, int32 high, int32 multiple)
{
	int32 best = low;
	double bestDistance = INFINITY;
	for (int32 size = low; size <= high; size += multiple) {
		int32 rest = size;
		while (rest % 2 == 0)
			rest /= 2;
		if (15 % rest != 0)
			continue;
		double distance = fabs(log((double)size / ideal));
		if (distance < bestDistance) {
			bestDistance = distance;
			best = size;
		}
		if (size > ideal)
			break;
	}
	return best;
}

// The lowest rate of the long window's points: its filter must keep all of
// the long window's bars (up to 325 Hz) and remove what would fold onto
// them, from this rate less 325 Hz up; three boxcars of the decimation's
// length take that down by 55 dB or more, below a quarter of a full-scale
// tone's bar.
const double kLowestLongRate = 3000.0;

// The most full-rate frames per point of the long window: 192 kHz audio
// takes 64, and at rates far beyond any audio's the long window shortens
// rather than reaching over millions of frames.
const int32 kMostDecimation = 64;

// The decimation filter: kBoxcars boxcars of `decimation` taps, one after
// the other, a filter of kBoxcars * (decimation - 1) + 1 taps whose zeros lie
// at every multiple of the decimated rate, where what folds onto the low
// bars comes from.
const int32 kBoxcars = 3;

// The decimation filter's power gain at `frequency` (in cycles per frame
// at the full rate).
double DecimationGain(int32 decimation, double frequency)
{
	if (decimation == 1 || frequency == 0)
		return 1.0;
	double amplitude = sin(M_PI * frequency * decimation) / (decimation * sin(M_PI * frequency));
	return pow(amplitude * amplitude, kBoxcars);
}

// A periodic Hann window, whose peak lies at size / 2 and which is
// symmetric about it.
std::vector<float> HannWindow(int32 size)
{
	std::vector<float> window(size);
	for (int32 i = 0; i < size; i++)
		window[i] = (float)(0.5 - 0.5 * cos(2.0 * M_PI * i / size));
	return window;
}

} // namespace

int32 SpectrumAnalyzer::LevelFirstEdge(int32 level)
{
	if (level <= SpectrumBands::kBarCount)
		return level * SpectrumBands::kBinsPerBar;
	return SpectrumBands::kShownBandCount + level - SpectrumBands::kBarCount;
}

SpectrumAnalyzer::Geometry SpectrumAnalyzer::GeometryFor(int32 sampleRate, Timing timing)
{
	Geometry geometry = {};
	double rate = std::max(sampleRate, 1);
	geometry.shortSize =
		FastSize(kShortWindowSeconds * rate, kMinTransformSize, kMaxTransformSize, 2);
	geometry.decimation = 1;
	while (geometry.decimation < kMostDecimation
		&& rate / (2 * geometry.decimation) >= kLowestLongRate)
		geometry.decimation *= 2;
	// A multiple of eight, for the decimation's eight points at a time.
	geometry.longSize = FastSize(
		kLongWindowSeconds * rate / geometry.decimation, kMinTransformSize, kMaxTransformSize, 8);
	geometry.kernelSize = kBoxcars * (geometry.decimation - 1) + 1;
	// Read four taps at a time, those past the filter's being 0.
	const int32 paddedKernel = (geometry.kernelSize + 3) / 4 * 4;

	// Frames the long window's filter reads, from its first point's to its
	// last's.
	const int32 longSpan = geometry.decimation * (geometry.longSize - 1) + paddedKernel;
	if (timing == kEndingAtTheFrame) {
		// Both windows end at the last frames: the long one's filter at the
		// last, the short one a frame before it, since its stereo loads read
		// a float past its last frame.
		geometry.windowSize = std::max(geometry.shortSize + 1, longSpan);
		geometry.shortStart = geometry.windowSize - 1 - geometry.shortSize;
		geometry.longStart = geometry.windowSize - longSpan;
		geometry.lookahead = 0;
		return geometry;
	}
	// Frame `centre` is the frame's time: the peak of both windows.
	const int32 longReach =
		geometry.decimation * (geometry.longSize / 2) + (geometry.kernelSize - 1) / 2;
	const int32 centre = std::max(geometry.shortSize / 2, longReach);
	geometry.shortStart = centre - geometry.shortSize / 2;
	geometry.longStart = centre - longReach;
	const int32 shortLast = geometry.shortStart + geometry.shortSize - 1;
	const int32 longLast = geometry.longStart + longSpan - 1;
	geometry.windowSize = std::max(shortLast, longLast) + 1;
	geometry.lookahead = geometry.windowSize - 1 - centre;
	return geometry;
}

int32 SpectrumAnalyzer::WindowSizeFor(int32 sampleRate, Timing timing)
{
	return GeometryFor(sampleRate, timing).windowSize;
}

int32 SpectrumAnalyzer::LookaheadFor(int32 sampleRate, Timing timing)
{
	return GeometryFor(sampleRate, timing).lookahead;
}

SpectrumAnalyzer::SpectrumAnalyzer(int32 sampleRate, int32 channelCount, Timing timing)
	: fInitStatus(B_NO_INIT), fSampleRate(sampleRate), fChannelCount(channelCount), fGeometry(),
	  fWindowSize(0), fLookahead(0), fLevels(), fFloorPower(FloorPower())
{
	if (sampleRate < 1 || channelCount < 1) {
		fInitStatus = B_BAD_VALUE;
		return;
	}

	fGeometry = GeometryFor(sampleRate, timing);
	fWindowSize = fGeometry.windowSize;
	fLookahead = fGeometry.lookahead;
	fChannel.assign(fWindowSize, 0.0f);
	fDecimated.assign(2 * (size_t)fGeometry.longSize, 0.0f);

	// The filter, its taps summing to 1.
	const int32 decimation = fGeometry.decimation;
	std::vector<double> kernel(1, 1.0);
	for (int32 pass = 0; decimation > 1 && pass < kBoxcars; pass++) {
		std::vector<double> next(kernel.size() + decimation - 1, 0.0);
		for (size_t i = 0; i < kernel.size(); i++) {
			for (int32 j = 0; j < decimation; j++)
				next[i + j] += kernel[i] / decimation;
		}
		kernel.swap(next);
	}
	fKernel.assign(kernel.begin(), kernel.end());
	fKernel.resize((fKernel.size() + 3) / 4 * 4, 0.0f);
	// For stereo frames, each tap twice: the left and right samples of a
	// frame take the same weight.
	for (float tap : fKernel) {
		fPairKernel.push_back(tap);
		fPairKernel.push_back(tap);
	}

	std::vector<double> flat(fGeometry.shortSize / 2 + 1, 1.0);
	std::vector<double> droop(fGeometry.longSize / 2 + 1, 1.0);
	for (int32 bin = 0; bin < (int32)droop.size(); bin++) {
		double frequency = (double)bin / fGeometry.longSize / decimation;
		droop[bin] = DecimationGain(decimation, frequency);
	}

	fShort.start = fGeometry.shortStart;
	fLong.start = fGeometry.longStart;
	_MakeLayer(fShort, fGeometry.shortSize, sampleRate, kLongWindowBars, kLevelCount, flat);
	_MakeLayer(
		fLong, fGeometry.longSize, (double)sampleRate / decimation, 0, kLongWindowBars, droop);
	// The shared tables, built now rather than in the first Analyze.
	Peaks();
	Steps();

	bool planned = true;
	{
		std::lock_guard<std::mutex> lock(PlannerLock());
		for (Layer* layer : {&fShort, &fLong}) {
			layer->input = fftwf_alloc_real(layer->size);
			layer->output = (float*)fftwf_alloc_complex(layer->spectrumSize);
			if (layer->input != NULL && layer->output != NULL)
				layer->plan = SharedPlan(layer->size, layer->input, layer->output);
			planned = planned && layer->plan != NULL;
		}
	}
	fInitStatus = planned ? B_OK : B_NO_MEMORY;
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
	std::lock_guard<std::mutex> lock(PlannerLock());
	for (Layer* layer : {&fShort, &fLong}) {
		fftwf_free(layer->input);
		fftwf_free(layer->output);
	}
}

void SpectrumAnalyzer::_MakeLayer(Layer& layer, int32 size, double rate, int32 firstLevel,
	int32 endLevel, const std::vector<double>& droop)
{
	layer.size = size;
	layer.spectrumSize = size / 2 + 1;
	layer.firstLevel = firstLevel;
	layer.endLevel = endLevel;
	layer.window = HannWindow(size);
	double sum = 0;
	double squares = 0;
	for (float value : layer.window) {
		sum += value;
		squares += (double)value * value;
	}
	// A sine of amplitude A on a bin has magnitude A * sum / 2 there; its
	// power spreads over bins that add up to `equivalentBins` times that.
	layer.powerScale = (float)(4.0 / (sum * sum));
	const double equivalentBins = size * squares / (sum * sum);
	layer.power.assign(layer.spectrumSize + kPadding, 0.0f);
	layer.boost.assign(layer.spectrumSize + kPadding, 0.0f);
	for (int32 bin = 0; bin < layer.spectrumSize; bin++)
		layer.boost[bin] = (float)(1.0 / std::max(droop[bin], 1e-30));

	const double binWidth = rate / size;
	const double nyquist = size / 2;
	layer.edges.resize(kLevelCount + 1);
	for (int32 level = 0; level <= kLevelCount; level++)
		layer.edges[level] =
			(float)(SpectrumBands::Edge(LevelFirstEdge(level), rate * 1.0) / binWidth);

	layer.binFirst.assign(kLevelCount, 0);
	layer.binEnd.assign(kLevelCount, 0);
	layer.weightStart.assign(kLevelCount, 0);
	layer.weights.clear();
	for (int32 level = firstLevel; level < endLevel; level++) {
		double low = layer.edges[level];
		double high = std::min<double>(layer.edges[level + 1], nyquist);
		layer.weightStart[level] = (int32)layer.weights.size();
		if (!(low < high))
			continue;
		// Bin k stands for the frequencies from k - 1/2 to k + 1/2 (the
		// Nyquist bin for the half below it), and weighs as much of that
		// as lies in the band.
		int32 first = (int32)floor(low + 0.5);
		int32 last = std::min((int32)ceil(high - 0.5), layer.spectrumSize - 1);
		layer.binFirst[level] = first;
		layer.binEnd[level] = last + 1;
		for (int32 bin = first; bin <= last; bin++) {
			double overlap = std::min<double>(high, bin + 0.5) - std::max<double>(low, bin - 0.5);
			overlap = std::max(overlap, 0.0);
			layer.weights.push_back((float)(overlap / equivalentBins * layer.boost[bin]));
		}
	}

	layer.coveringLevel.assign(layer.spectrumSize, -1);
	for (int32 bin = 0; bin < layer.spectrumSize; bin++) {
		for (int32 level = firstLevel; level < endLevel; level++) {
			if (layer.edges[level] <= bin - 0.5f && bin + 0.5f < layer.edges[level + 1]
				&& bin + 0.5f <= nyquist)
				layer.coveringLevel[bin] = level;
		}
	}
	layer.peakFirst = std::max<int32>(1, (int32)floorf(layer.edges[firstLevel] - 0.5f));
	layer.peakEnd = std::min<int32>(
		layer.spectrumSize - 1, (int32)std::min<double>(ceil(layer.edges[endLevel] + 1.5), 1e9));
	layer.peakEnd = std::max(layer.peakEnd, layer.peakFirst);
	// Runs of bins that share the slot of fLimits a peak there must be
	// above: the band that holds the half bin on either side, or none.
	layer.segments.clear();
	for (int32 bin = layer.peakFirst; bin < layer.peakEnd; bin++) {
		int32 limit = layer.coveringLevel[bin] >= 0 ? layer.coveringLevel[bin] : kLevelCount;
		if (layer.segments.empty() || layer.segments.back().limit != limit)
			layer.segments.push_back(PeakSegment{bin, bin + 1, limit});
		else
			layer.segments.back().end = bin + 1;
	}
	layer.candidates.assign(layer.spectrumSize, 0);
}

size_t SpectrumAnalyzer::RowBytes() const
{
	return (size_t)RowCount() * SpectrumBands::kBandCount;
}

void SpectrumAnalyzer::Prepare(int32 sampleRate)
{
	Peaks();
	Steps();
	// Both timings take transforms of the same sizes.
	Geometry geometry = GeometryFor(sampleRate, kCentredOnTheFrame);
	std::lock_guard<std::mutex> lock(PlannerLock());
	for (int32 size : {geometry.shortSize, geometry.longSize}) {
		// Buffers from the same allocator as every analyzer's, so of the
		// same alignment, which is all that running the plan on others
		// needs.
		float* input = fftwf_alloc_real(size);
		float* output = (float*)fftwf_alloc_complex(size / 2 + 1);
		if (input != NULL && output != NULL)
			SharedPlan(size, input, output);
		fftwf_free(input);
		fftwf_free(output);
	}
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

	// Ordinary audio is analyzed as it is; a channel whose powers come out
	// NaN or infinite (NaN samples, or samples far beyond anything audio
	// holds) is analyzed again with its samples tamed, which changes
	// nothing else: a tamed sample beyond full scale still fills every band.
	// Windows not filled by the frames given take that path too.
	const bool whole = frameCount >= fWindowSize;
	const float* frames =
		whole ? samples + (size_t)(frameCount - fWindowSize) * fChannelCount : NULL;
	if (whole && fChannelCount == 2)
		_DecimatePair(frames);
	const ByteSteps& steps = Steps();
	for (int32 channel = 0; channel < fChannelCount; channel++) {
		bool finite = false;
		if (whole && fChannelCount <= 2) {
			const float* decimated = fDecimated.data() + (size_t)channel * fLong.size;
			if (fChannelCount == 1)
				_Decimate(frames, fDecimated.data());
			bool shortFinite = _Transform(
				fShort, frames + (size_t)fShort.start * fChannelCount + channel, fChannelCount);
			bool longFinite = _Transform(fLong, decimated, 1);
			finite = shortFinite && longFinite;
		}
		if (!finite) {
			_LoadChannel(samples, frameCount, channel);
			_Decimate(fChannel.data(), fDecimated.data());
			_Transform(fShort, fChannel.data() + fShort.start, 1);
			_Transform(fLong, fDecimated.data(), 1);
		}
		_Levels(fShort);
		_Levels(fLong);

		uint8* row = rows + (size_t)channel * SpectrumBands::kBandCount;
		for (int32 level = 0; level < kLevelCount; level++) {
			uint8 byte = ByteOf(steps, fLevels[level]);
			for (int32 bin = LevelFirstEdge(level); bin < LevelFirstEdge(level + 1); bin++)
				row[bin] = byte;
		}
	}
}

void SpectrumAnalyzer::_LoadChannel(const float* samples, int64 frameCount, int32 channel)
{
	// The window ends at the last frame; frames before the first are zero.
	int32 missing = (int32)std::max<int64>(0, fWindowSize - frameCount);
	float* __restrict target = fChannel.data();
	for (int32 i = 0; i < missing; i++)
		target[i] = 0;
	if (missing == fWindowSize)
		return;
	const int32 count = fWindowSize - missing;
	const size_t step = fChannelCount;
	const float* __restrict source = samples + (size_t)(frameCount - count) * step + channel;
	target += missing;
	int32 i = 0;
#if defined(__SSE2__)
	if (fChannelCount == 1) {
		for (; i + 4 <= count; i += 4)
			_mm_storeu_ps(target + i, TamedVector(_mm_loadu_ps(source + i)));
	}
#endif
	for (; i < count; i++)
		target[i] = Tamed(source[i * step]);
}

void SpectrumAnalyzer::_Decimate(const float* frames, float* target)
{
	const int32 taps = (int32)fKernel.size();
	const int32 decimation = fGeometry.decimation;
	const float* __restrict kernel = fKernel.data();
	const float* __restrict channel = frames + fLong.start;
	// Eight points at a time (eight sums in flight hide the adds' latency),
	// each the sum of its taps in four lanes, then the lanes in pairs; the
	// taps past the filter's are 0 (and the frames they meet are past the
	// window, zeros too).
	for (int32 point = 0; point < fLong.size; point += 8) {
		const float* __restrict source = channel + (size_t)point * decimation;
#if defined(__SSE2__)
		const float* __restrict s0 = source;
		const float* __restrict s1 = s0 + decimation;
		const float* __restrict s2 = s1 + decimation;
		const float* __restrict s3 = s2 + decimation;
		const float* __restrict s4 = s3 + decimation;
		const float* __restrict s5 = s4 + decimation;
		const float* __restrict s6 = s5 + decimation;
		const float* __restrict s7 = s6 + decimation;
		__m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
		for (int32 tap = 0; tap < taps; tap += 4) {
			const __m128 w = _mm_loadu_ps(kernel + tap);
			a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_loadu_ps(s0 + tap)));
			a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_loadu_ps(s1 + tap)));
			a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_loadu_ps(s2 + tap)));
			a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_loadu_ps(s3 + tap)));
			a4 = _mm_add_ps(a4, _mm_mul_ps(w, _mm_loadu_ps(s4 + tap)));
			a5 = _mm_add_ps(a5, _mm_mul_ps(w, _mm_loadu_ps(s5 + tap)));
			a6 = _mm_add_ps(a6, _mm_mul_ps(w, _mm_loadu_ps(s6 + tap)));
			a7 = _mm_add_ps(a7, _mm_mul_ps(w, _mm_loadu_ps(s7 + tap)));
		}
		const __m128 sums[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
		for (int32 j = 0; j < 8; j++) {
			float lanes[4];
			_mm_storeu_ps(lanes, sums[j]);
			target[point + j] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
		}
#else
		for (int32 j = 0; j < 8; j++)
			target[point + j] = DotProduct(kernel, source + (size_t)j * decimation, taps);
#endif
	}
}

void SpectrumAnalyzer::_DecimatePair(const float* frames)
{
	// As _Decimate, on both channels of stereo frames at once: lanes 0 and
	// 2 sum the left channel's taps, lanes 1 and 3 the right's.
	const int32 floats = (int32)fPairKernel.size();
	const int32 step = 2 * fGeometry.decimation;
	const float* __restrict kernel = fPairKernel.data();
	const float* __restrict source = frames + (size_t)fLong.start * 2;
	float* __restrict left = fDecimated.data();
	float* __restrict right = left + fLong.size;
	for (int32 point = 0; point < fLong.size; point += 8) {
		const float* __restrict s0 = source + (size_t)point * step;
#if defined(__SSE2__)
		// Eight points, the kernel's four floats read once for all.
		__m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
		for (int32 i = 0; i < floats; i += 4) {
			const __m128 w = _mm_loadu_ps(kernel + i);
			const float* __restrict at = s0 + i;
			a0 = _mm_add_ps(a0, _mm_mul_ps(w, _mm_loadu_ps(at)));
			a1 = _mm_add_ps(a1, _mm_mul_ps(w, _mm_loadu_ps(at + step)));
			a2 = _mm_add_ps(a2, _mm_mul_ps(w, _mm_loadu_ps(at + 2 * step)));
			a3 = _mm_add_ps(a3, _mm_mul_ps(w, _mm_loadu_ps(at + 3 * step)));
			a4 = _mm_add_ps(a4, _mm_mul_ps(w, _mm_loadu_ps(at + 4 * step)));
			a5 = _mm_add_ps(a5, _mm_mul_ps(w, _mm_loadu_ps(at + 5 * step)));
			a6 = _mm_add_ps(a6, _mm_mul_ps(w, _mm_loadu_ps(at + 6 * step)));
			a7 = _mm_add_ps(a7, _mm_mul_ps(w, _mm_loadu_ps(at + 7 * step)));
		}
		const __m128 sums[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
		for (int32 j = 0; j < 8; j++) {
			float lanes[4];
			_mm_storeu_ps(lanes, sums[j]);
			left[point + j] = lanes[0] + lanes[2];
			right[point + j] = lanes[1] + lanes[3];
		}
#else
		for (int32 j = 0; j < 8; j++) {
			float sums[4] = {0, 0, 0, 0};
			for (int32 i = 0; i < floats; i++)
				sums[i % 4] += kernel[i] * s0[(size_t)j * step + i];
			left[point + j] = sums[0] + sums[2];
			right[point + j] = sums[1] + sums[3];
		}
#endif
	}
}

bool SpectrumAnalyzer::_Transform(Layer& layer, const float* source, int32 step)
{
	float* __restrict input = layer.input;
	const float* __restrict window = layer.window.data();
	int32 i = 0;
#if defined(__SSE2__)
	if (step == 1) {
		for (; i + 4 <= layer.size; i += 4) {
			_mm_storeu_ps(
				input + i, _mm_mul_ps(_mm_loadu_ps(source + i), _mm_loadu_ps(window + i)));
		}
	} else if (step == 2) {
		for (; i + 4 <= layer.size; i += 4) {
			__m128 low = _mm_loadu_ps(source + 2 * i);
			__m128 high = _mm_loadu_ps(source + 2 * i + 4);
			_mm_storeu_ps(input + i,
				_mm_mul_ps(
					_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), _mm_loadu_ps(window + i)));
		}
	}
#endif
	for (; i < layer.size; i++)
		input[i] = source[(size_t)i * step] * window[i];
	fftwf_execute_dft_r2c(layer.plan, layer.input, (fftwf_complex*)layer.output);

	// The powers, and whether all are finite: !(power <= FLT_MAX) holds
	// for NaN and infinity alike.
	const float* __restrict output = layer.output;
	float* __restrict powers = layer.power.data();
	const float scale = layer.powerScale;
	int32 bin = 0;
	bool finite = true;
#if defined(__SSE2__)
	// Four bins at a time, with the same operations in the same order.
	const __m128 scales = _mm_set1_ps(scale);
	const __m128 largest = _mm_set1_ps(FLT_MAX);
	__m128 bad = _mm_setzero_ps();
	for (; bin + 4 <= layer.spectrumSize; bin += 4) {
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
	for (; bin < layer.spectrumSize; bin++) {
		float real = output[2 * bin];
		float imaginary = output[2 * bin + 1];
		powers[bin] = (real * real + imaginary * imaginary) * scale;
		finite &= powers[bin] <= FLT_MAX;
	}
	return finite;
}

void SpectrumAnalyzer::_Levels(Layer& layer)
{
	const float* __restrict power = layer.power.data();
	// The power in each band: the weighted sum of its bins.
	for (int32 level = layer.firstLevel; level < layer.endLevel; level++) {
		const int32 first = layer.binFirst[level];
		fLevels[level] = DotProduct(layer.weights.data() + layer.weightStart[level], power + first,
			layer.binEnd[level] - first);
	}

	// A tone's own level, from the peak it makes: where a tone lies near a
	// band's edge, the band holds only part of its power. First, without
	// branches, the local peaks that could raise a band: above byte 0 and,
	// where the half bin on either side lies in one band, above what that
	// band holds. Each peak only raises a band to a maximum, so the order
	// does not matter.
	const PeakTables& tables = Peaks();
	float* __restrict limits = fLimits;
	for (int32 level = layer.firstLevel; level < layer.endLevel; level++)
		limits[level] = std::max(fLevels[level], fFloorPower * 0.5f);
	limits[kLevelCount] = fFloorPower * 0.5f;
	const float* __restrict boost = layer.boost.data();
	int32* __restrict candidates = layer.candidates.data();
	const float most = tables.maxGain;
	int32 count = 0;
	for (const PeakSegment& segment : layer.segments) {
		const float limit = limits[segment.limit];
		int32 bin = segment.first;
#if defined(__SSE2__)
		// Four bins at a time, the lanes past the segment's end masked off
		// (the padding of the powers and boosts keeps the reads inside).
		const __m128 limitLanes = _mm_set1_ps(limit);
		const __m128 mostLanes = _mm_set1_ps(most);
		for (; bin < segment.end; bin += 4) {
			__m128 peak = _mm_loadu_ps(power + bin);
			__m128 raises = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(peak, _mm_loadu_ps(power + bin - 1)),
										   _mm_cmpge_ps(peak, _mm_loadu_ps(power + bin + 1))),
				_mm_cmpgt_ps(_mm_mul_ps(_mm_mul_ps(peak, mostLanes), _mm_loadu_ps(boost + bin)),
					limitLanes));
			int32 mask = _mm_movemask_ps(raises) & ((1 << std::min(segment.end - bin, 4)) - 1);
			while (mask != 0) {
				candidates[count++] = bin + __builtin_ctz(mask);
				mask &= mask - 1;
			}
		}
#else
		for (; bin < segment.end; bin++) {
			const float peak = power[bin];
			const bool raises = (peak > power[bin - 1]) & (peak >= power[bin + 1])
				& (peak * most * boost[bin] > limit);
			candidates[count] = bin;
			count += raises;
		}
#endif
	}

	// Then the tone each tells of, at its true level in the band of its
	// true position.
	for (int32 i = 0; i < count; i++) {
		const int32 bin = candidates[i];
		const float peak = power[bin];
		Tone tone = ToneOfPeak(tables, power, bin);
		int32 level = layer.coveringLevel[bin];
		if (level < 0) {
			float position = tone.upward ? bin + tone.offset : bin - tone.offset;
			level = layer.firstLevel;
			while (level < layer.endLevel && !(position < layer.edges[level + 1]))
				level++;
			if (level >= layer.endLevel || !(position >= layer.edges[level])
				|| position > layer.size / 2)
				continue;
		}
		fLevels[level] = std::max(fLevels[level], peak * tone.gain * boost[bin]);
	}
}
