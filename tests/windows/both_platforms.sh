#!/usr/bin/env bash
# A Windows client against the Linux server, directly and through proxies, and a Linux client against
# the Windows server: both_platforms.sh LINUX_BIN WINDOWS_BIN WINE
set -euo pipefail
linux=$1
windows=$2
wine=$3
work=$(mktemp -d)
started=()
stop() {
    for process in "${started[@]}"; do
        kill "$process" 2>/dev/null || true
        wait "$process" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
export QXDB_PASSWORD=first-of-all
# More text than one segment holds, and characters beyond the Basic Multilingual Plane.
text="Malmö 🐎 $(printf 'x%.0s' $(seq 3000))"

# serve FOLDER PROGRAM...: makes an account, starts the server, and leaves its port in $port.
serve() {
    local folder=$work/$1
    shift
    mkdir "$folder"
    echo "$QXDB_PASSWORD" | "$@" --data "$folder" user add anna
    "$@" --data "$folder" --listen 127.0.0.1:0 --port-file "$folder/port" >"$folder/log" 2>&1 &
    started+=($!)
    for _ in $(seq 300); do
        [ -s "$folder/port" ] && break
        sleep 0.1
    done
    port=$(tr -d '\r\n' <"$folder/port")
}

# expect NAME TABLE CLIENT...: what is written comes back the same, and a wrong statement fails with 1.
expect() {
    local name=$1 table=$2 status=0 got
    shift 2
    got=$("$@" --user anna --format csv -c "CREATE TABLE $table (n INTEGER, t TEXT)" \
        -c "INSERT INTO $table VALUES (7, '$text'), (8, NULL)" -c "SELECT n, t FROM $table ORDER BY n" |
        tr -d '\r')
    if [ "$got" != "$(printf 'n,t\n7,%s\n8,' "$text")" ]; then
        echo "$name: got ${got:0:200}" >&2
        exit 1
    fi
    "$@" --user anna -c "SELECT nothing FROM nowhere" >/dev/null 2>&1 || status=$?
    [ "$status" = 1 ] || { echo "$name: a wrong statement ended with $status" >&2; exit 1; }
    status=0
    QXDB_PASSWORD=wrong "$@" --user anna -c "SELECT 1" >/dev/null 2>&1 || status=$?
    [ "$status" = 3 ] || { echo "$name: a wrong password ended with $status" >&2; exit 1; }
    echo "$name: ok"
}

free_port() {
    perl -MSocket -e 'socket(my $s, PF_INET, SOCK_STREAM, 0); bind($s, sockaddr_in(0, INADDR_LOOPBACK));
        print((sockaddr_in(getsockname $s))[0])'
}
await() {
    for _ in $(seq 100); do
        (: <"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
        sleep 0.1
    done
    echo "nothing listens on port $1" >&2
    exit 1
}

serve linux "$linux/qxdbserver"
expect "Windows client, Linux server" direct "$wine" "$windows/qxdb.exe" --server "127.0.0.1:$port"

socks=$(free_port)
microsocks -i 127.0.0.1 -p "$socks" -u tunnel -P pass >/dev/null 2>&1 &
started+=($!)
await "$socks"
expect "Windows client, SOCKS5, Linux server" socks "$wine" "$windows/qxdb.exe" \
    --server "127.0.0.1:$port" --proxy "socks5://tunnel:pass@127.0.0.1:$socks"

http=$(free_port)
printf '%s\n' "Port $http" "Listen 127.0.0.1" "Allow 127.0.0.1" "ConnectPort $port" >"$work/tinyproxy.conf"
tinyproxy -d -c "$work/tinyproxy.conf" >/dev/null 2>&1 &
started+=($!)
await "$http"
expect "Windows client, HTTP proxy, Linux server" http "$wine" "$windows/qxdb.exe" \
    --server "127.0.0.1:$port" --proxy "http://127.0.0.1:$http"

serve windows "$wine" "$windows/qxdbserver.exe"
expect "Linux client, Windows server" direct "$linux/qxdb" --server "127.0.0.1:$port"
expect "Windows client, Windows server" both "$wine" "$windows/qxdb.exe" --server "127.0.0.1:$port"
