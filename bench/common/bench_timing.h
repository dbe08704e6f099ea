// Clocks and the per-frame timing loop the frame benchmarks share.
#pragma once
#include <time.h>

namespace kav::bench {

inline double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// This thread's processor time: what the frame costs apart from waiting on the GL driver.
inline double ThreadCpu() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Timing { double cpuMs, wallMs; };

// Milliseconds per call of `frame` over `frames` calls, after `warmup` calls not counted.
template <class F>
Timing Measure(int frames, F frame, int warmup) {
    for (int i = 0; i < warmup; ++i) frame();
    const double c0 = ThreadCpu(), w0 = Now();
    for (int i = 0; i < frames; ++i) frame();
    return {(ThreadCpu() - c0) * 1e3 / frames, (Now() - w0) * 1e3 / frames};
}

}  // namespace kav::bench
