#!/usr/bin/env bash
# Load-independent costs of serving with the window against headless: system calls (strace -c)
# and instructions (perf stat) of the server process while one client fetches 2 000 files of
# 4 KiB in one session (PASV + RETR each), as scenario g does.
#
#   bench/window_counts.sh [headless|window|both]     (needs build/src/tarnby-ftp, strace, perf, Xvfb)
#
# Extra environment for the window run: WINDOW_ENV="QT_NO_GLIB=1".
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-both}
bin=${TARNBY_BIN:-$(pwd)/build/src/tarnby-ftp}
work=$(mktemp -d /tmp/tarnby-window-counts-XXXXXX)
xvfb_pid=
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/files"
for i in $(seq 0 99); do head -c 4096 /dev/urandom >"$work/files/f$i"; done
port=$((30000 + RANDOM % 20000))

fetch() {
    python3 - "$port" <<'PY'
import ftplib, sys, time
port = int(sys.argv[1])
for _ in range(100):
    try:
        ftp = ftplib.FTP()
        ftp.connect("127.0.0.1", port, timeout=10)
        break
    except OSError:
        time.sleep(0.1)
ftp.login("bench", "bench-pw")
start = time.time()
for i in range(2000):
    ftp.retrbinary("RETR f%d" % (i % 100), lambda b: None)
print("# 2000 files in %.2f s" % (time.time() - start))
ftp.quit()
PY
}

run() {
    local mode=$1 home=$work/$1
    mkdir -p "$home"
    "$bin" --home "$home" user add bench --password bench-pw --dir "$work/files" --perm RWDAMLSK >/dev/null
    printf '[Server]\r\nPort=%s\r\nstart on load=1\r\nTarnby Log - file=0\r\nLog - file=0\r\n' "$port" >"$home/store.ini"
    if [ "$mode" = window ]; then
        env DISPLAY=$display QT_QPA_PLATFORM=xcb ${WINDOW_ENV:-} "$bin" --home "$home" --port "$port" >/dev/null 2>&1 &
    else
        "$bin" --headless --home "$home" --port "$port" >/dev/null 2>&1 &
    fi
    server_pid=$!
    sleep 2
    strace -c -f -p "$server_pid" -o "$work/strace.$mode" &
    local strace_pid=$!
    perf stat -e instructions,task-clock -p "$server_pid" -o "$work/perf.$mode" &
    local perf_pid=$!
    sleep 1
    fetch
    kill -INT "$perf_pid" "$strace_pid"
    wait "$perf_pid" "$strace_pid" 2>/dev/null || true
    kill "$server_pid"; wait "$server_pid" 2>/dev/null || true
    server_pid=
    echo "== $mode"
    grep -E "instructions|task-clock" "$work/perf.$mode"
    head -25 "$work/strace.$mode"
}

if [ "$which" != headless ]; then
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
fi
[ "$which" = window ] || run headless
[ "$which" = headless ] || run window
