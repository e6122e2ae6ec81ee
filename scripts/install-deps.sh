#!/usr/bin/env bash
# Installs the Debian 12 packages the till needs to build, run and test. Quick when all are there.
set -euo pipefail

PACKAGES=(
    # toolchain
    g++ lld cmake ninja-build pkg-config ccache clang-format
    # Qt 6.4 and QCoro
    qt6-base-dev qt6-qpa-plugins qt6-svg-dev qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev
    qt6-image-formats-plugins qcoro-qt6-dev
    # Qt's own texts (standard buttons and dialogs) in Arabic
    qt6-translations-l10n
    # store, JSON, decimals, codes, HTTP parsing and compression, secrets, spooler
    libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev libgmp-dev libqrencode-dev libzint-dev
    libhttp-parser-dev zlib1g-dev qtkeychain-qt6-dev libcups2-dev
    # receipt fonts
    fonts-noto-core
    # the Secret Service that QtKeychain uses on Linux (libsecret), and a private one for the tests
    libsecret-1-0 gnome-keyring dbus-daemon
    # a desktop's accessibility bus, which the start scripts' test starts as a desktop does
    at-spi2-core
    # tests and benchmarks; the print spooler test runs its own CUPS scheduler
    libgtest-dev libgmock-dev libbenchmark-dev zbar-tools openssl cups cups-client
    # a silent sound server for the click sound's playback test
    pulseaudio
    # the report PDF tests read the files back with poppler
    poppler-utils
    # time zones that the local-time tests switch to
    tzdata
    # the syncs of the keyring password file are watched with strace
    strace
    # the waiters' phone page is tested in headless Chromium, driven through its WebDriver by Debian's python3
    chromium chromium-driver python3-selenium
    # the Windows code (spooler, the host's system layer and its resources) is cross-built on every test run
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
    # and its self-tests run under Wine (the loader lands in /usr/lib/wine, off the PATH) on a virtual display
    wine64 xvfb xauth
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
