#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

// The baseline every benchmark is read against: touching the bytes of a
// 250 x 100 8-bit bitmap once. The machines are shared and noisy, so results
// are quoted as ratios to this, measured in the same run.
static void BM_MemsetBitmap(benchmark::State& state)
{
	std::vector<unsigned char> pixels(250 * 100);
	unsigned char value = 0;
	for (auto _ : state) {
		memset(pixels.data(), value++, pixels.size());
		benchmark::DoNotOptimize(pixels.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * pixels.size());
}
BENCHMARK(BM_MemsetBitmap);
