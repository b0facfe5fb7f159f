// Flushes denormal floats to zero on this thread for a scope. Decaying effect
// memories (reverb combs, delay feedback) otherwise sink into denormal values
// that cost many times a normal operation.
#pragma once
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace qd {

struct FlushDenormals {
#if defined(__SSE__) || defined(__x86_64__)
    unsigned saved = _mm_getcsr();
    FlushDenormals() { _mm_setcsr(saved | 0x8040u); }  // flush-to-zero and denormals-are-zero
    ~FlushDenormals() { _mm_setcsr(saved); }
#else
    FlushDenormals() = default;
#endif
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;
};

}  // namespace qd
