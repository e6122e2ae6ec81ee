#!/usr/bin/env bash
# Builds programs of the till in build/release, the one build of scripts/start.sh and scripts/demo.sh: both
# configure it alike, so the demonstration reuses what the first start compiled, and the reverse. Installs what is
# missing first, and shows the compiler's progress as it goes.
#
#     scripts/build-till.sh TARGET...      (zarvo_pos, the till; demo_back_office, the demonstration server)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
    echo "usage: scripts/build-till.sh TARGET..." >&2
    exit 2
fi

scripts/install-deps.sh
source scripts/ccache-env.sh
echo "Configuring the build in build/release..."
# The tests' support is configured, as the demonstration server is made from it, but only the targets asked for are
# built. Each target compiles in batches of files (cmake/BuildSpeed.cmake), as the test script's build does: a
# third of the compiler's time of compiling every file alone.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_TESTS=ON -DZARVO_BENCH=OFF -DZARVO_UNITY=ON \
    >/dev/null
echo "Compiling $* (a first build takes about ten minutes on three cores, a later one seconds). Each line says the" \
    "steps done of all steps, the share done and the seconds so far."
export NINJA_STATUS="[%f/%t %p %es] "
cmake --build build/release --target "$@"
