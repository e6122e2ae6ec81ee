#!/usr/bin/env bash
# The test of scripts/windows-self-test.sh: with one check of the host's self-test and one of the socket layer's
# deliberately broken, the Wine step must fail, show the failed checks and name the self-tests that reported them.
# Takes ZARVO_WINE_PREFIX like the script itself, so that one prefix serves both.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
output=$(ZARVO_WINE_BROKEN_CHECK=1 scripts/windows-self-test.sh 2>&1) || status=$?
problem=""
if [ "$status" -eq 0 ]; then
    problem="the Wine step passed with a broken check"
elif [ "$(grep -cx 'FAIL deliberately broken check (--broken-check)' <<<"$output")" -ne 2 ]; then
    problem="the Wine step failed without showing both broken checks"
elif [ "$(grep '^Windows self-tests under Wine: failed: ' <<<"$output")" != \
    "$(printf 'Windows self-tests under Wine: failed: %s\n' "host self-test" "sockets self-test")" ]; then
    problem="the Wine step did not name the host's and the socket layer's self-tests alone as failed"
fi
if [ -n "$problem" ]; then
    printf '%s\n' "$output"
    echo "Wine step test: $problem" >&2
    exit 1
fi
grep -x 'FAIL deliberately broken check (--broken-check)\|Windows self-tests under Wine: failed: .*' <<<"$output"
echo "Wine step test: a deliberately broken check in each self-test fails the run (exit $status)"
