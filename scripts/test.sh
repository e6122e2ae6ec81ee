#!/usr/bin/env bash
# Installs what is missing, checks the formatting, cross-builds the Windows code and runs its self-tests under
# Wine, builds the program and its tests and runs every test once; exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/ccache-env.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== format (clang-format)"
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
echo "== Windows code (MinGW-w64 cross compiler)"
scripts/windows-cross-build.sh
echo "== Windows self-tests under Wine"
# One Wine prefix for the self-tests and for the test that a broken check fails the step.
wine_prefix=$(mktemp -d)
trap 'rm -rf "$wine_prefix"' EXIT
ZARVO_WINE_PREFIX=$wine_prefix scripts/windows-self-test.sh
ZARVO_WINE_PREFIX=$wine_prefix scripts/test-windows-self-test.sh
rm -rf "$wine_prefix"

# One build runs every test: under AddressSanitizer, LeakSanitizer and UBSan, with assertions on and warnings
# as errors. It keeps line tables only as debug info (backtraces and sanitizer reports still name files and
# lines) and compiles each target in batches; every header of src/ is then compiled alone, which the batches
# would not show. The benchmarks are built here too and each runs once on a tiny input, as a test, so that code
# which is only measured keeps building and running; scripts/bench.sh builds them optimised and measures.
echo "== build (AddressSanitizer + UBSan, warnings are errors)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVO_SANITIZE=ON -DZARVO_WERROR=ON -DZARVO_BENCH=ON \
    -DZARVO_LINE_TABLES=ON -DZARVO_UNITY=ON
cmake --build build/asan -j "$jobs"
echo "== headers alone"
python3 scripts/check-headers.py build/asan
echo "== tests (AddressSanitizer + UBSan)"
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
