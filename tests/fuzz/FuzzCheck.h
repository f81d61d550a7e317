#ifndef TESTS_FUZZ_FUZZ_CHECK_H
#define TESTS_FUZZ_FUZZ_CHECK_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* What every fuzz target shares. A target is one function,
   LLVMFuzzerTestOneInput, linked either with libFuzzer (clang only) or with
   FuzzReplay.cpp, which runs it over the files of a corpus folder in an
   ordinary test. A broken property aborts, so that both report it. */
#define FUZZ_CHECK(condition)                                                                      \
	do {                                                                                           \
		if (!(condition)) {                                                                        \
			fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);          \
			abort();                                                                               \
		}                                                                                          \
	} while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Reads every byte of `bytes`, so that a byte never written shows to the
// memory checkers, and returns a value that depends on all of them.
inline uint32_t TouchBytes(const void* bytes, size_t size)
{
	const volatile uint8_t* p = static_cast<const volatile uint8_t*>(bytes);
	uint32_t sum = 0;
	for (size_t i = 0; i < size; i++)
		sum = sum * 31 + p[i];
	return sum;
}

#endif
