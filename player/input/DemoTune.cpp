#include "DemoTune.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "DemoInstruments.h"

namespace {

const int64 kBeat = DemoTune::kFramesPerBeat;
const int64 kBar = DemoTune::kFramesPerBar;
const int64 kEighth = kBeat / 2;
const int64 kSixteenth = kBeat / 4;

// One chord a bar, round and round: A minor, F major, C major, G major.
const struct {
	int32 bass;     // MIDI note of the bass's root
	int32 chord[3]; // MIDI notes of the pad, voiced close together
} kProgression[4] = {
	{45, {57, 60, 64}},
	{41, {57, 60, 65}},
	{48, {55, 60, 64}},
	{43, {55, 59, 62}},
};

// The bass's eighth notes, in semitones above the root.
const int32 kBassPattern[8] = {0, 12, 0, 12, 0, 12, 7, 12};

// The arpeggio's sixteenth notes, as steps up the chord (3 is the root an
// octave up).
const int32 kArpeggio[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 1, 2, 1};

void PlayDrums(DemoInstruments& play, int32 bar)
{
	const int64 start = bar * kBar;
	const bool last = bar == DemoTune::kBarCount - 1;
	for (int32 beat = 0; beat < DemoTune::kBeatsPerBar; beat++) {
		int64 at = start + beat * kBeat;
		if (!last || beat == 0)
			play.Kick(at, 0.9f);
		if (last)
			continue;
		if (bar >= 4 && beat % 2 == 1)
			play.Snare(at, 0.45f);
		play.HiHat(at + kEighth, true, 0.16f, 0.3f);
		if (bar >= 8) {
			play.HiHat(at, false, 0.08f, -0.2f);
			play.HiHat(at + kEighth + kSixteenth, false, 0.06f, 0.2f);
		}
	}
	// A snare roll into the next section.
	if (bar == 7 || bar == 11) {
		for (int32 step = 0; step < 4; step++)
			play.Snare(start + 3 * kBeat + step * kSixteenth, 0.2f + 0.08f * step);
	}
}

void PlayBass(DemoInstruments& play, int32 bar)
{
	const int64 start = bar * kBar;
	const int32 root = kProgression[bar % 4].bass;
	if (bar == DemoTune::kBarCount - 1) {
		play.Bass(start, kBar - kBeat, root, 0.4f);
		return;
	}
	for (int32 step = 0; step < 8; step++)
		play.Bass(start + step * kEighth, kEighth * 9 / 10, root + kBassPattern[step], 0.35f);
}

void PlayChords(DemoInstruments& play, int32 bar)
{
	const int64 start = bar * kBar;
	const bool last = bar == DemoTune::kBarCount - 1;
	for (int32 note : kProgression[bar % 4].chord)
		play.Pad(start, last ? kBar - kBeat : kBar + kEighth, note, 0.07f);
}

void PlayArpeggio(DemoInstruments& play, int32 bar)
{
	const int64 start = bar * kBar;
	const int32* chord = kProgression[bar % 4].chord;
	const int64 echo = 3 * kSixteenth;
	if (bar == DemoTune::kBarCount - 1) {
		play.Pluck(start, chord[0] + 12, 0.2f, -0.3f, echo);
		return;
	}
	for (int32 step = 0; step < 16; step++) {
		int32 index = kArpeggio[step];
		int32 note = (index == 3 ? chord[0] + 12 : chord[index]) + 12;
		play.Pluck(start + step * kSixteenth, note, step % 4 == 0 ? 0.17f : 0.12f, -0.3f, echo);
	}
}

} // namespace

DemoTune::DemoTune() : fSamples(kFrameCount * kChannelCount, 0.0f), fPosition(0)
{
	DemoInstruments play(fSamples);
	for (int32 bar = 0; bar < kBarCount; bar++) {
		PlayDrums(play, bar);
		PlayBass(play, bar);
		if (bar >= 4)
			PlayChords(play, bar);
		if (bar >= 12)
			PlayArpeggio(play, bar);
	}
	play.Sweep(kSweepFirstBar * kBar, kSweepBarCount * kBar, kSweepStartFrequency,
		kSweepEndFrequency, 0.45f);

	// Fade out over the last beat, then bring the loudest sample to the
	// peak level.
	for (int64 frame = kFrameCount - kBeat; frame < kFrameCount; frame++) {
		float gain = (float)(kFrameCount - frame) / kBeat;
		fSamples[2 * frame] *= gain;
		fSamples[2 * frame + 1] *= gain;
	}
	float peak = 0;
	for (float sample : fSamples)
		peak = std::max(peak, fabsf(sample));
	if (peak > 0) {
		for (float& sample : fSamples)
			sample *= kPeakLevel / peak;
	}
}

int64 DemoTune::ReadFrames(float* buffer, int64 frameCount)
{
	int64 count = std::max<int64>(0, std::min(frameCount, kFrameCount - fPosition));
	if (count > 0) {
		memcpy(buffer, fSamples.data() + fPosition * kChannelCount,
			count * kChannelCount * sizeof(float));
		fPosition += count;
	}
	return count;
}

status_t DemoTune::SeekToFrame(int64 frame)
{
	if (frame < 0 || frame > kFrameCount) {
		fError = "demo tune: cannot seek to frame " + std::to_string(frame);
		return B_BAD_VALUE;
	}
	fPosition = frame;
	return B_OK;
}
