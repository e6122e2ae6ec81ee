#!/usr/bin/env bash
# Installs what is missing, builds the till and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/ccache-env.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_TESTS=OFF -DZARVO_BENCH=OFF
cmake --build build/release --target zarvo_pos
exec build/release/bin/zarvo_pos "$@"
