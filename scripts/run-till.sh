#!/usr/bin/env bash
# Starts a built till program (scripts/start.sh builds it first; scripts/demo.sh starts the one it built).
#
#     scripts/run-till.sh [--own-keyring] PROGRAM
#
# The till keeps its device token in the Secret Service of the session bus. Where no Secret Service answers
# (a machine without a desktop session, a remote shell), or with --own-keyring (the demonstration's till, whose
# token must never replace that of the desktop or of a till in real use), the till runs inside a private session
# bus with a keyring daemon of its own under XDG_DATA_HOME, whose keyring password is a random one made on first
# use and kept in a file only this user can read: there the token is protected by that file's permissions only.
# The address of the desktop's accessibility bus is handed into the private bus, as AT-SPI reads it.
set -euo pipefail

own_keyring=0
if [ "${1:-}" = --own-keyring ]; then
    own_keyring=1
    shift
fi
if [ $# -ne 1 ] || [ ! -x "$1" ]; then
    echo "usage: scripts/run-till.sh [--own-keyring] PROGRAM (a built zarvo_pos)" >&2
    exit 2
fi
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
cd "$(dirname "$0")/.."

source scripts/runtime-dir.sh

# Whether a Secret Service runs, or can be started, on the current session bus.
secret_service_answers() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || return 1
    local call=(dbus-send --session --print-reply --reply-timeout=3000 --dest=org.freedesktop.DBus
        /org/freedesktop/DBus)
    "${call[@]}" org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true' && return 0
    "${call[@]}" org.freedesktop.DBus.ListActivatableNames 2>/dev/null | grep -q '"org.freedesktop.secrets"'
}

if [ "$own_keyring" -eq 0 ] && secret_service_answers; then
    # A desktop session's own keyring keeps the token.
    exec "$program"
fi

# Assistive tools (screen readers) find applications through the accessibility bus, whose address the desktop's
# session bus gives; the private bus below has none, so the till is told the desktop's.
if [ -z "${AT_SPI_BUS_ADDRESS:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    accessibility=$(dbus-send --session --print-reply=literal --reply-timeout=3000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d '[:space:]') || accessibility=""
    if [ -n "$accessibility" ]; then
        export AT_SPI_BUS_ADDRESS="$accessibility"
    fi
fi

# The till's own keyring, under the user's data folder (never the desktop's login keyring).
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/zarvo-pos"
password_file="$data_dir/keyring-password"
mkdir -p "$data_dir"
chmod 700 "$data_dir"
scripts/keyring-password.sh "$password_file"
chmod 600 "$password_file"
if [ "$own_keyring" -eq 0 ]; then
    echo "No Secret Service on the session bus: the till keeps its device token in its own keyring under" \
        "$data_dir (protected by file permissions only)." >&2
fi

# Inside the private bus: the keyring daemon unlocks (or creates) the keyring with the kept password and serves
# the Secret Service; once it answers, the till runs. The bus and the keyring daemon end with the till.
exec dbus-run-session -- bash -c '
    set -e
    XDG_DATA_HOME="$1" gnome-keyring-daemon --foreground --unlock --components=secrets <"$2" >/dev/null 2>&1 &
    keyring=$!
    trap "kill $keyring 2>/dev/null || true" EXIT
    for _ in $(seq 1 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
            break
        fi
        kill -0 "$keyring" 2>/dev/null || { echo "The keyring daemon did not start." >&2; exit 1; }
        sleep 0.1
    done
    "$3"
' start-till "$data_dir" "$password_file" "$program"
