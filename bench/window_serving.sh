#!/usr/bin/env bash
# Serving with the window open against serving headless: scenario g (small files) of the shared
# compare.py, run once on the plain executable and once on the same executable with its window
# on an Xvfb display (the window starts the server itself, "start on load").
#
#   bench/window_serving.sh [ROUNDS]      (default 2, alternating; needs Xvfb and build/src/tarnby-ftp)
#
# COMPARE names compare.py (default: shared/bench/compare.py one or two folders up). Prints
# both figures and the window's share of the headless one.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2}
compare=${COMPARE:-}
if [ -z "$compare" ]; then
    for up in .. ../..; do
        [ -f "$up/shared/bench/compare.py" ] && compare=$(cd "$up" && pwd)/shared/bench/compare.py && break
    done
fi
bin=$(pwd)/build/src/tarnby-ftp
[ -x "$bin" ] || { echo "build/src/tarnby-ftp is missing: build first" >&2; exit 2; }
[ -f "$compare" ] || { echo "compare.py not found at $compare (set COMPARE)" >&2; exit 2; }

work=$(mktemp -d /tmp/tarnby-window-serving-XXXXXX)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

# The window's executable as compare.py runs it: no --headless, the server started on load
# (compare.py's store.ini holds only the section "Server", so the line lands there).
cat >"$work/tarnby-window" <<EOF
#!/usr/bin/env bash
args=()
home=
while [ \$# -gt 0 ]; do
    case "\$1" in
        --headless) ;;
        --home) home=\$2; args+=("\$1" "\$2"); shift ;;
        *) args+=("\$1") ;;
    esac
    shift
done
printf 'start on load=1\r\n' >>"\$home/store.ini"
exec env DISPLAY=$display QT_QPA_PLATFORM=xcb "$bin" "\${args[@]}"
EOF
chmod +x "$work/tarnby-window"

figure() {
    TARNBY_BIN=$1 python3 "$compare" g --runs 1 --absolute-max 1e12 |
        sed -n 's/^g tarnby=\([0-9.]*\).*/\1/p' | tail -1
}

# Alternating rounds, so that a machine whose load changes meanwhile weighs on both alike.
hs=() ws=()
for _ in $(seq "$runs"); do
    hs+=("$(figure "$bin")")
    ws+=("$(figure "$work/tarnby-window")")
done
python3 - "${#hs[@]}" "${hs[@]}" "${ws[@]}" <<'PY'
import statistics, sys
n = int(sys.argv[1])
h = [float(x) for x in sys.argv[2:2 + n]]
w = [float(x) for x in sys.argv[2 + n:]]
print("smallfiles headless: %s files/s, median %.1f" % (" ".join("%.1f" % x for x in h), statistics.median(h)))
print("smallfiles window:   %s files/s, median %.1f" % (" ".join("%.1f" % x for x in w), statistics.median(w)))
print("window / headless (medians): %.3f" % (statistics.median(w) / statistics.median(h)))
PY
