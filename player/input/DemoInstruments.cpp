#include "DemoInstruments.h"

#include <math.h>

namespace {

const float kTwoPi = 2.0f * (float)M_PI;

// A small deterministic white-noise generator (xorshift), values -1 to 1.
class Noise {
public:
	explicit Noise(int64 seed) : fState((uint32)(seed * 2654435761u) | 1) {}

	float Next()
	{
		fState ^= fState << 13;
		fState ^= fState >> 17;
		fState ^= fState << 5;
		return (int32)fState * (1.0f / 2147483648.0f);
	}

private:
	uint32 fState;
};

// An exponential fall from 1, by 1/e every `seconds`.
class Decay {
public:
	explicit Decay(float seconds)
		: fValue(1.0f), fFactor(expf(-1.0f / (seconds * DemoInstruments::kSampleRate)))
	{
	}

	float Next()
	{
		float value = fValue;
		fValue *= fFactor;
		return value;
	}

private:
	float fValue;
	float fFactor;
};

// A phase in cycles, from 0 to 1.
class Phase {
public:
	explicit Phase(float start = 0) : fValue(start) {}

	float Next(float step)
	{
		float value = fValue;
		fValue += step;
		fValue -= floorf(fValue);
		return value;
	}

private:
	float fValue;
};

// A state-variable filter; fine for cut-off frequencies well below a sixth
// of the sample rate, which is all the instruments use.
class Filter {
public:
	Filter(float cutoff, float resonance) : fDamping(1.0f / resonance), fLow(0), fBand(0), fHigh(0)
	{
		SetCutoff(cutoff);
	}

	void SetCutoff(float cutoff)
	{
		fCoefficient = 2.0f * sinf((float)M_PI * cutoff / DemoInstruments::kSampleRate);
	}

	void Run(float input)
	{
		fLow += fCoefficient * fBand;
		fHigh = input - fLow - fDamping * fBand;
		fBand += fCoefficient * fHigh;
	}

	float Low() const { return fLow; }
	float High() const { return fHigh; }

private:
	float fCoefficient;
	float fDamping;
	float fLow;
	float fBand;
	float fHigh;
};

// A sawtooth from -1 to 1 with its step smoothed over one sample on each
// side (polynomial band-limiting), so that high notes do not alias.
float Sawtooth(float phase, float step)
{
	float value = 2.0f * phase - 1.0f;
	if (phase < step) {
		float t = phase / step;
		value -= t + t - t * t - 1.0f;
	} else if (phase > 1.0f - step) {
		float t = (phase - 1.0f) / step;
		value -= t * t + t + t + 1.0f;
	}
	return value;
}

// Rises over `attack` and falls over `release` frames before `length`.
float Envelope(int64 frame, int64 length, float attack, float release)
{
	float gain = 1.0f;
	if (frame < attack)
		gain = frame / attack;
	if (frame > length - release)
		gain *= fmaxf(0.0f, (length - frame) / release);
	return gain;
}

float Seconds(int64 frames)
{
	return (float)frames / DemoInstruments::kSampleRate;
}

} // namespace

DemoInstruments::DemoInstruments(std::vector<float>& frames)
	: fFrames(frames), fFrameCount((int64)frames.size() / 2)
{
}

float DemoInstruments::Frequency(int32 note)
{
	return 440.0f * powf(2.0f, (note - 69) / 12.0f);
}

void DemoInstruments::Kick(int64 start, float level)
{
	const int64 length = kSampleRate * 4 / 10;
	const Pan center(0);
	Noise noise(start);
	Decay pitch(0.035f);
	Decay body(0.16f);
	Decay click(0.002f);
	Phase phase;
	for (int64 i = 0; i < length; i++) {
		float frequency = 45.0f + 110.0f * pitch.Next();
		float value = sinf(kTwoPi * phase.Next(frequency / kSampleRate)) * body.Next()
			+ noise.Next() * click.Next() * 0.3f;
		_Add(start + i, level * value * Envelope(i, length, 8, 480), center);
	}
}

void DemoInstruments::Snare(int64 start, float level)
{
	const int64 length = kSampleRate / 4;
	const Pan center(0);
	Noise noise(start);
	Filter filter(1800.0f, 0.8f);
	Decay body(0.04f);
	Decay rattle(0.07f);
	Phase phase;
	for (int64 i = 0; i < length; i++) {
		filter.Run(noise.Next());
		float value = sinf(kTwoPi * phase.Next(180.0f / kSampleRate)) * body.Next() * 0.6f
			+ filter.High() * rattle.Next();
		_Add(start + i, level * value * Envelope(i, length, 24, 480), center);
	}
}

void DemoInstruments::HiHat(int64 start, bool open, float level, float pan)
{
	const float seconds = open ? 0.09f : 0.025f;
	const int64 length = (int64)(kSampleRate * seconds * 6);
	const Pan side(pan);
	Noise noise(start);
	Filter filter(7000.0f, 1.2f);
	Decay decay(seconds);
	for (int64 i = 0; i < length; i++) {
		filter.Run(noise.Next());
		float value = filter.High() * decay.Next();
		_Add(start + i, level * value * Envelope(i, length, 12, 240), side);
	}
}

void DemoInstruments::Bass(int64 start, int64 length, int32 note, float level)
{
	const float step = Frequency(note) / kSampleRate;
	const Pan center(0);
	Filter filter(1650.0f, 1.6f);
	Decay opening(0.07f);
	Phase phase;
	Phase subPhase;
	for (int64 i = 0; i < length; i++) {
		float open = opening.Next();
		if (i % 16 == 0)
			filter.SetCutoff(250.0f + 1400.0f * open);
		filter.Run(Sawtooth(phase.Next(step), step));
		float sub = sinf(kTwoPi * subPhase.Next(step / 2));
		float value = (filter.Low() * 0.8f + sub * 0.5f) * Envelope(i, length, 120, 480);
		_Add(start + i, level * value, center);
	}
}

void DemoInstruments::Pad(int64 start, int64 length, int32 note, float level)
{
	// Seven cents apart, so that the two voices beat slowly.
	const float detune = powf(2.0f, 7.0f / 1200.0f);
	const float lowStep = Frequency(note) / detune / kSampleRate;
	const float highStep = Frequency(note) * detune / kSampleRate;
	Filter leftFilter(1400.0f, 0.9f);
	Filter rightFilter(1400.0f, 0.9f);
	// The voices start apart in phase so that they do not begin as one.
	Phase leftPhase;
	Phase rightPhase(0.37f);
	for (int64 i = 0; i < length; i++) {
		leftFilter.Run(Sawtooth(leftPhase.Next(lowStep), lowStep));
		rightFilter.Run(Sawtooth(rightPhase.Next(highStep), highStep));
		float gain = level * Envelope(i, length, kSampleRate * 0.08f, kSampleRate * 0.3f);
		float left = leftFilter.Low() * gain;
		float right = rightFilter.Low() * gain;
		_AddStereo(start + i, left * 0.8f + right * 0.2f, right * 0.8f + left * 0.2f);
	}
}

void DemoInstruments::Pluck(int64 start, int32 note, float level, float pan, int64 echoDelay)
{
	const int64 length = kSampleRate * 6 / 10;
	const float step = Frequency(note) / kSampleRate;
	const Pan side(pan);
	const Pan otherSide(-pan);
	Decay decay(0.14f);
	Decay second(0.05f);
	Decay third(0.03f);
	Phase phase;
	for (int64 i = 0; i < length; i++) {
		// The second and third harmonics from the first, by the angle sums.
		float angle = kTwoPi * phase.Next(step);
		float sine = sinf(angle);
		float cosine = cosf(angle);
		float value = sine + 0.35f * 2 * sine * cosine * second.Next()
			+ 0.2f * sine * (3 - 4 * sine * sine) * third.Next();
		value *= level * decay.Next() * Envelope(i, length, 48, 960);
		_Add(start + i, value, side);
		_Add(start + echoDelay + i, value * 0.35f, otherSide);
	}
}

void DemoInstruments::Sweep(int64 start, int64 length, float from, float to, float level)
{
	// The phase of an exponential chirp, in closed form so that no error
	// builds up over the seconds of the sweep.
	const double duration = Seconds(length);
	const double rate = log((double)to / from) / duration;
	const float fade = kSampleRate * 0.02f;
	const Pan center(0);
	for (int64 i = 0; i < length; i++) {
		double t = (double)i / kSampleRate;
		double phase = from * (exp(rate * t) - 1.0) / rate;
		float value = (float)sin(2.0 * M_PI * (phase - floor(phase)));
		_Add(start + i, level * value * Envelope(i, length, fade, fade), center);
	}
}

DemoInstruments::Pan::Pan(float pan)
{
	// Equal power: a centred sound is 3 dB down on each side.
	float angle = (pan + 1.0f) * (float)M_PI / 4.0f;
	left = cosf(angle);
	right = sinf(angle);
}

void DemoInstruments::_Add(int64 frame, float value, const Pan& pan)
{
	_AddStereo(frame, value * pan.left, value * pan.right);
}

void DemoInstruments::_AddStereo(int64 frame, float left, float right)
{
	if (frame < 0 || frame >= fFrameCount)
		return;
	fFrames[2 * frame] += left;
	fFrames[2 * frame + 1] += right;
}
