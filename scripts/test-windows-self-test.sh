#!/usr/bin/env bash
# The test of scripts/windows-self-test.sh: with one check of the host's self-test deliberately broken, the Wine
# step must fail, show the failed check and name the self-test that reported it. Takes ZARVO_WINE_PREFIX like
# the script itself, so that one prefix serves both.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
output=$(ZARVO_WINE_BROKEN_CHECK=1 scripts/windows-self-test.sh 2>&1) || status=$?
problem=""
if [ "$status" -eq 0 ]; then
    problem="the Wine step passed with a broken check"
elif ! grep -qx 'FAIL deliberately broken check (--broken-check)' <<<"$output"; then
    problem="the Wine step failed without showing the broken check"
elif [ "$(grep '^Windows self-tests under Wine: failed: ' <<<"$output")" != \
    "Windows self-tests under Wine: failed: host self-test" ]; then
    problem="the Wine step did not name the host self-test alone as failed"
fi
if [ -n "$problem" ]; then
    printf '%s\n' "$output"
    echo "Wine step test: $problem" >&2
    exit 1
fi
grep -x 'FAIL deliberately broken check (--broken-check)\|Windows self-tests under Wine: failed: .*' <<<"$output"
echo "Wine step test: a deliberately broken check fails the run (exit $status)"
