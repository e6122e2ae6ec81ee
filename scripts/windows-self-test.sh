#!/usr/bin/env bash
# Runs the Windows self-tests that scripts/windows-cross-build.sh makes, under Wine, on a display of their own
# (Xvfb), so it also runs where there is no display. Exits non-zero when a self-test reports a failed check or
# does not finish. In one Wine prefix:
# - host_self_test.exe: the host's system layer (argument conversion and a real process's command line, COM,
#   window and icon, resources); then its title bar three times, with "AppsUseLightTheme" written into the
#   prefix's registry as 0 (dark), as 1 (light) and removed (as the system draws it);
# - spooler_self_test.exe: the winspool calls behind SpoolerApi: Wine's printer list, a printer that does not
#   exist, and a raw document to a queue of a CUPS scheduler of its own (Wine lists CUPS queues as printers),
#   whose bytes must reach the queue unchanged. Without cupsd the document is not sent, and that is reported.
# - sockets_self_test.exe: the socket layer on loopback: accepting until the queue is empty, peeking, a failed
#   accept and its backoff, a send that completes once every byte is acknowledged, a close and a reset.
# A check that Windows answers and Wine cannot is reported as "info" and named as such by the self-test.
#
# ZARVO_WINE_PREFIX=<folder>: use (and keep) that prefix instead of a new temporary one; a new prefix takes
# Wine some 15 seconds to make. ZARVO_WINE_BROKEN_CHECK=1: add a check that fails (scripts/test-windows-self-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/windows-cross
for exe in host_self_test.exe spooler_self_test.exe sockets_self_test.exe; do
    if [ ! -f "$out/$exe" ]; then
        echo "$out/$exe is missing: run scripts/windows-cross-build.sh" >&2
        exit 1
    fi
done
# Debian installs the loader in Wine's own folder, not on the PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in "$wine" "$wineserver" xvfb-run; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: run scripts/install-deps.sh" >&2
        exit 1
    fi
done

# Everything below runs on a display of its own, also when the caller has one.
if [ -z "${ZARVO_WINE_ON_XVFB:-}" ]; then
    exec env ZARVO_WINE_ON_XVFB=1 xvfb-run -a "$0" "$@"
fi

work=$(mktemp -d)
cupsd_pid=""
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    if [ -n "$cupsd_pid" ]; then
        kill "$cupsd_pid" 2>/dev/null || true
        wait "$cupsd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX="${ZARVO_WINE_PREFIX:-$work/prefix}"
mkdir -p "$WINEPREFIX"
export WINEDEBUG=-all
# No installer dialogs for Wine's .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="

# A private CUPS scheduler with one raw queue whose documents stay in its spool folder, started before Wine so
# that Wine lists the queue. Gives up quietly: the spooler self-test then reports the raw job as not sent.
queue=ZarvoRawTest
cups=$work/cups
start_cups() {
    local cupsd lpadmin socket
    cupsd=$(PATH="$PATH:/usr/sbin:/usr/local/sbin" command -v cupsd) || return 1
    lpadmin=$(PATH="$PATH:/usr/sbin:/usr/local/sbin" command -v lpadmin) || return 1
    mkdir -p "$cups"/{root,spool,cache,state,tmp}
    # The scheduler drops to "lp" for its jobs.
    chmod 755 "$work" "$cups"
    # A local socket in the scheduler's own folder: no port to find free and lose before the scheduler binds it.
    socket=$cups/cups.sock
    cat >"$cups/cupsd.conf" <<EOF
LogLevel info
Listen $socket
Browsing No
WebInterface No
DefaultAuthType None
PreserveJobFiles Yes
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow from 127.0.0.1
  </Limit>
</Policy>
EOF
    cat >"$cups/cups-files.conf" <<EOF
ServerRoot $cups/root
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/tmp
AccessLog stderr
ErrorLog stderr
PageLog stderr
User lp
Group lp
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice Yes
EOF
    "$cupsd" -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log" 2>&1 &
    cupsd_pid=$!
    # Waits for the scheduler to say it listens, or to end. It names its address once as it reads its
    # configuration and again, with the descriptor, once it listens: only then does a client get through.
    for _ in $(seq 300); do
        grep -q "Listening to $socket on fd" "$cups/log" && break
        kill -0 "$cupsd_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    grep -q "Listening to $socket on fd" "$cups/log" || return 1
    # The queue prints nowhere: its spooled copy of each document is what is compared.
    "$lpadmin" -h "$socket" -p "$queue" -E -v file:///dev/null -m raw >>"$cups/log" 2>&1 || return 1
    export CUPS_SERVER="$socket"
}
cups_ready=1
start_cups || cups_ready=0

started=$SECONDS
# One server for all the runs below, kept between them (it would stop seconds after each run) and stopped at
# the end.
"$wineserver" -p
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
fi
# A self-test that crashes ends at once instead of waiting in Wine's debugger.
"$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
echo "Wine prefix ready in $((SECONDS - started)) s ($("$wine" --version 2>/dev/null))"

failed=()
# Runs one self-test, shows its lines and records it as failed when it exits non-zero, reports a failed check or
# does not reach its last line. One that hangs is stopped after five minutes (the prefix's server ends the rest).
run() {
    local label=$1 output status=0 began=$SECONDS
    shift
    output=$(timeout 300 "$wine" "$@" 2>&1 | tr -d '\r') || status=$?
    echo "-- $label ($((SECONDS - began)) s)"
    printf '%s\n' "$output"
    if [ "$status" -ne 0 ] || grep -q '^FAIL' <<<"$output" || ! grep -qx 'all checks passed' <<<"$output"; then
        failed+=("$label")
    fi
}

broken_options=()
if [ -n "${ZARVO_WINE_BROKEN_CHECK:-}" ]; then
    broken_options+=(--broken-check)
fi
run "host self-test" "$out/host_self_test.exe" "${broken_options[@]}"

personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
"$wine" reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null 2>&1
run "host self-test, title bar with AppsUseLightTheme 0" "$out/host_self_test.exe" --title-bar dark
"$wine" reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d 1 /f >/dev/null 2>&1
run "host self-test, title bar with AppsUseLightTheme 1" "$out/host_self_test.exe" --title-bar light
# Fails when there is no value to remove: the self-test then finds one and says so.
"$wine" reg delete "$personalize" /v AppsUseLightTheme /f >/dev/null 2>&1 || true
run "host self-test, title bar without AppsUseLightTheme" "$out/host_self_test.exe" --title-bar system

if [ "$cups_ready" -eq 1 ]; then
    sent=$work/sent.bin
    run "spooler self-test" "$out/spooler_self_test.exe" --raw-job "$queue" "Z:${sent//\//\\}"
    # The scheduler is fresh: the one document in its spool folder is the one Wine handed over.
    spooled=("$cups"/spool/d*-001)
    if [ -f "$sent" ] && [ "${#spooled[@]}" -eq 1 ] && [ -f "${spooled[0]}" ] && cmp -s "$sent" "${spooled[0]}"; then
        echo "ok   raw job: the $(stat -c %s "$sent") bytes reached the CUPS queue $queue unchanged"
    else
        echo "FAIL raw job: the bytes sent are not the document in the CUPS queue $queue"
        failed+=("raw job to the CUPS queue")
    fi
else
    echo "info no CUPS scheduler of its own could be started (cupsd, lpadmin): $(tail -n 3 "$cups/log" 2>/dev/null)"
    run "spooler self-test" "$out/spooler_self_test.exe"
fi

run "sockets self-test" "$out/sockets_self_test.exe" "${broken_options[@]}"

if [ ${#failed[@]} -ne 0 ]; then
    printf "Windows self-tests under Wine: failed: %s\n" "${failed[@]}"
    exit 1
fi
echo "Windows self-tests under Wine: all checks passed ($((SECONDS)) s)"
