#!/usr/bin/env bash
# Photographs the main window in three fixed states, so that a change meant to
# keep every pixel can be checked against the window as it was:
#   first-start.png   no settings file: preset 1, serial input, nothing connected
#   osc-input.png     OSC input chosen, a turned head from samples to UDP 8888,
#                     then only other programs' messages (a status that holds still)
#   serial-input.png  a serial port (a pseudo-terminal, linked for the run as
#                     /dev/ttyACM97: the program lists ports from /dev only)
#                     resumed from the settings file with all five messages on,
#                     a turned head, then lines that are not samples (again a
#                     status that holds still)
#
#   tests/window/window-shots.sh shoot PROGRAM OUTDIR   (PROGRAM: the built Vantorel)
#   tests/window/window-shots.sh compare DIR_A DIR_B    (AE per shot; fails on any difference)
#
# Before and after a change: shoot with the old build, shoot with the new one,
# compare. Samples go to 127.0.0.1 only. Needs xdotool, oscsend, socat and
# ImageMagick; without a display it runs itself on a virtual one.
set -euo pipefail

shots=(first-start osc-input serial-input)

compare_dirs() {
    local status=0
    for shot in "${shots[@]}"; do
        local ae
        ae="$(compare -metric AE "$1/$shot.png" "$2/$shot.png" null: 2>&1 || true)"
        echo "$shot: AE $ae"
        [[ "$ae" == "0" ]] || status=1
    done
    return $status
}

if [[ "${1:-}" == "compare" && $# -eq 3 ]]; then
    compare_dirs "$2" "$3"
    exit
fi

if [[ "${1:-}" != "shoot" || $# -ne 3 ]]; then
    sed -n '2,16p' "$0" >&2
    exit 2
fi

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
app="$(realpath "$2")"
out="$(mkdir -p "$3" && realpath "$3")"

work=/tmp/vantorel-window-shots
port=/dev/ttyACM97
pids=()

# Last started first: a writer goes before the terminal it writes to.
stop_all() {
    for (( i = ${#pids[@]} - 1; i >= 0; i-- )); do
        p="${pids[i]}"
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    pids=()
}
trap 'stop_all; rm -rf "$work"; [[ -L "$port" ]] && rm -f "$port"' EXIT

# Starts a copy of the program in $work (settings beside it); sets $window.
start_app() {
    cp "$app" "$work/Vantorel"
    mkdir -p "$work/Resources"
    cp "$root/resources/Resources/presets.xml" "$work/Resources/"
    (cd "$work" && exec ./Vantorel >"$work/output.log" 2>&1) &
    app_pid=$!
    pids+=("$app_pid")

    window=""
    for _ in $(seq 100); do
        window="$(xdotool search --all --onlyvisible --pid "$app_pid" --name '^Vantorel$' 2>/dev/null | head -n 1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.2
    done
    [[ -n "$window" ]] || { echo "the window did not show" >&2; cat "$work/output.log" >&2; exit 1; }

    # It is mapped before it has its final size and its first paint.
    for _ in $(seq 100); do
        xdotool getwindowgeometry --shell "$window" | grep -q '^WIDTH=300$' && break
        sleep 0.2
    done
    sleep 1
    # The pointer out of the way: buttons light up under it.
    xdotool mousemove --window "$window" 296 646
}

# Quits the program the way the window manager would; it writes its settings.
quit_app() {
    kill -TERM "$app_pid"
    wait "$app_pid" 2>/dev/null || true
}

shoot() {
    # Unmapped and mapped again, the window is painted whole: what a shot shows
    # then does not depend on which parts were painted again, and when.
    xdotool windowunmap --sync "$window"
    xdotool windowmap --sync "$window"
    sleep 1
    import -window "$window" "png:$out/$1.png"
    echo "wrote $out/$1.png"
}

set_settings() {
    python3 - "$work/VantorelSettings.conf" "$@" <<'EOF'
import sys
import xml.etree.ElementTree as ET
path, pairs = sys.argv[1], sys.argv[2:]
tree = ET.parse(path)
for pair in pairs:
    key, value = pair.split("=", 1)
    for element in tree.getroot().iter("VALUE"):
        if element.get("name") == key:
            element.set("val", value)
            break
    else:
        ET.SubElement(tree.getroot(), "VALUE", name=key, val=value)
tree.write(path)
EOF
}

# A head turned right, lifted and tilted a little (w, x, y, z).
quat=(0.9363 0.1637 0.0980 -0.2962)

# 1. First start.
[[ ! -e "$port" ]] || { echo "$port exists already" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
start_app
sleep 1
shoot first-start
quit_app
cp "$work/VantorelSettings.conf" "$work/first-start.conf"

# 2. OSC input, from the first start's settings.
rm -f "$work/VantorelSettings.conf"
cp "$work/first-start.conf" "$work/VantorelSettings.conf"
set_settings inputSource=osc
# UDP 8888 is shared with the tests that bind it: wait for it to be free.
for _ in $(seq 300); do ss -Hul "sport = :8888" | grep -q . || break; sleep 1; done
start_app
for _ in $(seq 20); do
    oscsend 127.0.0.1 8888 /bridge/quat ffff "${quat[@]}"
    sleep 0.05
done
# Then another program's messages only: after a full second without samples the
# bar says so, and keeps saying it while they come.
(while :; do oscsend 127.0.0.1 8888 /elsewhere f 1; sleep 0.05; done) &
pids+=($!)
sleep 3
shoot osc-input
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true; unset 'pids[-1]'
quit_app

# 3. Serial input on a pseudo-terminal, all five messages on.
socat pty,raw,echo=0,link="$port" pty,raw,echo=0,link="$work/feed" &
pids+=($!)
for _ in $(seq 50); do [[ -e "$work/feed" && -e "$port" ]] && break; sleep 0.1; done
cp "$work/first-start.conf" "$work/VantorelSettings.conf"
set_settings inputSource=serial serialPortName="$port" \
    quatsOscActive=1 rollOscActive=1 pitchOscActive=1 yawOscActive=1 rpyOscActive=1
start_app
exec 3>"$work/feed"
for _ in $(seq 20); do
    printf '%s,%s,%s,%s\n' "${quat[@]}" >&3
    sleep 0.05
done
(while :; do printf 'not a sample\n'; sleep 0.05; done) >&3 &
pids+=($!)
sleep 3
shoot serial-input
exec 3>&-
