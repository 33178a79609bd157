#!/usr/bin/env bash
# Idle CPU of the running program with nothing moving: starts the built program
# on a virtual display from a folder of its own, waits for its window, lets it
# settle, and reads its CPU time (all threads) from /proc over a window of
# seconds (the first argument, default 10). Goal: at most 1% of one core.
# Below the total, each thread's CPU time (from schedstat, in nanoseconds, so
# steadier than the 10 ms ticks on a loaded machine) and its wake-ups
# (voluntary context switches) over the same window; the thread named after
# the program is the message thread.
#
# The second argument picks what the program is doing while measured:
#   idle          (the default) a first start, nothing moving: the figure above
#   stream        OSC input, a tracker sending 100 samples a second (a slow turn
#                 with 0.3 degrees of noise) to UDP 8888 on 127.0.0.1, the
#                 Options window closed
#   motion        the same, with the Options window open at its Motion page,
#                 whose plot draws the motion (goal: at most 2 points above stream)
#   motion-still  the Motion page open, OSC input on, no samples
# The modes with OSC input bind UDP 8888: run them in a network namespace of
# their own, e.g.
#   unshare -n sh -c 'ip link set lo up && bench/idle-cpu.sh 10 motion'
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTOREL_BUILD_DIR:-$root/build}"
seconds="${1:-10}"
mode="${2:-idle}"

case "$mode" in
    idle|stream|motion|motion-still) ;;
    *) echo "Unknown mode $mode: idle, stream, motion or motion-still." >&2; exit 2 ;;
esac

app="$(sed -n 's/^window=//p' "$build/built-programs.txt" 2>/dev/null)"
if [[ -z "$app" || ! -x "$app" ]]; then
    echo "No built program: run scripts/build --target Vantorel first." >&2
    exit 1
fi

# The program keeps its settings beside the executable: run a copy.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$app" "$work/"

if [[ "$mode" != idle ]]; then
    # OSC input resumed from the settings; everything else as on a first start.
    cat > "$work/VantorelSettings.conf" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="inputSource" val="osc"/>
  <VALUE name="loadSettingsFile" val="1"/>
</PROPERTIES>
XML
fi

export work seconds mode
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    cd "$work"
    ./Vantorel &
    pid=$!
    pids=($pid)
    trap "kill \${pids[*]} 2>/dev/null || true" EXIT

    window=""
    for _ in $(seq 1 200); do
        window="$(xdotool search --name "^Vantorel$" 2>/dev/null | head -n 1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.1
    done
    sleep 3

    if [[ "$mode" == stream || "$mode" == motion ]]; then
        python3 -c "
import math, random, socket, struct, time
def padded(b): return b + b\"\\0\" * (4 - len(b) % 4)
head = padded(b\"/bridge/ypr\") + padded(b\",fff\")
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
start, n = time.monotonic(), 0
while True:
    yaw = 30.0 * math.sin(2.0 * math.pi * n / 800.0) + random.gauss(0.0, 0.3)
    s.sendto(head + struct.pack(\">fff\", yaw, random.gauss(0.0, 0.3), random.gauss(0.0, 0.3)), (\"127.0.0.1\", 8888))
    n += 1
    time.sleep(max(0.0, start + n / 100.0 - time.monotonic()))
" &
        pids+=($!)
    fi

    if [[ "$mode" == motion || "$mode" == motion-still ]]; then
        # The header button opens the Options window; its third page button is Motion.
        xdotool mousemove --window "$window" 150 20 click 1
        options=""
        for _ in $(seq 1 100); do
            options="$(xdotool search --onlyvisible --name "^Vantorel Options$" 2>/dev/null | head -n 1 || true)"
            [[ -n "$options" ]] && break
            sleep 0.1
        done
        [[ -n "$options" ]] || { echo "The Options window did not open." >&2; exit 1; }
        sleep 1
        xdotool mousemove --window "$options" 245 25 click 1
        xdotool mousemove --window "$window" 296 646
    fi
    # Settled; with the plot drawing, its ten seconds full.
    case "$mode" in
        motion) sleep 11 ;;
        stream|motion-still) sleep 3 ;;
    esac

    ticks() { awk "{ print \$14 + \$15 }" "/proc/$pid/stat"; }
    # One line per thread: id, CPU nanoseconds, wake-ups, name (may hold spaces).
    threads() {
        for task in /proc/$pid/task/*; do
            echo "${task##*/} $(cut -d " " -f 1 "$task/schedstat") $(awk "/^voluntary_ctxt_switches/ { print \$2 }" "$task/status") $(cat "$task/comm")"
        done 2>/dev/null | sort
    }
    hz="$(getconf CLK_TCK)"
    threads > "$work/threads.before"
    before="$(ticks)"
    start="$(date +%s.%N)"
    sleep "$seconds"
    after="$(ticks)"
    end="$(date +%s.%N)"
    threads > "$work/threads.after"

    [[ "$mode" == idle ]] && label="idle CPU" goal=" (goal <= 1%)" || label="CPU ($mode)" goal=""
    awk -v t="$((after - before))" -v hz="$hz" -v s="$start" -v e="$end" -v label="$label" -v goal="$goal" \
        "BEGIN { printf \"%s: %.2f%% of one core over %.1f s%s\n\", label, 100 * t / hz / (e - s), e - s, goal }"
    join "$work/threads.before" "$work/threads.after" | awk -v s="$start" -v e="$end" "
        { name = \"\"; for (i = NF; i > 0 && \$i !~ /^[0-9]+\$/; --i) name = \$i (name == \"\" ? \"\" : \" \" name)
          printf \"  %-18s %6.1f ms CPU  %6.0f wake-ups/s\n\", name, (\$(i - 1) - \$2) / 1e6, (\$i - \$3) / (e - s) }"
'
