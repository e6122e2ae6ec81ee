#!/usr/bin/env bash
# Tries the till against a demonstration server: the fake back office of the tests, serving a sample restaurant
# on 127.0.0.1. The demonstration server is no part of the product. It prints the address, user name and
# password to sign in with, then starts the till (scripts/start.sh); the server stops when the till closes.
#
#     ./scripts/demo.sh            (port 18069; ZARVO_DEMO_PORT chooses another)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
source scripts/ccache-env.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVO_TESTS=ON -DZARVO_BENCH=OFF >/dev/null
cmake --build build/demo --target demo_back_office

port="${ZARVO_DEMO_PORT:-18069}"
log="$(mktemp)"
QT_QPA_PLATFORM=offscreen build/demo/bin/demo_back_office "$port" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT

# Wait for the server's greeting (it prints once it listens), or for it to stop.
for _ in $(seq 1 100); do
    if grep -q 'Password:' "$log" 2>/dev/null || ! kill -0 "$server" 2>/dev/null; then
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
echo
echo "Sign in with the server URL, user name and password above, then choose \"Dining Room\"."
echo "What to try:"
echo "  - a table sale: a table on the floor plan, a few dishes, Pay;"
echo "  - a sale on account: Pay, Customer Account, then one of the two regulars; later, Admin panel >"
echo "    Customer accounts > Receive payment takes part of the balance;"
echo "  - the Admin panel (as the manager): products, customers, floors and employees are saved on the"
echo "    demonstration server while it runs; a new cashier's PIN opens the till."

scripts/start.sh
