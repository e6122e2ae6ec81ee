#!/usr/bin/env bash
# Tries the till against a demonstration server: the fake back office of the tests, serving a sample restaurant
# on 127.0.0.1, with an office page whose buttons act on the till through its control channel, and a kitchen and a
# receipt printer that keep every ticket as a PNG picture. The demonstration server is no part of the product.
#
# It builds both programs in build/release (scripts/build-till.sh), the build that scripts/start.sh makes too,
# then starts the server, prints the address, user name and password to sign in with, the office page's address,
# the tickets' folder and what to try, and starts the till (scripts/run-till.sh) on a store of its own, whose
# printer list holds the two printers; as the till's window opens it prints the sign-in details again. The server
# stops when the till closes.
#
# Each port keeps a demonstration of its own in build/demo/port-PORT/: the till's store and keyring, the server's
# state (the records it took, the ids and names it gave, its password), the sign-in details and the tickets. A later
# run continues it (the till is signed in already, and unlocks with a PIN); removing that folder starts afresh.
#
#     ./scripts/demo.sh            (port 18069 and the next three; ZARVO_DEMO_PORT chooses another)
set -euo pipefail
cd "$(dirname "$0")/.."

port="${ZARVO_DEMO_PORT:-18069}"
if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65532)); then
    echo "ZARVO_DEMO_PORT must be a port from 1 to 65532: the server takes it and the next three." >&2
    exit 2
fi
port=$((10#$port))
# Whether a program listens on the port of 127.0.0.1.
listening() {
    (: <"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
# The first port taken of the four from the one given; fails when all four are free.
first_taken() {
    local each
    for each in $(seq "$1" $(($1 + 3))); do
        if listening "$each"; then
            echo "$each"
            return 0
        fi
    done
    return 1
}

# A demonstration still running (or another program) holds the ports: said before anything is built, with other
# ports only when all four of them were found free.
if taken=$(first_taken "$port"); then
    echo "Port $taken is taken: a demonstration still running, or another program, listens on it." >&2
    free=""
    for step in $(seq 10 10 200) $(seq -10 -10 -200); do
        candidate=$((port + step))
        if ((candidate >= 1024 && candidate <= 65532)) && ! first_taken "$candidate" >/dev/null; then
            free=$candidate
            break
        fi
    done
    if [ -n "$free" ]; then
        echo "Close that till first, or choose other ports with ZARVO_DEMO_PORT: ports $free to $((free + 3))" \
            "are free now, so ZARVO_DEMO_PORT=$free ./scripts/demo.sh runs a demonstration of its own there." >&2
    else
        echo "Close that till first, or choose other ports with ZARVO_DEMO_PORT: the server takes that port and" \
            "the next three, which must all be free." >&2
    fi
    exit 1
fi

scripts/build-till.sh zarvo_pos demo_back_office

run="$PWD/build/demo/port-$port"
tickets="$run/tickets"
# The demo till's own documents folder, so its store (and its printer list) is not that of a till in real use.
documents="$run/till/Documents"
sign_in="$run/sign-in.txt"
log="$run/server.log"
# The server's state and the sign-in details hold the password: the folder is this user's alone.
mkdir -p "$run"
chmod 700 "$run"
mkdir -p "$documents" "$run/till/config" "$tickets"
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$documents" >"$run/till/config/user-dirs.dirs"
rm -f "$sign_in"

source scripts/runtime-dir.sh
QT_QPA_PLATFORM=offscreen build/release/bin/demo_back_office "$port" --tickets "$tickets" \
    --store "$documents/vantrel.sqlite" --state "$run/server-state.json" --sign-in "$sign_in" >"$log" 2>&1 &
server=$!
follower=""
# The server keeps its state as it stops: the script waits for it.
stop() {
    kill "$server" $follower 2>/dev/null || true
    wait "$server" 2>/dev/null || true
}
trap stop EXIT

# Wait for the server's greeting (it prints once everything listens), or for it to stop.
for _ in $(seq 1 100); do
    if grep -q 'Tickets:' "$log" 2>/dev/null || ! kill -0 "$server" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! kill -0 "$server" 2>/dev/null || [ ! -s "$sign_in" ]; then
    cat "$log" >&2
    echo "The demonstration server did not start." >&2
    exit 1
fi
cat "$log"
# What the server says from now on (each ticket printed, each answer of the till to the office) follows as it comes.
tail -n +"$(($(wc -l <"$log") + 1))" -f "$log" &
follower=$!
echo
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
echo "    demonstration server; a new cashier's PIN opens the till; Printers lists the two printers;"
echo "  - a phone order, while a session is open: as the manager, Admin panel > Waiters (phones), tick \"Waiter page"
echo "    on this till\" (and \"Send waiter orders to the kitchen\"); under \"Open on a phone\" the page shows the"
echo "    address a phone on the same network opens (port 8780; on this computer http://127.0.0.1:8780/ opens it"
echo "    too). On the phone: \"Yusuf (waiter)\", PIN 3333, \"Sign in\", a table, a few dishes, \"Review order\","
echo "    \"Send order\": the till announces the order and the table's bill holds it; its kitchen ticket prints."
echo
echo "The till's window opens now. To sign in or unlock it (kept in $sign_in):"
cat "$sign_in"

status=0
# The demo till's device token goes to a keyring of its own under the demonstration's folder, never to the
# desktop's keyring or to the keyring of a till in real use on this machine, whose token a demonstration sign-in
# would replace: the till runs in a private session bus with its own keyring under XDG_DATA_HOME.
XDG_CONFIG_HOME="$run/till/config" XDG_DATA_HOME="$run/till/data" \
    scripts/run-till.sh --own-keyring build/release/bin/zarvo_pos || status=$?

echo
echo "Tickets printed, newest first (in $tickets):"
ls -1t "$tickets" 2>/dev/null | grep '\.png$' | head -n 20 | sed 's/^/  /' || true
echo "The till and the server keep what they hold in $run: the next ./scripts/demo.sh continues from there;" \
    "remove that folder to start afresh."
exit "$status"
