#ifndef ZEDIZAZI_DEMO_INSTRUMENTS_H
#define ZEDIZAZI_DEMO_INSTRUMENTS_H

#include <SupportDefs.h>

#include <vector>

/* The instruments of the demo tune. Each call adds one note to a stereo
   buffer of interleaved frames at 48 kHz; what would fall past its end is
   dropped. Notes are MIDI numbers (69 is A at 440 Hz), times and lengths
   are in frames, levels are linear amplitudes, and pan runs from -1 (left)
   to 1 (right). Every note's noise comes from a generator seeded by its
   start, so the result does not depend on the order of the calls. */
class DemoInstruments {
public:
	static constexpr int32 kSampleRate = 48000;

	explicit DemoInstruments(std::vector<float>& frames);

	// A bass drum: a sine falling from 155 to 45 Hz with a click.
	void Kick(int64 start, float level);

	// A snare drum: a 180 Hz body under a burst of high-passed noise.
	void Snare(int64 start, float level);

	// A hi-hat: noise above 7 kHz, short when closed, longer when open.
	void HiHat(int64 start, bool open, float level, float pan);

	// A bass note: a sawtooth through a low-pass filter whose opening falls
	// after the attack, over a sine an octave down.
	void Bass(int64 start, int64 length, int32 note, float level);

	// A chord note: two slightly detuned sawtooths spread left and right,
	// softened by a low-pass filter, with slow attack and release.
	void Pad(int64 start, int64 length, int32 note, float level);

	// A plucked note of a few harmonics that dies away, with one echo
	// `echoDelay` frames later on the other side.
	void Pluck(int64 start, int32 note, float level, float pan, int64 echoDelay);

	// A sine rising exponentially from `from` to `to` hertz over `length`
	// frames, faded in and out to start and end without a click.
	void Sweep(int64 start, int64 length, float from, float to, float level);

	static float Frequency(int32 note);

private:
	// The gains of the two sides for a place from -1 (left) to 1 (right).
	struct Pan {
		explicit Pan(float pan);

		float left;
		float right;
	};

	void _Add(int64 frame, float value, const Pan& pan);
	void _AddStereo(int64 frame, float left, float right);

	std::vector<float>& fFrames;
	int64 fFrameCount;
};

#endif
