#!/usr/bin/env bash
# Installs what is missing, builds the till and starts it (scripts/run-till.sh: where no Secret Service answers,
# inside a private session bus with a keyring of its own).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/ccache-env.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_TESTS=OFF -DZARVO_BENCH=OFF >/dev/null
cmake --build build/release --target zarvo_pos
exec scripts/run-till.sh build/release/bin/zarvo_pos
