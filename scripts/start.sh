#!/usr/bin/env bash
# Installs what is missing, builds the till (scripts/build-till.sh, in build/release, the build that
# scripts/demo.sh shares) and starts it (scripts/run-till.sh: where no Secret Service answers, inside a private
# session bus with a keyring of its own).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-till.sh zarvo_pos
exec scripts/run-till.sh build/release/bin/zarvo_pos
