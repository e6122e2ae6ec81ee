#!/usr/bin/env bash
# Builds the benchmarks in an optimised build and runs them all (or those named: scripts/bench.sh pricing).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/ccache-env.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_TESTS=OFF -DZARVO_BENCH=ON
cmake --build build/bench --target benchmarks
export QT_QPA_PLATFORM=offscreen
for program in build/bench/bin/bench_*; do
    name=$(basename "$program")
    name=${name#bench_}
    if [ $# -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then
        continue
    fi
    echo "== $name"
    "$program"
done
