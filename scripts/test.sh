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
# lines) and compiles each target in batches; every header of src/ and every source file of src/, tests/ and bench/
# that sat in a batch are then compiled alone (syntax only), as a build without batches compiles them: a batch hides a file's
# missing include that an earlier file of the batch made. The benchmarks are built here too and each runs once on a tiny input, as a test, so that code
# which is only measured keeps building and running; scripts/bench.sh builds them optimised and measures.
echo "== build (AddressSanitizer + UBSan, warnings are errors)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVO_SANITIZE=ON -DZARVO_WERROR=ON -DZARVO_BENCH=ON \
    -DZARVO_LINE_TABLES=ON -DZARVO_UNITY=ON
cmake --build build/asan -j "$jobs"
echo "== headers and source files alone"
python3 scripts/compile-alone.py build/asan
echo "== tests (AddressSanitizer + UBSan)"
# The tests' temporary files live in memory (/dev/shm) where the machine has it: every write of a store waits for
# the disk, and a disk busy with other work stalls a test for seconds, which a test that waits on a printer or a
# message cannot tell from a fault. Like /tmp, the folder is open to the print scheduler's own user.
test_tmp=""
if [[ -d /dev/shm && -w /dev/shm ]]; then
    test_tmp=$(mktemp -d -p /dev/shm zarvo-tests.XXXXXX)
    chmod 1777 "$test_tmp"
    trap 'rm -rf "$test_tmp"' EXIT
fi
# The leak checker of this compiler's sanitizer runtime can take a block of thread-local storage for an old C
# library's header and crash as the test ends, its own work done: now and then, more often on a busy machine. Its
# __tls_get_addr interceptor is what misreads it, so it stays off.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1
run_tests() { TMPDIR=${test_tmp:-${TMPDIR:-/tmp}} ctest --test-dir build/asan --output-on-failure "$@"; }
failed_log=build/asan/Testing/Temporary/LastTestsFailed.log
rm -f "$failed_log"
if run_tests -j "$jobs"; then
    exit 0
fi
# Every test runs once. What each failed test said is repeated at the end, where a short view of the output ends.
[[ -s $failed_log ]] || exit 1
mapfile -t failed < <(cut -d: -f2- "$failed_log")
echo "== FAILED: ${failed[*]}"
for name in "${failed[@]}"; do
    echo "-- $name:"
    awk -v name="$name" '
        /^[0-9]+\/[0-9]+ Testing: / { line = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", line); on = (line == name) }
        on && /Failure|Expected|Actual|Which is|Value of|error:|ERROR/ { print "   " $0; if (++n >= 40) exit }
    ' build/asan/Testing/Temporary/LastTest.log
done
exit 1
