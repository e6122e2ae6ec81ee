#!/usr/bin/env bash
# Builds the Windows-only code with the MinGW-w64 cross compiler, so it keeps building on machines without
# Windows, warnings as errors. Takes a few seconds.
# - the winspool spooler calls, linked as a DLL so that every function they call must resolve, and into a
#   console self-test of them;
# - the socket layer of the waiter's HTTP server and the printers' raw TCP (src/sockets/: accept, peek, send on
#   a duplicated socket, the count of unacknowledged bytes), Winsock alone, into a console self-test of it;
# - the host's system layer (console, COM, command line, title bar) with the program's resources (icon,
#   manifest, version block), linked into a console self-test, which is then read back with objdump: a PE32+
#   x86-64 file whose resource directory holds the icon group 101, the version block and the manifest.
# scripts/windows-self-test.sh runs the self-tests under Wine. No Windows build of the whole program is made:
# Debian packages no Qt for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres
objdump=x86_64-w64-mingw32-objdump
for tool in "$compiler" "$windres" "$objdump"; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/install-deps.sh" >&2
        exit 1
    fi
done

out=build/windows-cross
mkdir -p "$out"
flags=(-std=c++20 -Wall -Wextra -Werror -O1 -Isrc -Itests)

spooler=(src/printing/spooler_api_winspool.cpp)
"$compiler" "${flags[@]}" -shared -o "$out/spooler_api.dll" "${spooler[@]}" -lwinspool
echo "Windows cross-build: ${spooler[*]} compiled and linked"
"$compiler" "${flags[@]}" -static -o "$out/spooler_self_test.exe" "${spooler[@]}" \
    tests/printing/windows_spooler_self_test.cpp -lwinspool -lshell32
echo "Windows cross-build: the spooler's self-test compiled and linked"

sockets=(src/sockets/socket_layer.cpp src/sockets/windows_sockets.cpp)
"$compiler" "${flags[@]}" -static -o "$out/sockets_self_test.exe" "${sockets[@]}" \
    tests/core/windows_sockets_self_test.cpp -lws2_32
echo "Windows cross-build: the socket layer and its self-test compiled and linked"

# The version block's numbers and text come from the one place that states them.
version=$(sed -n 's/^project(zarvo_pos VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=$(sed -n 's/^set(ZARVO_BUILD_NUMBER \([0-9]*\)).*/\1/p' CMakeLists.txt)
if [ -z "$version" ] || [ -z "$build" ]; then
    echo "cannot read the version and build number from CMakeLists.txt" >&2
    exit 1
fi
sed -e "s/@ZARVO_VERSION_NUMBERS@/${version//./,},$build/" -e "s/@ZARVO_VERSION_TEXT@/$version+$build/" \
    src/host/resources/version.h.in >"$out/version.h"
"$windres" -I "$out" -I src/host/resources -O coff -o "$out/zarvo_pos_resources.o" src/host/resources/zarvo_pos.rc

layer=(src/host/win32/*.cpp)
"$compiler" "${flags[@]}" -Itests/host -static -o "$out/host_self_test.exe" "${layer[@]}" \
    tests/host/windows_self_test.cpp "$out/zarvo_pos_resources.o" -lole32 -lshell32 -ldwmapi -ladvapi32 -lversion
echo "Windows cross-build: the host's system layer and its self-test compiled and linked"

# Read the file back: the format, the machine and the resource directory.
headers=$("$objdump" -p "$out/host_self_test.exe")
fail() {
    echo "host_self_test.exe: $1" >&2
    exit 1
}
grep -q "file format pei-x86-64" <<<"$headers" || fail "not a PE32+ x86-64 file"
grep -Eq "^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)" <<<"$headers" || fail "no PE32+ optional header"
# objdump lists the directory as a tree: type, name and language entries, each level indented two more
# spaces, ids in hexadecimal. Turn it into "type/name" pairs in decimal.
entries=$(awk '/The .rsrc Resource Directory section/ { on = 1; next }
    on && match($0, /^[0-9a-f]+ +Entry: ID: 0x[0-9a-f]+/) {
        line = substr($0, RSTART, RLENGTH); sub(/^[0-9a-f]+/, "", line)
        indent = match(line, /[^ ]/) - 1; id = substr(line, index(line, "0x") + 2)
        if (indent == 3) type = id; else if (indent == 5) print type, id
    }' <<<"$headers" | while read -r type name; do echo "$((16#$type))/$((16#$name))"; done)
# 14 the icon group, 3 its images, 16 the version block, 24 the manifest.
grep -qx "14/101" <<<"$entries" || fail "no icon group 101"
[ "$(grep -c "^3/" <<<"$entries")" -eq 7 ] || fail "not the 7 icon images"
grep -qx "16/1" <<<"$entries" || fail "no version block"
grep -qx "24/1" <<<"$entries" || fail "no manifest"
# The version block's texts are UTF-16, the manifest's UTF-8.
texts=$(strings -el "$out/host_self_test.exe")
for text in "Zarvo POS" "zarvo_pos" "Zarvo APPS" "$version+$build"; do
    grep -qx "$text" <<<"$texts" || fail "the version block lacks \"$text\""
done
manifest=$(strings "$out/host_self_test.exe")
for text in 'level="asInvoker" uiAccess="false"' '>PerMonitorV2<' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    grep -qF "$text" <<<"$manifest" || fail "the manifest lacks $text"
done
echo "Windows cross-build: host_self_test.exe is PE32+ x86-64 with the icon group 101, version block and manifest"
