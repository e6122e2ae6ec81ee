#!/usr/bin/env bash
# Tries the till against a demonstration server: the fake back office of the tests, serving a sample restaurant
# on 127.0.0.1, with an office page whose buttons act on the till through its control channel, and a kitchen and a
# receipt printer that keep every ticket as a PNG picture. The demonstration server is no part of the product. It
# prints the address, user name and password to sign in with, the office page's address and the tickets' folder,
# then starts the till (scripts/start.sh) on a store of its own, whose printer list holds the two printers; the
# server stops when the till closes.
#
#     ./scripts/demo.sh            (port 18069 and the next three; ZARVO_DEMO_PORT chooses another)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/ccache-env.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_TESTS=ON -DZARVO_BENCH=OFF >/dev/null
cmake --build build/demo --target demo_back_office

port="${ZARVO_DEMO_PORT:-18069}"
demo="$PWD/build/demo"
tickets="$demo/tickets"
# The demo till's own documents folder, so its store (and its printer list) is not that of a till in real use.
documents="$demo/till/Documents"
mkdir -p "$documents" "$demo/till/config" "$tickets"
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$documents" >"$demo/till/config/user-dirs.dirs"

log="$(mktemp)"
QT_QPA_PLATFORM=offscreen build/demo/bin/demo_back_office "$port" --tickets "$tickets" \
    --store "$documents/vantrel.sqlite" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT

# Wait for the server's greeting (it prints once everything listens), or for it to stop.
for _ in $(seq 1 100); do
    if grep -q 'Tickets:' "$log" 2>/dev/null || ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! kill -0 "$server" 2>/dev/null; then
    cat "$log" >&2
    echo "The demonstration server did not start." >&2
    exit 1
fi
cat "$log"
# What the server says from now on (each ticket printed, each answer of the till to the office) follows as it comes.
tail -n +"$(($(wc -l <"$log") + 1))" -f "$log" &
follower=$!
trap 'kill "$server" "$follower" 2>/dev/null || true; rm -f "$log"' EXIT
echo
echo "Sign in with the server URL, user name and password above, then choose \"Dining Room\"."
echo "What to try:"
echo "  - a table sale: a table on the floor plan, a few dishes, Send to kitchen, Pay: the kitchen ticket and the"
echo "    receipt with its QR code are pictures in the tickets folder above (and on the office page), newest first;"
echo "    drinks and coffee are made at the bar, so they are not on the kitchen's ticket;"
echo "  - the X report from the session bar, and the Z report when the session closes, are printed the same way;"
echo "  - the office page in a browser, while a session is open:"
echo "      \"Web order for table 4\": the till announces it; Open, then Send to kitchen prints its ticket;"
echo "      \"Post a notice\": the notice shows in the till's notice bar;"
echo "      \"Pause the till\" covers the till with the office's message and locks it; \"Resume\" gives it back;"
echo "      \"Reload master data\" and \"Reprint the last receipt\" run on the till, which answers the office;"
echo "  - a sale on account: Pay, Customer Account, then one of the two regulars; later, Admin panel >"
echo "    Customer accounts > Receive payment takes part of the balance;"
echo "  - the Admin panel (as the manager): products, customers, floors and employees are saved on the"
echo "    demonstration server while it runs; a new cashier's PIN opens the till; Printers lists the two printers."

status=0
# The demo till's device token goes to a keyring of its own under build/demo, never to the desktop's keyring or to
# the keyring of a till in real use on this machine, whose token a demonstration sign-in would replace: without a
# session bus, the start script runs the till in a private one with its own keyring under XDG_DATA_HOME.
env -u DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME="$demo/till/config" XDG_DATA_HOME="$demo/till/data" \
    scripts/start.sh || status=$?

echo
echo "Tickets printed, newest first (in $tickets):"
ls -1t "$tickets" 2>/dev/null | grep '\.png$' | head -n 20 | sed 's/^/  /' || true
exit "$status"
