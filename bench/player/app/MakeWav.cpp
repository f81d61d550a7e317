/* zedizazi-make-wav PATH SECONDS [RATE]: writes a stereo 16-bit WAV of
   music-like sound (a chord that swells and fades each second, a rising tone
   and a little noise), the same on every run, for the measurements. */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include <sndfile.h>

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: zedizazi-make-wav PATH SECONDS [RATE]\n");
		return 2;
	}
	double seconds = atof(argv[2]);
	int rate = argc > 3 ? atoi(argv[3]) : 48000;
	if (!(seconds > 0) || rate < 1) {
		fprintf(stderr, "zedizazi-make-wav: give a positive length and rate\n");
		return 2;
	}
	SF_INFO info = {};
	info.samplerate = rate;
	info.channels = 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
	if (file == NULL) {
		fprintf(stderr, "zedizazi-make-wav: %s: %s\n", argv[1], sf_strerror(NULL));
		return 1;
	}
	const double kChord[] = {110.0, 220.0, 277.18, 329.63, 440.0};
	const long long frames = (long long)(seconds * rate);
	const int kChunk = 4096;
	std::vector<float> buffer(kChunk * 2);
	unsigned int noise = 12345;
	for (long long start = 0; start < frames; start += kChunk) {
		int count = (int)(frames - start < kChunk ? frames - start : kChunk);
		for (int i = 0; i < count; i++) {
			double t = (double)(start + i) / rate;
			double swell = 0.5 + 0.5 * sin(2 * M_PI * t);
			double value = 0;
			for (double frequency : kChord)
				value += sin(2 * M_PI * frequency * t) / 5;
			double rising = sin(2 * M_PI * (100 * t + 40 * t * t));
			noise = noise * 1664525u + 1013904223u;
			double hiss = ((noise >> 8) / 16777216.0 - 0.5) * 0.05;
			buffer[i * 2] = (float)(0.5 * swell * value + 0.2 * rising + hiss);
			buffer[i * 2 + 1] = (float)(0.5 * (1 - swell) * value + 0.2 * rising - hiss);
		}
		sf_writef_float(file, buffer.data(), count);
	}
	return sf_close(file) == 0 ? 0 : 1;
}
