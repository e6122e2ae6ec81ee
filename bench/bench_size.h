#pragma once

#include <QtGlobal>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace zarvo::benchsize {

// The test script starts every benchmark once on a tiny input (ZARVO_BENCH_TINY set), so that code which is only
// measured still builds and runs under its checks: sizes shrink to a handful and counted runs to one. The figures
// of such a run mean nothing; measuring is scripts/bench.sh's work.
inline bool tinyRun()
{
    static const bool tiny = !qEnvironmentVariableIsEmpty("ZARVO_BENCH_TINY");
    return tiny;
}

// `size` as written, or at most `tiny` in a tiny run.
template <typename T> T sized(T size, T tiny = 10)
{
    return tinyRun() ? std::min(size, tiny) : size;
}

inline benchmark::IterationCount iterations(benchmark::IterationCount count)
{
    return tinyRun() ? 1 : count;
}

} // namespace zarvo::benchsize
