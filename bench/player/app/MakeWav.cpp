/* zedizazi-make-wav PATH SECONDS [RATE]: writes a stereo 16-bit WAV of
   music-like sound (a chord that swells and fades each second, a rising tone
   and a little noise), the same on every run, for the measurements. */

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <stdint.h>

#include <vector>

namespace {

// Appends the low bytes of value, lowest first, the order WAV files use: 48000 (0xBB80) in 4 bytes
// becomes 80 BB 00 00.
void Put(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out.push_back((unsigned char)(value >> (8 * i)));
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: zedizazi-make-wav PATH SECONDS [RATE]\n");
		return 2;
	}
	double seconds = atof(argv[2]);
	int rate = argc > 3 ? atoi(argv[3]) : 48000;
	// Written as a negation so that a NaN length is refused too; text that is no number reads as 0
	// and ends here as well.
	if (!(seconds > 0) || rate < 1) {
		fprintf(stderr, "zedizazi-make-wav: give a positive length and rate\n");
		return 2;
	}
	const long long frames = (long long)(seconds * rate);
	const uint32_t dataBytes = (uint32_t)(frames * 4);
	std::vector<unsigned char> bytes = {'R', 'I', 'F', 'F'};
	// The size counts what follows this field: 4 bytes of WAVE, 24 of the format chunk and 8 of
	// the data chunk's header make 36, then the samples.
	Put(bytes, 36 + dataBytes, 4);
	for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
		bytes.push_back((unsigned char)c);
	Put(bytes, 16, 4);
	Put(bytes, 1, 2);
	Put(bytes, 2, 2);
	Put(bytes, (uint32_t)rate, 4);
	Put(bytes, (uint32_t)rate * 4, 4);
	Put(bytes, 4, 2);
	Put(bytes, 16, 2);
	for (char c : {'d', 'a', 't', 'a'})
		bytes.push_back((unsigned char)c);
	Put(bytes, dataBytes, 4);
	FILE* file = fopen(argv[1], "wb");
	if (file == NULL || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
		fprintf(stderr, "zedizazi-make-wav: %s: cannot be written\n", argv[1]);
		return 1;
	}
	const double kChord[] = {110.0, 220.0, 277.18, 329.63, 440.0};
	const int kChunk = 4096;
	std::vector<float> buffer(kChunk * 2);
	std::vector<unsigned char> out;
	unsigned int noise = 12345;
	for (long long start = 0; start < frames; start += kChunk) {
		int count = (int)(frames - start < kChunk ? frames - start : kChunk);
		for (int i = 0; i < count; i++) {
			double t = (double)(start + i) / rate;
			double swell = 0.5 + 0.5 * sin(2 * M_PI * t);
			double value = 0;
			for (double frequency : kChord)
				value += sin(2 * M_PI * frequency * t) / 5;
			// The phase's derivative is the pitch, 100 + 80 * t Hz: 100 Hz at the start, 180 Hz
			// after one second.
			double rising = sin(2 * M_PI * (100 * t + 40 * t * t));
			noise = noise * 1664525u + 1013904223u;
			// The top 24 bits scale to 0 up to 1, so the hiss stays within 0.025 of zero.
			double hiss = ((noise >> 8) / 16777216.0 - 0.5) * 0.05;
			// The peak is at most 0.5 + 0.2 + 0.025 = 0.725, so the 16-bit conversion below cannot
			// overflow.
			buffer[i * 2] = (float)(0.5 * swell * value + 0.2 * rising + hiss);
			buffer[i * 2 + 1] = (float)(0.5 * (1 - swell) * value + 0.2 * rising - hiss);
		}
		// 16 bits with full scale 32767, rounded to the nearest.
		out.clear();
		for (int i = 0; i < count * 2; i++)
			Put(out, (uint16_t)(int16_t)lrintf(buffer[i] * 32767.0f), 2);
		if (fwrite(out.data(), 1, out.size(), file) != out.size()) {
			fprintf(stderr, "zedizazi-make-wav: %s: cannot be written\n", argv[1]);
			fclose(file);
			return 1;
		}
	}
	// Closing flushes buffered samples, so a late write error shows only here.
	return fclose(file) == 0 ? 0 : 1;
}
