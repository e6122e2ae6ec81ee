#!/usr/bin/env bash
# Compiles and links the Windows-only code (the winspool spooler calls) with the MinGW-w64 cross
# compiler, so it keeps building on machines without Windows. Takes a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++
if ! command -v "$compiler" >/dev/null; then
    echo "$compiler is missing: run scripts/install-deps.sh" >&2
    exit 1
fi

out=build/windows-cross
mkdir -p "$out"
sources=(src/printing/spooler_api_winspool.cpp)
# A DLL, so that every winspool function the code calls must resolve at link time.
"$compiler" -std=c++20 -Wall -Wextra -Werror -O1 -Isrc -shared -o "$out/spooler_api.dll" "${sources[@]}" -lwinspool
echo "Windows cross-build: ${sources[*]} compiled and linked"
