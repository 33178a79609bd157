#!/usr/bin/env bash
# Idle CPU of the running program with nothing moving: starts the built program
# on a virtual display from a folder of its own, waits for its window, lets it
# settle, and reads its CPU time (all threads) from /proc over a window of
# seconds (the first argument, default 10). Goal: at most 1% of one core.
# Below the total, each thread's CPU time (from schedstat, in nanoseconds, so
# steadier than the 10 ms ticks on a loaded machine) and its wake-ups
# (voluntary context switches) over the same window; the thread named after
# the program is the message thread.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VANTOREL_BUILD_DIR:-$root/build}"
seconds="${1:-10}"

app="$(sed -n 's/^window=//p' "$build/built-programs.txt" 2>/dev/null)"
if [[ -z "$app" || ! -x "$app" ]]; then
    echo "No built program: run scripts/build --target Vantorel first." >&2
    exit 1
fi

# The program keeps its settings beside the executable: run a copy.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$app" "$work/"

export work seconds
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    cd "$work"
    ./Vantorel &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT

    for _ in $(seq 1 200); do
        xdotool search --name "^Vantorel$" >/dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 3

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

    awk -v t="$((after - before))" -v hz="$hz" -v s="$start" -v e="$end" \
        "BEGIN { printf \"idle CPU: %.2f%% of one core over %.1f s (goal <= 1%%)\n\", 100 * t / hz / (e - s), e - s }"
    join "$work/threads.before" "$work/threads.after" | awk -v s="$start" -v e="$end" "
        { name = \"\"; for (i = NF; i > 0 && \$i !~ /^[0-9]+\$/; --i) name = \$i (name == \"\" ? \"\" : \" \" name)
          printf \"  %-18s %6.1f ms CPU  %6.0f wake-ups/s\n\", name, (\$(i - 1) - \$2) / 1e6, (\$i - \$3) / (e - s) }"
'
