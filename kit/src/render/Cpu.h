#ifndef KIT_RENDER_CPU_H
#define KIT_RENDER_CPU_H

/* The processor features the renderer's wide paths are chosen by, asked once.
   KIT_RENDER_X86 is defined where those paths are compiled at all. */
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KIT_RENDER_X86 1
#endif

namespace kit {

inline bool HasAvx2()
{
#ifdef KIT_RENDER_X86
	static const bool hasAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
	return hasAvx2;
#else
	return false;
#endif
}

}

#endif
